#include <windows.h>
// windows.h first: these need its types.
#include <oleauto.h>
#include <taskschd.h>
#define SECURITY_WIN32
#include <secext.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "host/native/admin_only_place_win.h"
#include "host/native/autostart.h"
#include "host/native/autostart_win.h"
#include "host/native/logon_task.h"
#include "host/native/security_ids_win.h"

namespace vantrel::host {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"Vantrel Connect";

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

Key OpenRunKey(REGSAM access) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return Key(key);
}

// Invalid UTF-8 gives nothing rather than a replacement character.
std::optional<std::wstring> WideFromUtf8(std::string_view text) {
    if (text.empty()) return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    return wide;
}

}  // namespace

// A Windows path cannot hold a quote, so quoting it whole keeps spaces and every other
// character inside the program's name.
std::optional<std::string> AutostartCommand(std::string_view programPath) {
    for (const char c : programPath) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '"') return std::nullopt;
    }
    return '"' + std::string(programPath) + "\" " + std::string(kAutostartFlag);
}

// Absolute ("C:\..." or "\\server\..."), convertible and an existing file, not a folder.
bool AutostartProgramUsable(std::string_view programPath) {
    const bool absolute = (programPath.size() > 2 && programPath[1] == ':' &&
                           (programPath[2] == '\\' || programPath[2] == '/')) ||
                          programPath.substr(0, 2) == "\\\\";
    if (!absolute) return false;
    const std::optional<std::wstring> wide = WideFromUtf8(programPath);
    if (!wide || wide->find(L'\0') != std::wstring::npos) return false;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The start with the session is a logon task (see logon_task.h). Earlier versions wrote the Run
// value; writing or clearing the task removes that value too.
namespace {

struct ComReleaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComReleaser>;

struct BstrFree {
    void operator()(BSTR text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrFree>;

Bstr MakeBstr(const std::wstring& text) {
    return Bstr(SysAllocString(text.c_str()));
}

// COM on this thread for one call; a thread that already has it (Qt's GUI thread) keeps its own.
class ComScope {
  public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

  private:
    HRESULT result_;
};

// The Task Scheduler's root folder, or null.
ComPtr<ITaskFolder> RootTaskFolder() {
    ITaskService* rawService = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, reinterpret_cast<void**>(&rawService))))
        return nullptr;
    const ComPtr<ITaskService> service(rawService);
    VARIANT none;
    VariantInit(&none);
    if (FAILED(service->Connect(none, none, none, none))) return nullptr;
    const Bstr root = MakeBstr(L"\\");
    ITaskFolder* folder = nullptr;
    if (!root || FAILED(service->GetFolder(root.get(), &folder))) return nullptr;
    return ComPtr<ITaskFolder>(folder);
}

// "DOMAIN\user" of the signed-in user.
std::optional<std::wstring> SignedInUser() {
    ULONG size = 0;
    GetUserNameExW(NameSamCompatible, nullptr, &size);
    if (size == 0) return std::nullopt;
    std::wstring name(size, L'\0');
    if (!GetUserNameExW(NameSamCompatible, name.data(), &size)) return std::nullopt;
    name.resize(size);
    return name;
}

std::optional<std::string> Utf8FromWide(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                        text.data(), size, nullptr, nullptr);
    return text;
}

// The security identifier of this process's user as text, or nothing.
std::optional<std::wstring> ThisUserSid() {
    std::vector<BYTE> sid = UserSidOf(GetCurrentProcess());
    if (sid.empty()) return std::nullopt;
    return SidText(sid.data());
}

// This user's task name (see logon_task.h); null when the user cannot be told, so that no call
// ever falls back to a name another user may hold.
Bstr TaskName() {
    const std::optional<std::wstring> sid = ThisUserSid();
    const std::optional<std::string> sidUtf8 = sid ? Utf8FromWide(*sid) : std::nullopt;
    if (!sidUtf8) return nullptr;
    const std::optional<std::wstring> name = WideFromUtf8(LogonTaskName(*sidUtf8));
    return name ? MakeBstr(*name) : nullptr;
}

void RemoveOldRunValue() {
    if (const Key key = OpenRunKey(KEY_SET_VALUE)) RegDeleteValueW(key.get(), kValueName);
}

bool RegisterLogonTask(std::string_view programPath) {
    const std::optional<std::wstring> user = SignedInUser();
    const std::optional<std::string> userUtf8 = user ? Utf8FromWide(*user) : std::nullopt;
    if (!userUtf8) return false;
    const std::optional<std::wstring> xml =
        WideFromUtf8(LogonTaskXml(*userUtf8, programPath, kAutostartFlag));
    if (!xml) return false;
    const ComScope com;
    if (!com.usable()) return false;
    const ComPtr<ITaskFolder> folder = RootTaskFolder();
    const Bstr name = TaskName();
    const Bstr definition = MakeBstr(*xml);
    if (!folder || !name || !definition) return false;
    VARIANT none;
    VariantInit(&none);
    IRegisteredTask* registered = nullptr;
    if (FAILED(folder->RegisterTask(name.get(), definition.get(), TASK_CREATE_OR_UPDATE, none, none,
                                    TASK_LOGON_INTERACTIVE_TOKEN, none, &registered)))
        return false;
    registered->Release();
    return true;
}

}  // namespace

bool AutostartEnabled() {
    const ComScope com;
    if (!com.usable()) return false;
    const ComPtr<ITaskFolder> folder = RootTaskFolder();
    const Bstr name = TaskName();
    if (!folder || !name) return false;
    IRegisteredTask* task = nullptr;
    if (FAILED(folder->GetTask(name.get(), &task))) return false;
    task->Release();
    return true;
}

bool WriteLogonTask(bool enabled, std::string_view programPath) {
    if (!enabled) {
        RemoveOldRunValue();
        const ComScope com;
        if (!com.usable()) return false;
        const ComPtr<ITaskFolder> folder = RootTaskFolder();
        const Bstr name = TaskName();
        if (!folder || !name) return false;
        const HRESULT result = folder->DeleteTask(name.get(), 0);
        return SUCCEEDED(result) || result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    if (!AutostartProgramUsable(programPath) || !AutostartCommand(programPath)) return false;
    if (!RegisterLogonTask(programPath)) return false;
    RemoveOldRunValue();
    return true;
}

// The task starts the program elevated without a prompt: a program a user could change would
// make whatever that user runs an administrator at the next sign-in.
bool SetAutostartEnabled(bool enabled, std::string_view programPath) {
    if (enabled && !OnlyAdministratorsCanChange(programPath)) return false;
    return WriteLogonTask(enabled, programPath);
}

}  // namespace vantrel::host
