#include "tunnel/os/system_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vantrel::tunnel {
namespace {

TEST(SystemPathsTest, ConfigFileLivesInTheDataFolder) {
    const auto folder = DataFolder();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    EXPECT_EQ(folder.filename(), "Vantrel");
    EXPECT_EQ(ConfigPath(), folder / "config.json");
}

#ifndef _WIN32

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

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
    const ScopedEnv xdg("XDG_DATA_HOME", GetParam().xdg_data_home);
    const ScopedEnv home("HOME", GetParam().home);
    EXPECT_EQ(DataFolder(), std::filesystem::path(GetParam().expected));
}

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
