#include "controller_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vantrel::testing {
namespace {

using tunnel::TunnelRequest;

class XrayControllerTest : public ControllerFixture {};

TEST_F(XrayControllerTest, DatagramsTravelThroughTheCoreAndBack) {
    InstallCore();
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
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
}

TEST_F(XrayControllerTest, FailedStartsLeaveNothingRunning) {
    struct Case {
        const char* name;
        bool install_core;
        void (*change)(TunnelRequest&);
        const char* fail_switch = nullptr;  // makes the core exit at once with this code
        bool writes_config = false;
    };
    const Case cases[] = {
        {"no executable", false, [](TunnelRequest&) {}},
        {"link without '?'", true,
         [](TunnelRequest& r) { r.vless_url = "vless://user@127.0.0.1:443"; }},
        {"unresolvable host", true,
         [](TunnelRequest& r) { r.vless_url = "vless://u@no-such-host.invalid?x=1"; }},
        {"writer gives {}", true, [](TunnelRequest& r) { r.wireguard.address.clear(); }},
        {"core exits within the settle time", true, [](TunnelRequest&) {}, "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSessionFiles();
        if (c.install_core) InstallCore();
        if (c.fail_switch) SetEnv("VANTREL_STANDIN_FAIL", c.fail_switch);
        TunnelRequest request = Request(relay_.Port());
        c.change(request);
        const int resets_before = system_.proxy_resets;

        EXPECT_FALSE(controller_.Start(request));
        EXPECT_FALSE(controller_.IsConnected());
        EXPECT_TRUE(fs::is_directory(tunnel::DataFolder()));
        EXPECT_GT(system_.proxy_resets, resets_before);
        EXPECT_EQ(fs::exists(tunnel::ConfigPath()), c.writes_config);
        const std::string log = controller_.TakeLog();
        EXPECT_EQ(log.find("Failed to start") != std::string::npos, c.fail_switch != nullptr)
            << log;
        UnsetEnv("VANTREL_STANDIN_FAIL");
    }
    EXPECT_EQ(relay_.Connections(), 0);
}

TEST_F(XrayControllerTest, CoreThatEndsLaterIsNoticedAndTheNextStartBeginsAnew) {
    InstallCore();
    SetEnv("VANTREL_STANDIN_EXIT_AFTER_MS", "900");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    UdpPeer peer;
    const std::uint16_t port = BridgeUdpPort();
    ASSERT_TRUE(RoundTrip(peer, port, "before"));

    EXPECT_TRUE(WaitFor([&] { return !controller_.IsConnected(); }));
    EXPECT_EQ(controller_.TrafficStats().downlink, 0u);
    EXPECT_NE(controller_.TakeLog().find("core stopped unexpectedly"), std::string::npos);
    // The bridge went with the core.
    EXPECT_FALSE(RoundTrip(peer, port, "after", 3));

    UnsetEnv("VANTREL_STANDIN_EXIT_AFTER_MS");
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
    std::this_thread::sleep_for(300ms);  // let the flood arrive untaken
    const std::string log = controller_.TakeLog();
    EXPECT_LE(log.size(), tunnel::CoreLogBuffer::kLimit);
    EXPECT_GE(log.size(), tunnel::CoreLogBuffer::kKeep);
    EXPECT_EQ(log.find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(controller_.TakeLog(), "");

    controller_.Stop();
    UnsetEnv("VANTREL_STANDIN_FLOOD_BYTES");
    ASSERT_TRUE(controller_.Start(Request(relay_.Port())));
    EXPECT_NE(controller_.TakeLog().find("多字节文本 ✓ 😀 Größe"), std::string::npos);
}

#ifndef _WIN32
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
