/*
 * Builds the name and the XML definition of a user's logon task as plain strings, without calling
 * Windows. The three values a caller passes into the XML go through Escaped first, so none of them
 * can open or close an element.
 */
#include "host/native/logon_task.h"

namespace vantrel::host {
namespace {

// Text and attribute values: the five characters with a meaning in XML become references.
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A single pass, so the ampersand of a reference just written is not escaped again: R&D
    // becomes R&amp;D.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string LogonTaskName(std::string_view userSid) {
    return std::string(kLogonTaskPrefix) + " " + std::string(userSid);
}

std::string LogonTaskXml(std::string_view userId, std::string_view command,
                         std::string_view arguments) {
    const std::string user = Escaped(userId);
    std::string xml;
    // Names the encoding the text has once the caller has widened it for RegisterTask, not that of
    // this UTF-8 string.
    xml += "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    xml +=
        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n";
    xml +=
        "  <RegistrationInfo><Description>Starts Vantrel Connect when you sign in."
        "</Description></RegistrationInfo>\n";
    // Without a UserId the trigger would fire at any user's sign-in.
    xml += "  <Triggers><LogonTrigger><Enabled>true</Enabled><UserId>" + user +
           "</UserId></LogonTrigger></Triggers>\n";
    xml += "  <Principals><Principal id=\"Author\"><UserId>" + user +
           "</UserId><LogonType>InteractiveToken</LogonType>"
           "<RunLevel>HighestAvailable</RunLevel></Principal></Principals>\n";
    // PT0S means no time limit; left out, the scheduler's default would stop the program after
    // three days.
    xml +=
        "  <Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"
        "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
        "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
        "<ExecutionTimeLimit>PT0S</ExecutionTimeLimit><Enabled>true</Enabled></Settings>\n";
    // Context must match the Principal's id above, which ties the action to that user and run
    // level.
    xml += "  <Actions Context=\"Author\"><Exec><Command>" + Escaped(command) +
           "</Command><Arguments>" + Escaped(arguments) + "</Arguments></Exec></Actions>\n";
    xml += "</Task>\n";
    return xml;
}

}  // namespace vantrel::host
