// The Task Scheduler definition that starts the program with the user's session on Windows: a
// logon task of the signed-in user with the highest privileges the user has. The program's
// manifest asks for administrator rights, and Windows skips such a program in the Run key at
// sign-in without a prompt; a task with the highest run level starts it elevated.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::host {

// The start of every user's task name in the Task Scheduler's root folder; the uninstaller
// removes each task whose name starts with it. Earlier versions used it alone, one name for the
// whole machine.
inline constexpr std::string_view kLogonTaskPrefix = "Vantrel Connect";

// The task's name for the user with the security identifier `userSid` ("S-1-5-21-..."): one
// task per user, so that users neither replace nor remove each other's, nor see another's task
// as their own.
std::string LogonTaskName(std::string_view userSid);

// The task definition (Task Scheduler schema 1.2) that runs `command` with `arguments` when
// `userId` ("DOMAIN\\user") signs in, for that user only, with the highest run level, without a
// time limit and on battery power too. All values are UTF-8 and escaped for XML here.
std::string LogonTaskXml(std::string_view userId, std::string_view command,
                         std::string_view arguments);

}  // namespace vantrel::host
