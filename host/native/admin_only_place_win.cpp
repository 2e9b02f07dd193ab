// Reads the owner and access list of a program and of each folder above it, so that the logon
// task starts elevated only a program no ordinary user can replace.
#include "host/native/admin_only_place_win.h"

#include <aclapi.h>

#include <optional>
#include <string>

#include "host/native/security_ids_win.h"

namespace vantrel::host {
namespace {

// Rights that change an object's content, its access list or its owner; on a folder, adding,
// removing or renaming what is in it.
constexpr ACCESS_MASK kChangesObject = GENERIC_ALL | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER |
                                       DELETE | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                       FILE_DELETE_CHILD;
// Rights on a folder further up that let what is below be swapped for something else. Adding
// to it is harmless (users may create folders in C:\).
constexpr ACCESS_MASK kSwapsContent =
    GENERIC_ALL | WRITE_DAC | WRITE_OWNER | DELETE | FILE_DELETE_CHILD;

// The administrators, the system and the installer service.
bool TrustedSid(PSID sid) {
    const std::optional<std::wstring> text = SidText(sid);
    return text && (*text == L"S-1-5-32-544" || *text == L"S-1-5-18" ||
                    *text == L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
}

std::optional<std::wstring> WideFromUtf8(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    if (wide.find(L'\0') != std::wstring::npos) return std::nullopt;
    return wide;
}

// Opened only to read its security; a folder too.
Handle OpenForSecurity(const std::wstring& path) {
    const HANDLE handle = CreateFileW(path.c_str(), READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

bool HandleKeepsOutUsers(HANDLE object, PlacePart part) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &raw) != ERROR_SUCCESS)
        return false;
    const LocalMemory<void> descriptor(raw);
    return KeepsOutUsers(descriptor.get(), part);
}

// The file's final path ("\\?\C:\..."), or nothing for anything but a local drive: a share's
// access lists are kept by its server.
std::optional<std::wstring> FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD size =
            GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
        if (size == 0) return std::nullopt;
        if (size < path.size()) {
            path.resize(size);
            const bool localDrive = path.size() > 7 && path.compare(0, 4, L"\\\\?\\") == 0 &&
                                    path[5] == L':' && path[6] == L'\\';
            return localDrive ? std::optional(path) : std::nullopt;
        }
        path.resize(size);
    }
    return std::nullopt;
}

}  // namespace

bool KeepsOutUsers(PSECURITY_DESCRIPTOR descriptor, PlacePart part) {
    const ACCESS_MASK rights = part == PlacePart::OuterFolder ? kSwapsContent : kChangesObject;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return false;
    // The owner may always rewrite the access list; no list lets everyone in.
    if (!TrustedSid(owner) || !present || !dacl) return false;
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, index, reinterpret_cast<void**>(&header))) return false;
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        // Denials are not relied on: an allowing entry that applies is enough to refuse.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;  // not understood here
        const auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if ((ace->Mask & rights) && !TrustedSid(const_cast<DWORD*>(&ace->SidStart))) return false;
    }
    return true;
}

bool OnlyAdministratorsCanChange(std::string_view programPath) {
    const std::optional<std::wstring> wide = WideFromUtf8(programPath);
    if (!wide) return false;
    const Handle file = OpenForSecurity(*wide);
    if (!file || !HandleKeepsOutUsers(file.get(), PlacePart::Program)) return false;
    const std::optional<std::wstring> path = FinalPath(file.get());
    if (!path) return false;
    // Each folder from the program's own up to the drive's root ("\\?\C:\", index 6 its
    // backslash).
    std::wstring folder = *path;
    PlacePart part = PlacePart::ProgramFolder;
    for (std::size_t cut = folder.rfind(L'\\'); cut >= 6; cut = folder.rfind(L'\\')) {
        folder.resize(cut == 6 ? 7 : cut);
        const Handle handle = OpenForSecurity(folder);
        if (!handle || !HandleKeepsOutUsers(handle.get(), part)) return false;
        part = PlacePart::OuterFolder;
        if (cut == 6) break;
    }
    return true;
}

}  // namespace vantrel::host
