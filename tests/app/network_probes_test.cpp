// The two probes against scripted servers, behind a proxy that refuses everything: health needs
// one 204 and follows no redirect; latency is the time to the final answer, or -1.
#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTcpServer>

#include "app/services/vpn_service.h"
#include "support/scripted_http_server.h"
#include "tests/support/run_task.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::ScriptedHttpServer;
using testing::ScriptedResponse;

// A loopback address where nothing listens.
QUrl refusingUrl(const QString& path) {
    // The probe server only borrows a port: listening on 0 lets the system pick a free one, and
    // the socket closes when the function returns, so a later connection is refused at once. The
    // port has to be read before that.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(probe.serverPort()).arg(path));
}

// A 204 carries no body by definition, so only the other statuses get one.
ScriptedResponse answerWith(int status) {
    return ScriptedResponse{status, {}, status == 204 ? QByteArray() : "body", false};
}

ScriptedResponse delayed(ScriptedResponse response, int delayMs) {
    response.delayMs = delayMs;
    return response;
}

// Holds what the services of each test share: the messenger, the timings and the scripted servers.
// A test that needs other timings changes them before it calls serviceFor, which passes them on at
// that moment.
class NetworkProbesTest : public ::testing::Test {
  protected:
    // Probes must ignore proxies; one that refuses everything proves it.
    NetworkProbesTest() {
        // The application proxy is process-wide, so the destructor has to clear it or later tests
        // in the same run would go through a dead port.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", refusingUrl("").port()));
    }
    ~NetworkProbesTest() override { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    VpnService serviceFor(QList<QUrl> healthUrls, QUrl latencyUrl) {
        return VpnService(messenger, ServiceEndpoints{{}, healthUrls, latencyUrl, {}}, timings);
    }

    channel::DirectMessenger messenger;
    // Long enough for the 150 ms delayed answers to arrive, short enough that two stalled sites,
    // even waited for in turn, end well inside the 5 s given to runTask.
    ServiceTimings timings{.probeStepTimeout = 300ms};
    ScriptedHttpServer first, second;
    ScriptedHttpServer target;  // where redirects point
};

TEST_F(NetworkProbesTest, HealthyOnlyWhenOneUrlAnswers204) {
    // A redirect to a working check must not count: the probe follows none.
    target.respond("/generate_204", answerWith(204));
    const QUrl working = target.url("/generate_204");
    struct Case {
        std::optional<ScriptedResponse> first;  // nothing: refused
        ScriptedResponse second;
        bool healthy;
    };
    // The order matters: a good second URL must make up for a refused, failing or stalled first
    // one, and a bad second must not undo a good first. A 200 is not enough. The redirects lead to
    // a real 204, so following one would turn the expected false into true.
    const std::vector<Case> cases = {
        {std::nullopt, answerWith(204), true},
        {answerWith(500), answerWith(204), true},
        {ScriptedResponse::stalled(), answerWith(204), true},
        {answerWith(204), answerWith(500), true},
        {answerWith(200), answerWith(200), false},
        {ScriptedResponse::redirect(301, working), ScriptedResponse::redirect(302, working), false},
        {ScriptedResponse::stalled(), ScriptedResponse::stalled(), false},
    };
    for (const auto& c : cases) {
        // The servers outlive each case, so the path is scripted anew every time. Without a first
        // answer the URL points at a closed port instead, and whatever the first server still
        // holds is not asked for.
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
    // Both redirect cases named this server, so an empty request list shows that neither was
    // followed.
    EXPECT_TRUE(target.requests().isEmpty());
}

TEST_F(NetworkProbesTest, AskedAtOnceHealthyOnlyWhenOneUrlAnswers204) {
    struct Case {
        std::optional<ScriptedResponse> first;  // nothing: refused
        ScriptedResponse second;
        bool healthy;
    };
    // The second case puts the stalled site behind the good one: its silence must not spoil the
    // verdict. With no 204 at all, refusals, errors and stalls alike end in false.
    const std::vector<Case> cases = {
        {std::nullopt, answerWith(204), true},
        {answerWith(204), ScriptedResponse::stalled(), true},
        {answerWith(500), answerWith(204), true},
        {answerWith(200), answerWith(200), false},
        {std::nullopt, answerWith(500), false},
        {ScriptedResponse::stalled(), ScriptedResponse::stalled(), false},
    };
    for (const auto& c : cases) {
        if (c.first) first.respond("/generate_204", *c.first);
        second.respond("/generate_204", c.second);
        const QUrl firstUrl = c.first ? first.url("/generate_204") : refusingUrl("/generate_204");
        auto vpn = serviceFor({firstUrl, second.url("/generate_204")}, {});
        const auto outcome = runTask(vpn.isTunnelHealthyNow(), 5s);
        EXPECT_EQ(outcome.value, c.healthy) << "case " << (&c - cases.data());
    }
    // With no URL to ask, nothing has answered 204, so the verdict is false rather than healthy by
    // default.
    EXPECT_EQ(runTask(serviceFor({}, {}).isTunnelHealthyNow(), 5s).value, false);
}

TEST_F(NetworkProbesTest, AskedAtOnceAnAnswerDoesNotWaitForAStalledSite) {
    // A bound far past the task's own limit: only a verdict that does not wait for the stalled
    // first site can arrive in time.
    timings.probeStepTimeout = 60s;
    first.respond("/generate_204", ScriptedResponse::stalled());
    second.respond("/generate_204", answerWith(204));
    auto vpn = serviceFor({first.url("/generate_204"), second.url("/generate_204")}, {});
    EXPECT_EQ(runTask(vpn.isTunnelHealthyNow(), 5s).value, true);
}

TEST_F(NetworkProbesTest, LatencyIsTimeToTheFinalResponseOrMinusOne) {
    constexpr int kDelayMs = 150;
    target.respond("/slow", delayed(answerWith(200), kDelayMs));
    target.respond("/stalled", ScriptedResponse::stalled());
    struct Case {
        ScriptedResponse answer;
        int atLeastMs;  // -1: the measurement fails
    };
    // A 404 counts as much as a 200, since only the time is wanted. The redirect itself comes
    // without delay, so its 150 ms can only come from the target; when the target stalls, the
    // redirect alone is no result and the outcome is -1.
    const std::vector<Case> cases = {
        {delayed(answerWith(200), kDelayMs), kDelayMs},
        {delayed(answerWith(404), kDelayMs), kDelayMs},
        {ScriptedResponse::redirect(302, target.url("/slow")), kDelayMs},
        {ScriptedResponse::redirect(302, target.url("/stalled")), -1},
        {ScriptedResponse::stalled(), -1},
    };
    for (const auto& c : cases) {
        first.respond("/", c.answer);
        auto vpn = serviceFor({}, first.url("/"));
        const auto measured = runTask(vpn.getLatencyMs(), 5s);
        // Stops the test before the dereferences below if the task gave no value; a failed
        // measurement is still a value, -1.
        ASSERT_TRUE(measured.value) << "case " << (&c - cases.data());
        if (c.atLeastMs < 0) {
            EXPECT_EQ(*measured.value, -1) << "case " << (&c - cases.data());
        } else {
            // Only a lower bound is checked, because a busy machine may add any amount to the
            // scripted delay.
            EXPECT_GE(*measured.value, c.atLeastMs) << "case " << (&c - cases.data());
        }
    }
    EXPECT_EQ(first.requests().first().header("User-Agent"), "Vantrel/1.0");

    // A refused connection gives the same -1 as a stalled one, though it fails without waiting for
    // the timeout.
    auto unreachable = serviceFor({}, refusingUrl("/"));
    EXPECT_EQ(runTask(unreachable.getLatencyMs(), 5s).value, -1);
}

}  // namespace
}  // namespace vantrel::app
