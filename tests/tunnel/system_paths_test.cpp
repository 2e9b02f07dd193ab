// Where the data folder and the configuration file are: VANTREL_DATA_FOLDER when absolute,
// else the user's own data folder (by the XDG rules where they apply).
#include "tunnel/os/system_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vantrel::tunnel {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    // The text from getenv is copied into old_ before Set runs, because changing the variable may
    // invalidate the pointer getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }

  private:
    // Null removes the variable. On Windows an empty text removes it as well, so there the empty
    // and the unset rows of a test come to the same thing.
    void Set(const char* value) {
#ifdef _WIN32
        ::_putenv_s(name_, value ? value : "");  // an empty value removes it
#else
        if (value) {
            ::setenv(name_, value, 1);
        } else {
            ::unsetenv(name_);
        }
#endif
    }

    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    // No value means the variable was not set, which makes the destructor remove it instead of
    // leaving an empty one behind.
    std::optional<std::string> old_;
};

TEST(SystemPathsTest, ConfigFileLivesInTheDataFolder) {
    const auto folder = DataFolder();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    EXPECT_EQ(folder.filename(), "Vantrel");
    EXPECT_EQ(ConfigPath(), folder / "config.json");
}

TEST(SystemPathsTest, DataFolderVariableNamesTheFolderWhenAbsolute) {
    const auto absolute = std::filesystem::temp_directory_path() / "vantrel data";
    // Kept as a named string because the first row below holds only its c_str() pointer, which
    // must stay valid through the loop.
    const std::string absolute_text = absolute.string();
    const auto user = UserDataFolder();
    struct Case {
        const char* value;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {absolute_text.c_str(), absolute},
        {"relative", user},
        {"", user},
        {nullptr, user},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Restored at the end of each pass, so no row sees the value of the row before it.
        const ScopedEnv data_folder("VANTREL_DATA_FOLDER", c.value);
        EXPECT_EQ(DataFolder(), c.expected);
        EXPECT_EQ(ConfigPath(), c.expected / "config.json");
    }
}

#ifndef _WIN32

struct PathCase {
    const char* name;
    const char* xdg_data_home;
    const char* home;
    const char* expected;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class DataFolderTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DataFolderTest, FollowsTheXdgRules) {
    // Has to be absent here: an absolute value would win over both XDG_DATA_HOME and HOME.
    const ScopedEnv data_folder("VANTREL_DATA_FOLDER", nullptr);
    const ScopedEnv xdg("XDG_DATA_HOME", GetParam().xdg_data_home);
    const ScopedEnv home("HOME", GetParam().home);
    EXPECT_EQ(DataFolder(), std::filesystem::path(GetParam().expected));
}

// An empty or relative XDG_DATA_HOME counts as unset: "data" with home /home/eve gives
// /home/eve/.local/share/Vantrel. The row names become test name suffixes, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderTest,
    ::testing::Values(PathCase{"xdg_set", "/data/alice", "/home/alice", "/data/alice/Vantrel"},
                      PathCase{"xdg_unset", nullptr, "/home/bob", "/home/bob/.local/share/Vantrel"},
                      PathCase{"xdg_empty", "", "/home/bob", "/home/bob/.local/share/Vantrel"},
                      PathCase{"xdg_relative", "data", "/home/eve",
                               "/home/eve/.local/share/Vantrel"}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace vantrel::tunnel
