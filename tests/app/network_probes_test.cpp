#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTcpServer>

#include "app/services/vpn_service.h"
#include "support/run_task.h"
#include "support/scripted_http_server.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::ScriptedHttpServer;
using testing::ScriptedResponse;

// A loopback address where nothing listens.
QUrl refusingUrl(const QString& path) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(probe.serverPort()).arg(path));
}

ScriptedResponse answerWith(int status) {
    ScriptedResponse response{status, {}, status == 204 ? QByteArray() : "body", false};
    if (status == 301) response.headers = {{"Location", "/generate_204"}};
    return response;
}

class NetworkProbesTest : public ::testing::Test {
  protected:
    // Probes must ignore proxies; one that refuses everything proves it.
    NetworkProbesTest() {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", refusingUrl("").port()));
    }
    ~NetworkProbesTest() override { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    VpnService serviceFor(QList<QUrl> healthUrls, QUrl latencyUrl) {
        return VpnService(messenger, ServiceEndpoints{{}, healthUrls, latencyUrl, {}}, timings);
    }

    channel::DirectMessenger messenger;
    ServiceTimings timings{.probeStepTimeout = 300ms};
    ScriptedHttpServer first, second;
};

TEST_F(NetworkProbesTest, HealthyOnlyWhenOneUrlAnswers204) {
    struct Case {
        std::optional<ScriptedResponse> first;  // nothing: refused
        ScriptedResponse second;
        bool healthy;
    };
    const std::vector<Case> cases = {
        {std::nullopt, answerWith(204), true},
        {answerWith(500), answerWith(204), true},
        {ScriptedResponse::stalled(), answerWith(204), true},
        {answerWith(204), answerWith(500), true},
        {answerWith(200), answerWith(200), false},
        {answerWith(301), answerWith(301), false},
        {ScriptedResponse::stalled(), ScriptedResponse::stalled(), false},
    };
    for (const auto& c : cases) {
        if (c.first) first.respond("/generate_204", *c.first);
        second.respond("/generate_204", c.second);
        const QUrl firstUrl = c.first ? first.url("/generate_204") : refusingUrl("/generate_204");
        auto vpn = serviceFor({firstUrl, second.url("/generate_204")}, {});
        const auto outcome = runTask(vpn.isTunnelHealthy(), 5s);
        EXPECT_EQ(outcome.value, c.healthy) << "case " << (&c - cases.data());
    }

    const auto& request = second.requests().first();
    EXPECT_EQ(request.header("User-Agent"), "Vantrel-Health/1.0");
    EXPECT_EQ(request.header("Connection"), "close");
}

TEST_F(NetworkProbesTest, LatencyIsTimeToFirstResponseOrMinusOne) {
    first.respond("/", answerWith(200));
    auto reachable = serviceFor({}, first.url("/"));
    const auto measured = runTask(reachable.getLatencyMs(), 5s);
    ASSERT_TRUE(measured.value);
    EXPECT_GE(*measured.value, 0);
    EXPECT_EQ(first.requests().first().header("User-Agent"), "Vantrel/1.0");

    second.respond("/", ScriptedResponse::stalled());
    for (const QUrl& url : {refusingUrl("/"), second.url("/")}) {
        auto unreachable = serviceFor({}, url);
        EXPECT_EQ(runTask(unreachable.getLatencyMs(), 5s).value, -1)
            << url.toString().toStdString();
    }
}

}  // namespace
}  // namespace vantrel::app
