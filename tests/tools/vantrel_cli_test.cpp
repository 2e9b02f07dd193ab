// `vantrel-cli config` and `parse-link` as child processes: the documents they print and
// their exit codes for failures and unusable arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the command line program through the shell for each check and compares its exit code,
// standard output and standard error with what is expected. The fixture gives each test a folder
// of its own, quotes the arguments, sends both streams to files there and reads them back once the
// program has ended. Code 0 goes with a printed document, 1 with input that yields no result, and
// 2 with arguments that cannot be used at all.
struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps every byte, so exact comparisons also cover line ends. A file that cannot be
// opened reads as empty text, not as an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Within single quotes the shell leaves everything alone except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string ShellQuote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class VantrelCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time out of
        // each other's files.
        dir_ = fs::temp_directory_path() /
               ("vantrel-cli-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    CliRun Cli(const std::vector<std::string>& args) {
        std::string command = ShellQuote(VANTREL_CLI);
        for (const auto& a : args)
            command += " " + ShellQuote(a);
        // The redirections truncate, so a second run in one test never sees the first one's
        // output. With /dev/null as input, a read ends at once instead of waiting on the terminal.
        command +=
            " >" + ShellQuote(dir_ / "out") + " 2>" + ShellQuote(dir_ / "err") + " </dev/null";
        const int status = std::system(command.c_str());
        CliRun run;
        // The status is that of the shell; -1 stands for a shell that did not exit normally and
        // matches no expected code.
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadAll(dir_ / "out");
        run.err = ReadAll(dir_ / "err");
        return run;
    }

    // Each call overwrites the same args.json, so the returned path leads to the text written
    // last.
    std::string WriteArgs(const std::string& json) {
        const fs::path path = dir_ / "args.json";
        std::ofstream(path, std::ios::binary) << json;
        return path.string();
    }

    // The output for minimal_args.json with these values is compared byte for byte with a stored
    // document, so a changed default may need a new one.
    CliRun Config(const std::string& args_path, const std::string& endpoint_port = "10000",
                  const std::string& forward_port = "20000") {
        return Cli({"config", "--args", args_path, "--endpoint-host", "10.1.2.3", "--endpoint-port",
                    endpoint_port, "--forward-port", forward_port});
    }

    static std::string Data(const std::string& name) {
        return std::string(VANTREL_TEST_DATA_DIR) + "/" + name;
    }

    fs::path dir_;
};

TEST_F(VantrelCliTest, ConfigWritesTheDocumentExactly) {
    CliRun run = Cli({"config", "--args", Data("rich_args.json"), "--endpoint-host", "192.168.1.20",
                      "--endpoint-port", "40123", "--forward-port", "41000"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Compared as text, not as parsed JSON, so key order and spacing count too.
    EXPECT_EQ(run.out, ReadAll(Data("rich_config.json")));

    run = Config(Data("minimal_args.json"));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, ReadAll(Data("minimal_config.json")));
}

TEST_F(VantrelCliTest, ConfigPrintsTheFailureTextWithExitCodeOne) {
    // The wireguard part has no address here; the next test supplies one and succeeds.
    const CliRun run = Config(WriteArgs(R"({"vlessUrl": "vless://u@h?x=1",
        "wireguard": {"private_key": "K", "server_public_key": "P"}})"));
    EXPECT_EQ(run.exit_code, 1);
    // Unlike unusable arguments, which leave standard output empty, this failure still prints an
    // empty object.
    EXPECT_EQ(run.out, "{}");
}

TEST_F(VantrelCliTest, ConfigConvertsJsonNumbersByTheirLiteral) {
    const CliRun run = Config(WriteArgs(R"({"vlessUrl": "vless://u@h?x=1",
        "wireguard": {"private_key": "K", "address": "A", "server_public_key": "P",
                      "relay_port": 70000, "keepalive": 4294967339, "mtu": 1380.0}})"));
    // Stops here on failure, since parsing output that is not JSON would throw and hide the error
    // text.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    // 70000 - 65536 = 4464, and for the keepalive below 4294967339 - 4294967296 = 43.
    EXPECT_EQ(doc["inbounds"][1]["settings"]["port"], 4464);                  // int32, low 16 bits
    EXPECT_EQ(doc["outbounds"][0]["settings"]["peers"][0]["keepAlive"], 43);  // int64
    EXPECT_EQ(doc["outbounds"][0]["settings"]["mtu"], 1200);  // a double is no integer
}

TEST_F(VantrelCliTest, ConfigRejectsUnusableArgumentsWithExitCodeTwo) {
    // A usable document, so the cases that take it can fail only by their options.
    const std::string good = Data("minimal_args.json");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // 65536 is one past the highest port, and 2x starts with a digit, so a number parser that
    // ignores trailing characters would accept it.
    const Case cases[] = {
        {"missing file",
         {"config", "--args", (dir_ / "nope.json").string(), "--endpoint-host", "h",
          "--endpoint-port", "1", "--forward-port", "2"}},
        {"not JSON",
         {"config", "--args", WriteArgs("{\"vlessUrl\": "), "--endpoint-host", "h",
          "--endpoint-port", "1", "--forward-port", "2"}},
        {"integer beyond 64 bits",
         {"config", "--args", WriteArgs(R"({"wireguard": {"mtu": 18446744073709551616}})"),
          "--endpoint-host", "h", "--endpoint-port", "1", "--forward-port", "2"}},
        {"port out of range",
         {"config", "--args", good, "--endpoint-host", "h", "--endpoint-port", "65536",
          "--forward-port", "2"}},
        {"port not a number",
         {"config", "--args", good, "--endpoint-host", "h", "--endpoint-port", "1",
          "--forward-port", "2x"}},
        {"missing option",
         {"config", "--args", good, "--endpoint-host", "h", "--endpoint-port", "1"}},
        {"unknown option",
         {"config", "--args", good, "--endpoint-host", "h", "--endpoint-port", "1",
          "--forward-port", "2", "--verbose", "1"}},
        {"option without value", {"config", "--args"}},
        {"unknown command", {"frobnicate"}},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.exit_code, 2) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name;
        EXPECT_FALSE(run.err.empty()) << c.name;
    }
}

TEST_F(VantrelCliTest, ParseLinkPrintsPartsAndSettings) {
    // The spaces before the link and the line end after it must not reach the parts, while the
    // quotes around 1 must stay.
    const CliRun run = Cli({"parse-link", "  vless://U@h:443?flow=&sni=x&b=2&a=\"1\"\r\n"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    // Parsed objects compare equal whatever their key order, so the order is checked on the raw
    // text afterwards. The settings also show values the link never gave, such as chrome for the
    // fingerprint.
    EXPECT_EQ(json, nlohmann::json::parse(R"({
        "user_id": "U", "host": "h", "port": "443",
        "params": {"a": "\"1\"", "b": "2", "flow": "", "sni": "x"},
        "settings": {"encryption": "none", "flow": "", "security": "reality", "publicKey": "",
                     "shortId": "", "spiderX": "", "fingerprint": "chrome", "serverName": "x"}})"));
    // Keys come in the documented order.
    EXPECT_LT(run.out.find("\"user_id\""), run.out.find("\"host\""));
    EXPECT_LT(run.out.find("\"params\""), run.out.find("\"settings\""));
}

TEST_F(VantrelCliTest, ParseLinkReportsMalformedLinks) {
    // The first link has no query and the second no user before the host.
    for (const char* link : {"vless://U@h:443", "vless://h:443?a=b"}) {
        const CliRun run = Cli({"parse-link", link});
        EXPECT_EQ(run.exit_code, 1) << link;
        EXPECT_EQ(run.out, "") << link;
        EXPECT_EQ(run.err, "malformed\n") << link;
    }
}

}  // namespace
