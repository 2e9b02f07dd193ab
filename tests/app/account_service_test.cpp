// The reference account service as a real child process, driven through ApiService.
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/services/api_service.h"
#include "support/reference_service.h"
#include "support/run_task.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using testing::ReferenceService;
using testing::runTask;

constexpr const char* kPassword = "s3cret-for-tests";

// Both accounts share the one config. The 12 days given for alice do not fit her 2099 date, so
// seeing 12 in the status shows the number is passed on, not counted; old has no days_remaining
// and gets 0.
const QByteArray kAccounts = R"({
  "accounts": [
    {"username": "alice", "password": "s3cret-for-tests", "display_name": "Alice",
     "expiry_date": "2099-01-01", "days_remaining": 12},
    {"username": "old", "password": "s3cret-for-tests", "expiry_date": "2001-01-01"}
  ],
  "config": {"vless_url": "vless://u@h:443", "wireguard": {"mtu": 1200},
             "route_policy": {"dns_servers": ["1.1.1.1"]}}
})";

// Returns the path for the service to open. The QFile closes on return, which flushes the text
// before the child process reads it.
QString writeAccounts(const QTemporaryDir& dir) {
    QFile file(dir.filePath("accounts.json"));
    file.open(QIODevice::WriteOnly);
    file.write(kAccounts);
    return file.fileName();
}

class AccountServiceTest : public ::testing::Test {
  protected:
    // Declaration order matters: the file is written into dir before service starts with it, and
    // api needs the address of service. Destruction runs backwards, so the directory goes last.
    QTemporaryDir dir;
    ReferenceService service{writeAccounts(dir)};
    ApiService api{service.baseUrl()};
};

TEST_F(AccountServiceTest, SignInStatusConfigAndSessionWithForcedDisconnect) {
    ASSERT_TRUE(service.baseUrl().isValid());
    const auto login = runTask(api.login("alice", kPassword));
    ASSERT_TRUE(login.value) << login.error.value_or("").toStdString();
    EXPECT_EQ(login.value->value("username").toString(), "Alice");

    const auto status = runTask(api.getStatus());
    ASSERT_TRUE(status.value);
    EXPECT_EQ(status.value->value("expiry_date").toString(), "2099-01-01");
    EXPECT_EQ(status.value->value("days_remaining").toInt(), 12);
    // The default is true, so a status without is_expired fails here instead of passing as not
    // expired.
    EXPECT_EQ(status.value->value("is_expired").toBool(true), false);

    const auto config = runTask(api.getConfig("pc-1"));
    ASSERT_TRUE(config.value);
    EXPECT_EQ(config.value->value("vless_url").toString(), "vless://u@h:443");
    EXPECT_TRUE(config.value->value("wireguard").isObject());

    // Walks a session through its states: the heartbeat answers false while the session may go on,
    // true once after the administrator's call, then false again.
    EXPECT_EQ(runTask(api.registerSession("pc-1")).value, true);
    EXPECT_EQ(runTask(api.heartbeat("pc-1")).value, false);
    ASSERT_TRUE(service.admin("/admin/force-disconnect", {{"username", "alice"}}));
    EXPECT_EQ(runTask(api.heartbeat("pc-1")).value, true);
    // The forced disconnect ended the session; the device has to register again.
    EXPECT_EQ(runTask(api.heartbeat("pc-1")).value, false);
    EXPECT_EQ(runTask(api.registerSession("pc-1")).value, true);
    EXPECT_TRUE(runTask(api.disconnectSession("pc-1")).value);
}

// An unknown name gets the same 401 as a wrong password. An expired account can still sign in and
// read its status, but gets no configuration (403) and no session.
TEST_F(AccountServiceTest, WrongPasswordAndExpiredAccountAreRefused) {
    EXPECT_EQ(runTask(api.login("alice", "wrong")).error, "登录失败: 401");
    EXPECT_EQ(runTask(api.login("nobody", kPassword)).error, "登录失败: 401");

    ASSERT_TRUE(runTask(api.login("old", kPassword)).value);
    const auto status = runTask(api.getStatus());
    ASSERT_TRUE(status.value);
    EXPECT_EQ(status.value->value("is_expired").toBool(), true);
    EXPECT_EQ(status.value->value("days_remaining").toInt(-1), 0);
    EXPECT_EQ(runTask(api.getConfig("pc")).error, "获取配置失败: 403");
    EXPECT_EQ(runTask(api.registerSession("pc")).value, false);
}

TEST_F(AccountServiceTest, FaultSwitchesStageStatusesMalformedBodiesAndDelays) {
    ASSERT_TRUE(runTask(api.login("alice", kPassword)).value);
    // 201 and 204 are failures too: the client accepts only 200. Each fault replaces the one
    // before it, and the last, 500, stays on /api/status until the faults are cleared.
    for (int status : {201, 204, 500}) {
        ASSERT_TRUE(service.admin("/admin/faults", {{"path", "/api/status"}, {"status", status}}));
        EXPECT_EQ(runTask(api.getStatus()).error, "获取状态失败: " + QString::number(status));
    }

    ASSERT_TRUE(service.admin("/admin/faults", {{"path", "/api/config"}, {"malformed", true}}));
    const auto malformed = runTask(api.getConfig("pc"));
    ASSERT_TRUE(malformed.error);
    EXPECT_FALSE(malformed.error->contains(ServiceError::kSocketKindName));
    EXPECT_FALSE(malformed.error->contains(ServiceError::kTimeoutKindName));

    ASSERT_TRUE(service.admin("/admin/faults", {{"path", "/api/login"}, {"delay_ms", 600}}));
    // A second client leaves the token of api untouched for the last call. It gives up after 200
    // ms of the 600 ms delay; the answer falls due about 400 ms later, within the 800 ms sleep.
    ApiService impatient(service.baseUrl(), ServiceTimings{.accountRequestTimeout = 200ms});
    const auto delayed = runTask(impatient.login("alice", kPassword));
    ASSERT_TRUE(delayed.error);
    EXPECT_TRUE(delayed.error->contains(ServiceError::kTimeoutKindName));

    // The late answer to the client that gave up must not harm the service.
    runTask(QCoro::sleepFor(800ms));
    ASSERT_TRUE(service.admin("/admin/faults/clear", {}));
    EXPECT_TRUE(runTask(api.getStatus()).value);
}

TEST_F(AccountServiceTest, LogHasOneLinePerRequestAndNoSecrets) {
    const auto login = runTask(api.login("alice", kPassword));
    ASSERT_TRUE(login.value);
    ASSERT_TRUE(runTask(api.getConfig("pc-1")).value);
    runTask(api.login("alice", "wrong-password"));

    const QString log = service.output();
    EXPECT_TRUE(log.contains("POST /api/login 200")) << log.toStdString();
    EXPECT_TRUE(log.contains("GET /api/config 200 user=alice")) << log.toStdString();
    EXPECT_TRUE(log.contains("POST /api/login 401")) << log.toStdString();
    // Sign-in, configuration and refused sign-in make three lines; a start-up line in the output
    // would make it four.
    EXPECT_EQ(log.count('\n'), 3) << log.toStdString();
    EXPECT_FALSE(log.contains(kPassword));
    EXPECT_FALSE(log.contains("wrong-password"));
    // An empty string is contained in any text, so a sign-in answer without a token fails here
    // too.
    EXPECT_FALSE(log.contains(login.value->value("token").toString()));
}

TEST(AccountServiceStartTest, DemoAccountsFileSignsInAndNoAccountsFileIsRefused) {
    ReferenceService demo(VANTREL_DEMO_ACCOUNTS);
    ApiService api(demo.baseUrl());
    EXPECT_TRUE(runTask(api.login("demo", "demo-password-change-me")).value);

    QProcess withoutAccounts;
    // Port 0 lets the system pick a free port, so a port in use cannot be the cause of the exit.
    withoutAccounts.start(VANTREL_ACCOUNT_SERVICE_EXE, {"--listen", "127.0.0.1:0"});
    ASSERT_TRUE(withoutAccounts.waitForFinished(5000));
    EXPECT_NE(withoutAccounts.exitCode(), 0);
}

}  // namespace
}  // namespace vantrel::app
