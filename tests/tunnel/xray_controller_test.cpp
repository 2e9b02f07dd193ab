#include "controller_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <csignal>
#endif

namespace vantrel::testing {
namespace {

using tunnel::TunnelRequest;

class XrayControllerTest : public ControllerFixture {};

TEST_F(XrayControllerTest, DatagramsTravelThroughTheCoreAndBack) {
    InstallCore();
    // The core must outlive the thread that asked for it: the session lasts until Stop.
    bool started = false;
    std::thread([&] { started = controller_.Start(Request(relay_.Port())); }).join();
    ASSERT_TRUE(started);
    EXPECT_TRUE(controller_.IsConnected());

    UdpPeer peer;
    const auto reply = RoundTrip(peer, BridgeUdpPort(), "datagram");
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, ToBytes("margatad"));

    // The core ran from the data folder, as its own working folder, with the written document.
    const std::string log = controller_.TakeLog();
    EXPECT_NE(log.find("Reading config: &{Name:" + tunnel::ConfigPath().string()),
              std::string::npos);
    EXPECT_NE(log.find("working folder " + fs::canonical(tunnel::DataFolder()).string()),
              std::string::npos);
    EXPECT_NE(log.find("[Warning] core: Xray 1.8.24 started"), std::string::npos);
    EXPECT_EQ(controller_.TakeLog().find("started"), std::string::npos);

    system_.octets_received = 1000 + 4096;
    system_.octets_sent = 500 + 10;
    const auto stats = controller_.TrafficStats();
    EXPECT_EQ(stats.downlink, 4096u);
    EXPECT_EQ(stats.uplink, 10u);

    controller_.Stop();
    EXPECT_FALSE(controller_.IsConnected());
    EXPECT_EQ(controller_.TrafficStats().downlink, 0u);
    EXPECT_FALSE(RoundTrip(peer, BridgeUdpPort(), "late", 3));
#ifndef _WIN32
    // It ran until Stop asked it to end, and ended in order (Windows ends it outright).
    EXPECT_NE(controller_.TakeLog().find("Xray 1.8.24 stopping"), std::string::npos);
#endif
}

TEST_F(XrayControllerTest, FailedStartsLeaveNothingRunning) {
    enum class Core { None, Standin, NotAProgram };
    struct Case {
        const char* name;
        Core core;
        void (*change)(TunnelRequest&) = [](TunnelRequest&) {};
        const char* fail_switch = nullptr;  // makes the core exit at once with this code
        bool folder_in_config_place = false;
        bool refuse_threads = false;
        bool writes_config = false;
    };
    const Case cases[] = {
        {"no executable", Core::None},
        {"link without '?'", Core::Standin,
         [](TunnelRequest& r) { r.vless_url = "vless://user@127.0.0.1:443"; }},
        {"unresolvable host", Core::Standin,
         [](TunnelRequest& r) { r.vless_url = "vless://u@no-such-host.invalid?x=1"; }},
        {"writer gives {}", Core::Standin, [](TunnelRequest& r) { r.wireguard.address.clear(); }},
        {"document cannot be written", Core::Standin, {}, nullptr, true},
        {"core cannot be started", Core::NotAProgram, {}, nullptr, false, false, true},
        {"no thread for the output reader", Core::Standin, {}, nullptr, false, true, true},
        {"core exits within the settle time", Core::Standin, {}, "1", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSessionFiles();
        if (c.core != Core::None) InstallCore();
        if (c.core == Core::NotAProgram) {
            std::ofstream(tunnel::DataFolder() / tunnel::XrayController::CoreExecutableName(),
                          std::ios::trunc)
                << "not a program\n";
        }
        if (c.folder_in_config_place) fs::create_directories(tunnel::ConfigPath());
        if (c.fail_switch) SetEnv("VANTREL_STANDIN_FAIL", c.fail_switch);
        refuse_threads_ = c.refuse_threads;
        TunnelRequest request = Request(relay_.Port());
        if (c.change) c.change(request);
        const int resets_before = system_.proxy_resets;
        const ProcessResources before = CountResources();

        EXPECT_FALSE(controller_.Start(request));
        EXPECT_FALSE(controller_.IsConnected());
        EXPECT_TRUE(fs::is_directory(tunnel::DataFolder()));
        EXPECT_GT(system_.proxy_resets, resets_before);
        ASSERT_EQ(fs::is_regular_file(tunnel::ConfigPath()), c.writes_config);
        // No bridge, reader or core is left: the bridge's port is free, the core's inbound
        // is closed, and no thread or socket of the session remains.
        EXPECT_EQ(CountResources(), before);
        if (c.writes_config) {
            EXPECT_TRUE(UdpPortFree(BridgeUdpPort()));
            tunnel::os::Socket tcp = tunnel::os::OpenTcpSocket();
            EXPECT_FALSE(tunnel::os::Connect(
                tcp.Get(), tunnel::os::LoopbackEndpoint(WrittenConfig()["inbounds"][1]["port"])));
        }
        const std::string log = controller_.TakeLog();
        EXPECT_EQ(log.find("Failed to start") != std::string::npos, c.fail_switch != nullptr)
            << log;
        UnsetEnv("VANTREL_STANDIN_FAIL");
    }
    EXPECT_EQ(relay_.Connections(), 0);
}

TEST_F(XrayControllerTest, CoreThatEndsLaterIsNoticedAndTheNextStartBeginsAnew) {
    InstallCore();
    const fs::path trigger = root_ / "end the core";
    SetEnv("VANTREL_STANDIN_EXIT_ON_FILE", trigger.string());
    const ProcessResources before = CountResources();
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    UdpPeer peer;
    const std::uint16_t port = BridgeUdpPort();
    ASSERT_TRUE(RoundTrip(peer, port, "before"));
    std::ofstream(trigger) << "now";

    EXPECT_TRUE(WaitFor([&] { return !controller_.IsConnected(); }));
    EXPECT_EQ(controller_.TrafficStats().downlink, 0u);
    // The bridge went with the core: its port is free and its thread, like the reader, ended.
    EXPECT_TRUE(WaitFor([&] { return UdpPortFree(port); }));
    EXPECT_TRUE(WaitFor([&] { return CountResources().threads == before.threads; }))
        << CountResources() << " after, " << before << " before";
    EXPECT_NE(controller_.TakeLog().find("core stopped unexpectedly"), std::string::npos);

    UnsetEnv("VANTREL_STANDIN_EXIT_ON_FILE");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    EXPECT_TRUE(RoundTrip(peer, BridgeUdpPort(), "again"));
}

TEST_F(XrayControllerTest, StartWhileRunningKeepsTheSession) {
    InstallCore();
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    const std::string config = ReadText(tunnel::ConfigPath());
    const int resets = system_.proxy_resets;

    EXPECT_TRUE(controller_.Start(Request(1)));
    EXPECT_EQ(ReadText(tunnel::ConfigPath()), config);
    EXPECT_EQ(system_.proxy_resets, resets);
    UdpPeer peer;
    EXPECT_TRUE(RoundTrip(peer, BridgeUdpPort(), "same session"));
}

TEST_F(XrayControllerTest, StopWithoutSessionOnlyResetsTheProxy) {
    controller_.Stop();
    controller_.Stop();
    EXPECT_EQ(system_.proxy_resets, 2);
    EXPECT_EQ(controller_.TakeLog(), "");
    EXPECT_EQ(controller_.TrafficStats().uplink, 0u);
}

TEST_F(XrayControllerTest, CountersBelowTheirBaselineReportZero) {
    InstallCore();
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    system_.octets_received = 10;  // a 32-bit counter wrapped
    system_.octets_sent = 900;
    const auto stats = controller_.TrafficStats();
    EXPECT_EQ(stats.downlink, 0u);
    EXPECT_EQ(stats.uplink, 400u);
}

TEST_F(XrayControllerTest, FloodedOutputIsBoundedAndMultiByteTextSurvives) {
    InstallCore();
    SetEnv("VANTREL_STANDIN_FLOOD_BYTES", "400000");
    SetEnv("VANTREL_STANDIN_UTF8", "1");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    // Stop ends the core and waits for the reader to drain the pipe; the log stays.
    controller_.Stop();
    EXPECT_FALSE(controller_.IsConnected());
    const std::string log = controller_.TakeLog();
    EXPECT_LE(log.size(), tunnel::CoreLogBuffer::kLimit);
    EXPECT_GE(log.size(), tunnel::CoreLogBuffer::kKeep);
    EXPECT_EQ(log.find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(controller_.TakeLog(), "");

    UnsetEnv("VANTREL_STANDIN_FLOOD_BYTES");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    std::string later;
    EXPECT_TRUE(WaitFor([&] {
        later += controller_.TakeLog();
        return later.find("多字节文本 ✓ 😀 Größe") != std::string::npos;
    })) << later;
}

#ifndef _WIN32
TEST_F(XrayControllerTest, StopEndsTheReaderWhileAGrandchildHoldsTheOutput) {
    InstallCore();
    SetEnv("VANTREL_STANDIN_GRANDCHILD", "1");
    const std::size_t threads_before = CountResources().threads;
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    controller_.Stop();
    // The pipe never reports its end while the grandchild lives: the reader was interrupted,
    // not left behind.
    EXPECT_EQ(CountResources().threads, threads_before);

    const std::string log = controller_.TakeLog();
    const auto at = log.find("grandchild ");
    ASSERT_NE(at, std::string::npos) << log;
    const pid_t grandchild = std::stoi(log.substr(at + 11));
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(::kill(grandchild, 0), 0);  // still there, as the case needs
    ::kill(grandchild, SIGKILL);
}

TEST_F(XrayControllerTest, ConfigurationIsReadableByItsOwnerOnly) {
    InstallCore();
    std::ofstream(tunnel::ConfigPath()) << "old";
    fs::permissions(tunnel::ConfigPath(), fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    struct stat info {};
    ASSERT_EQ(::stat(tunnel::ConfigPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(WrittenConfig().is_object());
}
#endif

}  // namespace
}  // namespace vantrel::testing
