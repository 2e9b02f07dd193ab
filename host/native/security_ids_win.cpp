// Reads security identifiers from process tokens and turns them into text.
#include "host/native/security_ids_win.h"

#include <sddl.h>

namespace vantrel::host {

std::optional<std::wstring> SidText(PSID sid) {
    wchar_t* raw = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &raw)) return std::nullopt;
    // The string comes from LocalAlloc: the owner frees it once the copy is made.
    const LocalMemory<wchar_t> text(raw);
    return std::wstring(text.get());
}

std::vector<BYTE> UserSidOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    const Handle token(raw);
    DWORD size = 0;
    // Expected to fail: with no buffer it only reports the size needed.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    // Points into the buffer, so the identifier's bytes are copied out before the buffer goes;
    // callers can compare them as plain vectors.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

}  // namespace vantrel::host
