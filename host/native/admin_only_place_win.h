// Whether only administrators can change a program and the folders it is reached through: the
// condition for starting it elevated at sign-in without a prompt.
#pragma once

#include <windows.h>

#include <string_view>

namespace vantrel::host {

// What an object is to the program, which decides the rights no other user may hold on it.
enum class PlacePart {
    Program,        // the program file: no change at all
    ProgramFolder,  // its folder: nothing added (a DLL beside it is loaded too), removed or changed
    OuterFolder,    // each folder further up: nothing in it removed or renamed, nor itself
};

// Whether `descriptor` (owner and access list) lets only the administrators, the system and the
// installer service change `part`. Entries for what is created inside only do not count.
bool KeepsOutUsers(PSECURITY_DESCRIPTOR descriptor, PlacePart part);

// Whether `programPath` (UTF-8) is an existing file on a local drive that, with every folder it
// is reached through (links and junctions resolved), KeepsOutUsers: the installed program in
// Program Files is, a copy in Downloads is not.
bool OnlyAdministratorsCanChange(std::string_view programPath);

}  // namespace vantrel::host
