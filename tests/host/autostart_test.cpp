// The per-user entry that starts the program with the session: written, found and removed for
// real (a private configuration folder on Linux, the wine prefix's Task Scheduler on Windows).
#include "host/native/autostart.h"

#ifdef _WIN32
#include "host/native/admin_only_place_win.h"
#include "host/native/autostart_win.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>
// windows.h first: these need its types.
#include <oleauto.h>
#include <sddl.h>
#include <taskschd.h>
#endif

namespace vantrel::host {
namespace {

#ifdef _WIN32

// This user's task name, worked out here rather than through the code under test.
std::wstring ThisUsersTaskName() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    // Room for the TOKEN_USER and the SID behind it: User.Sid points into this same buffer, so the
    // buffer has to live until the SID is converted, while the token can be closed earlier.
    BYTE buffer[256];
    DWORD size = sizeof(buffer);
    GetTokenInformation(token, TokenUser, buffer, size, &size);
    CloseHandle(token);
    wchar_t* sid = nullptr;
    // Allocates the text, which is copied into the name before LocalFree releases it.
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
    std::wstring name = L"Vantrel Connect " + std::wstring(sid);
    LocalFree(sid);
    return name;
}

// The definition of task `taskName` as the Task Scheduler gives it back, not through the code
// under test.
std::optional<std::wstring> TaskXml(const std::wstring& taskName = ThisUsersTaskName()) {
    // Stays empty unless every step below succeeds; the tests read an empty result as no such
    // task.
    std::optional<std::wstring> xml;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ITaskService* service = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskService, reinterpret_cast<void**>(&service)))) {
        VARIANT none;
        // An empty VARIANT for each argument of Connect means the local computer and the current
        // user.
        VariantInit(&none);
        ITaskFolder* folder = nullptr;
        IRegisteredTask* task = nullptr;
        // The COM calls take BSTRs, which carry their length in front of the text, so plain wide
        // literals will not do.
        BSTR root = SysAllocString(L"\\");
        BSTR name = SysAllocString(taskName.c_str());
        BSTR text = nullptr;
        // The chain stops at the first failure and leaves the later pointers null. The cleanup
        // relies on that: it tests the interfaces, and SysFreeString accepts null.
        if (SUCCEEDED(service->Connect(none, none, none, none)) &&
            SUCCEEDED(service->GetFolder(root, &folder)) &&
            SUCCEEDED(folder->GetTask(name, &task)) && SUCCEEDED(task->get_Xml(&text)))
            xml = std::wstring(text);
        SysFreeString(text);
        SysFreeString(name);
        SysFreeString(root);
        if (task) task->Release();
        if (folder) folder->Release();
        // The interfaces are released before CoUninitialize, which may unload the code behind
        // them.
        service->Release();
    }
    CoUninitialize();
    return xml;
}

bool Contains(const std::optional<std::wstring>& text, const std::wstring& part) {
    // A definition that could not be read contains nothing, so the expectation fails instead of
    // dereferencing an empty optional.
    return text && text->find(part) != std::wstring::npos;
}

// Wine's Task Scheduler accepts the whole definition but gives back only its description and
// settings: the trigger, the principal's run level and the action are checked on Windows alone
// (their text is checked by logon_task_test.cpp everywhere).
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and Windows's does not. The module is loaded in every
    // process, so looking up its handle is enough.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The Run value earlier versions wrote.
std::optional<std::wstring> RunValue() {
    wchar_t buffer[1024];
    // The size is in bytes, not characters: 2048 for this buffer.
    DWORD size = sizeof(buffer);
    // The flag makes a value of another type fail, and RegGetValueW sees to the terminating null,
    // so the buffer can be read as a string.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                     L"Vantrel Connect", RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

// Leaves behind what an upgrade would find, so the tests can see that both enabling and disabling
// clear it.
void PlantRunValue() {
    // An array and not a pointer, because sizeof must give the bytes of the whole text; REG_SZ
    // data includes the terminating null.
    const wchar_t value[] = L"\"C:\\old\\Vantrel.exe\" --autostart";
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                    L"Vantrel Connect", REG_SZ, value, sizeof(value));
}

// A program file in a folder of the test's own under the temporary folder, where this user may
// write: a copy like one in Downloads.
class ProgramFile {
  public:
    explicit ProgramFile(const std::wstring& folderName) {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        folder_ = std::filesystem::path(temp) / folderName;
        std::filesystem::create_directories(folder_);
        file_ = folder_ / L"Vantrel.exe";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test uses it. It is not run here, so two bytes will do.
        std::ofstream(file_, std::ios::binary) << "MZ";
    }
    ~ProgramFile() {
        std::error_code ignored;
        // The overload with an error code does not report failures by throwing, which from a
        // destructor would end the test program.
        std::filesystem::remove_all(folder_, ignored);
    }
    std::wstring Wide() const { return file_.wstring(); }
    std::string Utf8() const { return Utf8Of(Wide()); }
    std::string Folder() const { return Utf8Of(folder_.wstring()); }

  private:
    static std::string Utf8Of(const std::wstring& wide) {
        // With -1 as the length the size counts the terminating null: one character of three UTF-8
        // bytes gives 4, and the resize below brings the text back to 3.
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(size) - 1);
        return text;
    }
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

// Wine keeps no access list on a file (each reads as its user's, whatever was set), so the tests
// that need a registered task write it without the check of the program's place; the check is
// read on descriptors built here, and on a real copy of this user's.
TEST(AutostartTest, OnlyAPlaceNoUserButTheAdministratorsCanChangeIsTrusted) {
    // "BU" the users, "WD" everyone; "FA" all rights, "FW" writing, 0x2 adding a file to a
    // folder, 0x4 adding a folder, 0x40 removing any entry of a folder, "SD" deleting;
    // "OICIIO" an entry only for what is created inside. Program Files's own list:
    const std::wstring installed =
        L"D:P(A;;FA;;;BA)(A;;FA;;;SY)"
        L"(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
        L"(A;;0x1200a9;;;BU)(A;OICIIO;GA;;;CO)(A;OICIIO;GA;;;BA)";
    // The three answers differ by what a right allows in each place. Adding a file or folder
    // beside the program can change what it loads, but further up it only adds a neighbour.
    // Removing entries, deleting or full rights let a user replace the next folder on the path, so
    // they fail everywhere. An owner can rewrite the access list, so a user as owner fails even
    // with the installed list.
    const struct {
        const char* what;
        std::wstring sddl;
        bool program, programFolder, outerFolder;  // trusted as each part
    } cases[] = {
        {"installed, owned by the administrators", L"O:BA" + installed, true, true, true},
        {"installed, owned by the installer service",
         L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464" + installed, true,
         true, true},
        {"owned by a user", L"O:BU" + installed, false, false, false},
        {"users may write (to a folder further up: add to it)",
         L"O:BA" + installed + L"(A;;FW;;;BU)", false, false, true},
        {"everyone may do anything", L"O:BA" + installed + L"(A;;FA;;;WD)", false, false, false},
        {"users may add a file (a DLL beside the program)", L"O:BA" + installed + L"(A;;0x2;;;BU)",
         false, false, true},
        {"users may add a folder (as in C:\\)", L"O:BA" + installed + L"(A;;0x4;;;AU)", false,
         false, true},
        {"users may remove what is inside", L"O:BA" + installed + L"(A;;0x40;;;BU)", false, false,
         false},
        {"users may delete it", L"O:BA" + installed + L"(A;;SD;;;BU)", false, false, false},
        {"users are denied writing only", L"O:BAD:P(A;;FA;;;BA)(D;;FW;;;BU)", true, true, true},
        {"no access list given", L"O:BA", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // Allocates a descriptor for the row, which LocalFree releases at the end of the loop
        // body.
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            c.sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
        EXPECT_EQ(KeepsOutUsers(descriptor, PlacePart::Program), c.program);
        EXPECT_EQ(KeepsOutUsers(descriptor, PlacePart::ProgramFolder), c.programFolder);
        EXPECT_EQ(KeepsOutUsers(descriptor, PlacePart::OuterFolder), c.outerFolder);
        LocalFree(descriptor);
    }
    // A null access list lets everyone do anything.
    SECURITY_DESCRIPTOR open;
    // The descriptor built here stores pointers, so this SID has to stay in place until the last
    // check.
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    // With the administrators as owner, the access list is the one remaining reason to refuse.
    ASSERT_TRUE(SetSecurityDescriptorOwner(&open, administrators, FALSE));
    // TRUE with a null pointer means that a list is present but null, which grants everything. An
    // empty list would grant nothing.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    for (const PlacePart part :
         {PlacePart::Program, PlacePart::ProgramFolder, PlacePart::OuterFolder})
        EXPECT_FALSE(KeepsOutUsers(&open, part));
}

TEST(AutostartTest, ACopyTheUserCanChangeIsNotStartedElevated) {
    const ProgramFile copy(L"Vantrel-Downloads");
    // Shows first that the path would start something, so the refusals below come from who may
    // change the file.
    ASSERT_TRUE(AutostartProgramUsable(copy.Utf8()));
    EXPECT_FALSE(OnlyAdministratorsCanChange(copy.Utf8()));
    EXPECT_FALSE(SetAutostartEnabled(true, copy.Utf8()));
    EXPECT_FALSE(AutostartEnabled());
    // Asked of the Task Scheduler itself, so the result does not rest on AutostartEnabled alone.
    EXPECT_EQ(TaskXml(), std::nullopt);
    // Windows's own programs are the system's; wine gives them to the user too.
    if (!UnderWine()) {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        // The accepting side on a real file, where the other checks in this test expect a refusal.
        const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
        const std::string cmdUtf8(cmd.begin(), cmd.end());
        EXPECT_TRUE(OnlyAdministratorsCanChange(cmdUtf8));
    }
}

TEST(AutostartTest, TheLogonTaskIsRegisteredElevatedForThisUserAndRemoved) {
    // The first folder name has a space and characters outside ASCII, so the path has to survive
    // the conversion from UTF-8 to UTF-16 and its place in the XML.
    const ProgramFile first(L"Vantrel 连接"), second(L"Vantrel-second");
    PlantRunValue();
    // Writes the task directly, because SetAutostartEnabled refuses a program in a folder that the
    // user can change, as the test before shows.
    ASSERT_TRUE(WriteLogonTask(true, first.Utf8()));
    EXPECT_TRUE(AutostartEnabled());
    const auto xml = TaskXml();
    EXPECT_TRUE(Contains(xml, L"Starts Vantrel Connect when you sign in.")) << xml.value_or(L"");
    // PT0S means no limit. The Task Scheduler's default would end the program after three days.
    EXPECT_TRUE(Contains(xml, L"<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>"));
    // Has to be written out, since the default keeps a task from starting on a laptop that runs on
    // battery.
    EXPECT_TRUE(Contains(xml, L"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"));
    if (!UnderWine()) {
        EXPECT_TRUE(Contains(xml, L"<Command>" + first.Wide() + L"</Command>"));
        EXPECT_TRUE(Contains(xml, L"<Arguments>--autostart</Arguments>"));
        // Gives an administrator the elevated token at sign-in, and other users the rights they
        // have.
        EXPECT_TRUE(Contains(xml, L"<RunLevel>HighestAvailable</RunLevel>"));
        EXPECT_TRUE(Contains(xml, L"<LogonTrigger>"));
    }
    // The older Run value would start the program a second time (or, elevated, not at all).
    EXPECT_EQ(RunValue(), std::nullopt);

    // Writing again replaces the task.
    ASSERT_TRUE(WriteLogonTask(true, second.Utf8()));
    EXPECT_TRUE(AutostartEnabled());
    if (!UnderWine())
        EXPECT_TRUE(Contains(TaskXml(), L"<Command>" + second.Wide() + L"</Command>"));

    // Planted again because enabling has already removed the first one, and disabling has to clear
    // it too.
    PlantRunValue();
    ASSERT_TRUE(WriteLogonTask(false, ""));
    EXPECT_FALSE(AutostartEnabled());
    EXPECT_EQ(TaskXml(), std::nullopt);
    EXPECT_EQ(RunValue(), std::nullopt);
    EXPECT_TRUE(WriteLogonTask(false, ""));  // already gone
}

// Registers `taskName` straight through the Task Scheduler, as another user's program (or an
// earlier version) would have.
bool PlantTask(const std::wstring& taskName) {
    // Stays false unless the task was really registered; the caller asserts it, since the test
    // proves nothing without the foreign tasks.
    bool planted = false;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ITaskService* service = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskService, reinterpret_cast<void**>(&service)))) {
        VARIANT none;
        VariantInit(&none);
        ITaskFolder* folder = nullptr;
        IRegisteredTask* task = nullptr;
        BSTR root = SysAllocString(L"\\");
        BSTR name = SysAllocString(taskName.c_str());
        // A definition without a trigger, so it does not start by itself. The description is the
        // mark by which the test later recognises the task as untouched.
        BSTR xml = SysAllocString(
            L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Task version=\"1.2\" "
            L"xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
            L"<RegistrationInfo><Description>not this user's</Description></RegistrationInfo>"
            L"<Actions><Exec><Command>C:\\other\\Vantrel.exe</Command></Exec></Actions></Task>");
        // Create-or-update lets this succeed over a task left by an interrupted run. The
        // interactive token needs no stored password, so the user and password arguments stay
        // empty.
        planted = SUCCEEDED(service->Connect(none, none, none, none)) &&
                  SUCCEEDED(service->GetFolder(root, &folder)) &&
                  SUCCEEDED(folder->RegisterTask(name, xml, TASK_CREATE_OR_UPDATE, none, none,
                                                 TASK_LOGON_INTERACTIVE_TOKEN, none, &task));
        if (task) task->Release();
        if (folder) folder->Release();
        SysFreeString(xml);
        SysFreeString(name);
        SysFreeString(root);
        service->Release();
    }
    CoUninitialize();
    return planted;
}

// Cleans up after PlantTask. The result of the deletion is ignored, because no check depends on
// it.
void RemoveTask(const std::wstring& taskName) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ITaskService* service = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskService, reinterpret_cast<void**>(&service)))) {
        VARIANT none;
        VariantInit(&none);
        ITaskFolder* folder = nullptr;
        BSTR root = SysAllocString(L"\\");
        BSTR name = SysAllocString(taskName.c_str());
        if (SUCCEEDED(service->Connect(none, none, none, none)) &&
            SUCCEEDED(service->GetFolder(root, &folder)))
            folder->DeleteTask(name, 0);
        if (folder) folder->Release();
        SysFreeString(name);
        SysFreeString(root);
        service->Release();
    }
    CoUninitialize();
}

TEST(AutostartTest, EachUserHasATaskOfItsOwnAndLeavesOthersAlone) {
    // Another user's task, and the one name earlier versions gave every user's task.
    const std::wstring others[] = {L"Vantrel Connect S-1-5-21-1-2-3-4242", L"Vantrel Connect"};
    for (const std::wstring& name : others)
        ASSERT_TRUE(PlantTask(name));
    const ProgramFile program(L"Vantrel-own");
    // Asked before this user has a task, so a yes could come only from one of the planted ones.
    EXPECT_FALSE(AutostartEnabled()) << "another user's task is not this user's";

    ASSERT_TRUE(WriteLogonTask(true, program.Utf8()));
    EXPECT_TRUE(AutostartEnabled());
    EXPECT_NE(TaskXml(), std::nullopt);
    ASSERT_TRUE(WriteLogonTask(false, ""));
    EXPECT_FALSE(AutostartEnabled());
    EXPECT_EQ(TaskXml(), std::nullopt);
    for (const std::wstring& name : others) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // An expectation and not an assertion, so the loop goes on and removes the planted tasks
        // even when one has been changed.
        EXPECT_TRUE(Contains(TaskXml(name), L"not this user's")) << "neither replaced nor removed";
        RemoveTask(name);
    }
}

TEST(AutostartTest, AProgramPathThatStartsNothingIsRefusedAndTheWorkingTaskKept) {
    const ProgramFile program(L"Vantrel-kept");
    ASSERT_TRUE(WriteLogonTask(true, program.Utf8()));
    // The full definition is kept for comparison, so a refused write that deleted or altered the
    // task on its way would show.
    const auto working = TaskXml();
    ASSERT_TRUE(working);
    // The paths fail for different reasons: no path, a relative one, a missing folder, bytes that
    // are not UTF-8, and a folder in place of a file.
    for (const std::string& path : {std::string(), std::string("Vantrel.exe"),
                                    std::string("C:\\no\\such\\folder\\Vantrel.exe"),
                                    std::string("C:\\a\xff\xfe.exe"), program.Folder()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(AutostartProgramUsable(path));
        EXPECT_FALSE(WriteLogonTask(true, path));
        EXPECT_EQ(TaskXml(), working);
    }
    // The task is registered for the real user, so it has to be taken away again or it would
    // outlast the test.
    EXPECT_TRUE(WriteLogonTask(false, ""));
}

TEST(AutostartTest, APathThatCouldSplitTheCommandIsRefused) {
    // Put between quotes, the first path would read as the program C:\a, the argument --evil and a
    // further word. The second breaks the command over two lines.
    for (const char* path : {"C:\\a\" --evil \"b.exe", "C:\\a\nb.exe"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(AutostartCommand(path), std::nullopt);
        EXPECT_FALSE(SetAutostartEnabled(true, path));
        EXPECT_FALSE(AutostartEnabled());
    }
}

#else

namespace fs = std::filesystem;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    // Keeps the name as a pointer, so it has to outlive this object; the callers pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because changing the variable may invalidate what getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    // A variable that was not set before is unset again, not left empty.
    ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }

  private:
    // Null means unset, which lets a test row ask for a missing variable.
    void Set(const char* value) {
        if (value) {
            ::setenv(name_, value, 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

class AutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs apart. Removing the folder first
        // clears what an aborted run with the same id left.
        root_ = fs::temp_directory_path() /
                ("vantrel-autostart-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file that cannot be opened reads as empty text, so a missing entry shows up as a failed
    // comparison.
    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // An executable shell script at `path` that records how it was started in `record`.
    static void MakeProgram(const fs::path& path, const fs::path& record,
                            fs::perms mode = fs::perms::owner_all) {
        fs::create_directories(path.parent_path());
        // The script writes its own path, a bar and its arguments: started as /x/Vantrel
        // --autostart it records /x/Vantrel|--autostart. The stream closes with the statement, so
        // the script is complete before it is launched.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$*\" > '" << record.string()
                            << "'\n";
        fs::permissions(path, mode);
    }

    fs::path root_;
};

TEST_F(AutostartTest, TheDesktopFileIsWrittenWhereTheSessionLooksAndRemoved) {
    const std::string home = (root_ / "home").string();
    const std::string config = (root_ / "config").string();
    // An absolute XDG_CONFIG_HOME decides the place. Unset or relative, it gives way to .config
    // under HOME.
    const struct {
        const char* xdgConfigHome;
        fs::path expected;
    } cases[] = {
        {config.c_str(), root_ / "config/autostart/vantrel.desktop"},
        {nullptr, root_ / "home/.config/autostart/vantrel.desktop"},
        {"relative/config", root_ / "home/.config/autostart/vantrel.desktop"},  // ignored
    };
    // Points HOME into the test's folder, so the rows that fall back on it leave the real user's
    // autostart folder alone.
    ScopedEnv homeVariable("HOME", home.c_str());
    const fs::path program = root_ / "opt/vantrel/Vantrel";
    MakeProgram(program, root_ / "started");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Ends with the loop body, so each row starts from the original environment.
        ScopedEnv variable("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_FALSE(AutostartEnabled());
        ASSERT_TRUE(SetAutostartEnabled(true, program.string()));
        EXPECT_TRUE(AutostartEnabled());
        EXPECT_EQ(Read(c.expected),
                  "[Desktop Entry]\n"
                  "Type=Application\n"
                  "Name=Vantrel Connect\n"
                  "Exec=\"" +
                      program.string() +
                      "\" --autostart\n"
                      "Icon=vantrel\n"
                      "Terminal=false\n"
                      "X-GNOME-Autostart-enabled=true\n");
        // Counts the directory's entries: a temporary file left beside the desktop file would make
        // this 2.
        const auto files = std::distance(fs::directory_iterator(c.expected.parent_path()),
                                         fs::directory_iterator());
        EXPECT_EQ(files, 1) << "only the entry is left";

        ASSERT_TRUE(SetAutostartEnabled(false, ""));
        EXPECT_FALSE(fs::exists(c.expected));
        EXPECT_FALSE(AutostartEnabled());
        EXPECT_TRUE(SetAutostartEnabled(false, ""));  // already gone
    }
}

TEST_F(AutostartTest, EveryCharacterOfThePathStaysInsideTheProgramsName) {
    // Quoted, with the quoting rule's backslash and then the value's own doubling.
    const struct {
        const char* path;
        // A dollar sign becomes \$ by quoting and \\$ by the value's doubling; one backslash
        // becomes two and then four. A percent sign takes another route: /bin/sh gets the path as
        // $0, with 100%u written as 100%%u, and replaces itself with the program. The semicolon
        // and the tilde need nothing inside the quotes.
        const char* exec;
    } cases[] = {
        {"/opt/My Apps/Vantrel", R"("/opt/My Apps/Vantrel" --autostart)"},
        {"/opt/a\"b/Vantrel", R"("/opt/a\\"b/Vantrel" --autostart)"},
        {"/opt/$HOME/Vantrel", R"("/opt/\\$HOME/Vantrel" --autostart)"},
        {"/opt/`id`/Vantrel", R"("/opt/\\`id\\`/Vantrel" --autostart)"},
        {"/opt/a\\b/Vantrel", R"("/opt/a\\\\b/Vantrel" --autostart)"},
        {"/opt/100%u/Vantrel", R"(/bin/sh -c "exec \\"\\$0\\" --autostart" "/opt/100%%u/Vantrel")"},
        {"/opt/a;rm -rf ~/Vantrel", R"("/opt/a;rm -rf ~/Vantrel" --autostart)"},
        {"/opt/连接/Vantrel", R"("/opt/连接/Vantrel" --autostart)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AutostartCommand(c.path), std::string(c.exec));
    }
}

TEST_F(AutostartTest, APathThatCannotBeWrittenOnOneLineIsRefused) {
    const std::string config = (root_ / "config").string();
    ScopedEnv variable("XDG_CONFIG_HOME", config.c_str());
    // The entry has one key to a line, so a newline in the first path would add a second Exec line
    // of its own.
    for (const char* path : {"/opt/a\nExec=/bin/evil", "/opt/a\rb", "/opt/a\tb"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(AutostartCommand(path), std::nullopt);
        EXPECT_FALSE(SetAutostartEnabled(true, path));
        EXPECT_FALSE(AutostartEnabled());
    }
}

TEST_F(AutostartTest, AnUnwritableFolderFailsWithoutAnEntry) {
    // A plain file in the folder's place stops the folder from being created even for root, whom
    // missing write permission would not stop.
    const fs::path blocker = root_ / "config";
    std::ofstream(blocker) << "a file where the folder should be";
    const std::string config = blocker.string();
    ScopedEnv variable("XDG_CONFIG_HOME", config.c_str());
    const fs::path program = root_ / "opt/vantrel/Vantrel";
    // The program itself is usable, which leaves the folder as the reason for the failure.
    MakeProgram(program, root_ / "started");
    EXPECT_FALSE(SetAutostartEnabled(true, program.string()));
    EXPECT_FALSE(AutostartEnabled());
}

TEST_F(AutostartTest, AProgramPathThatStartsNothingIsRefusedAndTheWorkingEntryKept) {
    const std::string config = (root_ / "config").string();
    ScopedEnv variable("XDG_CONFIG_HOME", config.c_str());
    const fs::path entry = root_ / "config/autostart/vantrel.desktop";
    const fs::path program = root_ / "opt/vantrel/Vantrel";
    MakeProgram(program, root_ / "started");
    ASSERT_TRUE(SetAutostartEnabled(true, program.string()));
    const std::string working = Read(entry);

    // Linux allows these bytes in a file name though they are not UTF-8. The program exists and is
    // executable, so the name alone must lead to the refusal.
    const fs::path notUtf8 = root_ / "opt/\xff\xfe/Vantrel";
    MakeProgram(notUtf8, root_ / "started");
    const fs::path notExecutable = root_ / "opt/plain/Vantrel";
    // Readable and writable but not executable, so a check for existence alone would let it
    // through.
    MakeProgram(notExecutable, root_ / "started", fs::perms::owner_read | fs::perms::owner_write);
    // The folder in the last row carries execute permission, as folders do, so testing that bit is
    // not enough to recognise a program.
    const std::string cases[] = {
        "",
        "relative/Vantrel",
        (root_ / "opt/missing/Vantrel").string(),
        program.string() + " (deleted)",  // how the kernel names a program file since removed
        notUtf8.string(),
        notExecutable.string(),
        (root_ / "opt/vantrel").string(),  // a folder
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(AutostartProgramUsable(path));
        EXPECT_FALSE(SetAutostartEnabled(true, path));
        EXPECT_EQ(Read(entry), working) << "the working entry is kept";
    }
    // The good path is still accepted at the end, so the refusals above depend on the paths and
    // not on the surroundings.
    EXPECT_TRUE(AutostartProgramUsable(program.string()));
}

// The session's launcher is GLib's (GNOME and others); `gio launch` starts an entry as it does.
TEST_F(AutostartTest, TheEntryStartsTheProgramUnderARealLauncher) {
    const std::string config = (root_ / "config").string();
    ScopedEnv variable("XDG_CONFIG_HOME", config.c_str());
    const fs::path entry = root_ / "config/autostart/vantrel.desktop";
    const fs::path record = root_ / "started";
    // The names carry characters that the entry's quoting, its percent codes or a shell would
    // treat specially; the plain one is the control.
    for (const char* folder :
         {"plain", "100%u done", "a%%b", "%", "My Apps", "a\"b", "$HOME", "`id`", "a\\b", "连接"}) {
        SCOPED_TRACE(folder);
        const fs::path program = root_ / "opt" / folder / "Vantrel";
        MakeProgram(program, record);
        // The rows share one record file. Without this the wait below could end at once on the
        // record of the row before.
        fs::remove(record);
        ASSERT_TRUE(SetAutostartEnabled(true, program.string()));
        // The single quotes suit the entry's path, which does not contain the odd folder name;
        // that name reaches the launcher through the Exec line alone.
        const std::string command = "gio launch '" + entry.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << Read(entry);
        // The launcher may return before the program has run, so this polls for up to 100 times 50
        // ms, about five seconds.
        for (int wait = 0; wait < 100 && !fs::exists(record); ++wait)
            ::usleep(50'000);
        ::usleep(50'000);  // the one short write is done
        // The whole path must arrive as one word with --autostart as the sole argument; a split or
        // expanded name would change the text on one side of the bar.
        EXPECT_EQ(Read(record), program.string() + "|--autostart") << Read(entry);
    }
}

#endif

}  // namespace
}  // namespace vantrel::host
