// The account service client against a scripted HTTP server: what each call sends, which
// answers succeed, the failure texts, a new sign-in after a 401, redirects and charsets.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTcpServer>

#include "app/services/api_service.h"
#include "app/services/service_error.h"
#include "support/scripted_http_server.h"
#include "tests/support/run_task.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::ScriptedHttpServer;
using testing::ScriptedResponse;

// The name in the answer differs from the names signed in with, so a test can tell which of the
// two the client hands back.
const QByteArray kSignIn = R"({"token":"tok-1","username":"Alice A."})";

bool mentionsATransportKind(const QString& text) {
    return text.contains(ServiceError::kSocketKindName) ||
           text.contains(ServiceError::kTimeoutKindName);
}

// Each test gets its own server, which must be declared before api because api takes its address.
// A later respond call for a path replaces the earlier answer, so tests can change /api/login
// after the constructor has set it.
class ApiServiceTest : public ::testing::Test {
  protected:
    ApiServiceTest() { server.respond("/api/login", ScriptedResponse::json(200, kSignIn)); }

    // An ASSERT here ends only this helper, not the calling test. An outcome with neither value
    // nor error is reported as timed out.
    void signIn() {
        const auto outcome = runTask(api.login("alice", "secret"));
        ASSERT_TRUE(outcome.value) << outcome.error.value_or("timed out").toStdString();
    }

    ScriptedHttpServer server;
    ApiService api{server.baseUrl()};
};

TEST_F(ApiServiceTest, SignInSendsJsonBodyAndLaterCallsCarryTheBearerTokenFirst) {
    server.respond("/api/status", ScriptedResponse::json(200, R"({"days_remaining":3})"));
    // The name holds a non-ASCII letter and the password a quote, so the body check covers both
    // UTF-8 and JSON escaping.
    const auto login = runTask(api.login(QString::fromUtf8("zoë"), "p\"w"));
    ASSERT_TRUE(login.value);
    EXPECT_EQ(login.value->value("username").toString(), "Alice A.");
    ASSERT_TRUE(runTask(api.getStatus()).value);

    ASSERT_EQ(server.requests().size(), 2);
    const auto& signIn = server.requests()[0];
    EXPECT_EQ(signIn.method, "POST");
    EXPECT_EQ(signIn.header("Content-Type"), "application/json");
    EXPECT_FALSE(signIn.headerNames().contains("Authorization"));
    // Compared byte for byte, with username first. QJsonObject sorts its keys and would put
    // password first, so the order here is not the one it would write.
    EXPECT_EQ(signIn.body, QString::fromUtf8(R"({"username":"zoë","password":"p\"w"})").toUtf8());

    const auto& status = server.requests()[1];
    EXPECT_EQ(status.method, "GET");
    EXPECT_EQ(status.target, "/api/status");
    EXPECT_EQ(status.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(status.header("Content-Type"), "application/json");
    const auto names = status.headerNames();
    // indexOf gives -1 for a missing name, which would also count as smaller; the check of the
    // Bearer value above rules that out.
    EXPECT_LT(names.indexOf("Authorization"), names.indexOf("Content-Type"));
}

TEST_F(ApiServiceTest, EveryCallOpensItsOwnConnection) {
    ScriptedResponse status = ScriptedResponse::json(200, "{}");
    status.keepAlive = true;  // a client that reuses connections would send all calls on one
    server.respond("/api/status", status);
    signIn();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(runTask(api.getStatus()).value);
    // One sign-in and three status calls make four requests, and the server must have seen as many
    // connections.
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.connectionCount(), 4);
}

TEST_F(ApiServiceTest, SessionCallsPostTheDeviceInTheBody) {
    signIn();
    server.respond("/api/session/register", ScriptedResponse::json(200, "{}"));
    server.respond("/api/session/heartbeat", ScriptedResponse::json(200, "{}"));
    server.respond("/api/session/disconnect", ScriptedResponse::json(200, "{}"));
    // value is an optional, so these lines ask only for an answer without failure; the heartbeat's
    // answer is false here, as {} orders no disconnect.
    ASSERT_TRUE(runTask(api.registerSession("d-1")).value);
    ASSERT_TRUE(runTask(api.heartbeat("d-1")).value);
    ASSERT_TRUE(runTask(api.disconnectSession("d-1")).value);

    const auto& requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[1].body, R"({"device_id":"d-1","device_name":"Windows"})");
    EXPECT_EQ(requests[2].body, R"({"device_id":"d-1"})");
    EXPECT_EQ(requests[3].body, R"({"device_id":"d-1"})");
    for (const auto& request : requests.mid(1)) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
}

TEST_F(ApiServiceTest, ConfigQueryNamesTheDeviceOnlyWhenThereIsOne) {
    signIn();
    server.respond("/api/config", ScriptedResponse::json(200, R"({"vless_url":"vless://x"})"));
    // The space and the & in the id must be escaped: a bare & would end device_id after "pc 1" and
    // start a new parameter.
    const auto config = runTask(api.getConfig("pc 1&2"));
    ASSERT_TRUE(config.value);
    EXPECT_EQ(config.value->value("vless_url").toString(), "vless://x");
    ASSERT_TRUE(runTask(api.getConfig("")).value);

    // Index 0 is the sign-in. An empty id drops device_id altogether instead of sending it empty.
    EXPECT_EQ(server.requests()[1].query(), "device_id=pc%201%262&device_name=Windows");
    EXPECT_EQ(server.requests()[2].query(), "device_name=Windows");
}

TEST_F(ApiServiceTest, OnlyStatus200SucceedsAndFailuresCarryTheStatusDigits) {
    signIn();
    struct Case {
        QByteArray path;
        std::function<QCoro::Task<QJsonObject>(ApiService&)> call;
        QString message;
    };
    const std::vector<Case> cases = {
        {"/api/login", [](ApiService& a) { return a.login("alice", "secret"); }, "登录失败: "},
        {"/api/status", [](ApiService& a) { return a.getStatus(); }, "获取状态失败: "},
        {"/api/config", [](ApiService& a) { return a.getConfig("d"); }, "获取配置失败: "},
    };
    for (const auto& c : cases) {
        // The sign-in survives these failures: /api/login fails four times first, and /api/status
        // meets a 401 before its 500, yet the later calls still go out with a token and report the
        // scripted status.
        for (int status : {201, 204, 401, 500}) {
            server.respond(c.path, ScriptedResponse::json(status, "{}"));
            const auto outcome = runTask(c.call(api));
            ASSERT_TRUE(outcome.error) << c.path.toStdString() << " " << status;
            EXPECT_EQ(*outcome.error, c.message + QString::number(status));
        }
    }
}

// A signed-in call answered with 401 has lost its sign-in: a failure of its own kind (with the
// usual text), mended by signing in again with the account and password of the last sign-in.
// A refused sign-in is no such thing: it stays a plain HTTP failure.
TEST_F(ApiServiceTest, A401OnASignedInCallIsARejectionASecondSignInMends) {
    EXPECT_EQ(runTask(api.signInAgain()).value, false);  // nothing kept before a sign-in
    signIn();
    using Kind = ServiceError::Kind;
    // Turns the outcome into a number runTask can return: the kind of the ServiceError, or -1 if
    // the call went through. The task is taken by value so that it lives in the coroutine's frame;
    // the lambda captures nothing, so no closure has to outlive a suspension.
    const auto kindOf = [](QCoro::Task<> call) -> QCoro::Task<int> {
        try {
            co_await std::move(call);
        } catch (const ServiceError& error) {
            co_return static_cast<int>(error.kind());
        }
        co_return -1;
    };
    // Drops the result, so calls with different result types fit the one function type in the
    // table.
    const auto asTask = [](auto call) -> QCoro::Task<> { co_await std::move(call); };
    // The last entry signs in with "wrong" on purpose: signing in again after the loop must still
    // send "secret".
    const struct {
        QByteArray path;
        std::function<QCoro::Task<>()> call;
        Kind kind;
    } cases[] = {
        {"/api/status", [&] { return asTask(api.getStatus()); }, Kind::Rejected},
        {"/api/config", [&] { return asTask(api.getConfig("d")); }, Kind::Rejected},
        {"/api/session/register", [&] { return asTask(api.registerSession("d")); }, Kind::Rejected},
        {"/api/session/heartbeat", [&] { return asTask(api.heartbeat("d")); }, Kind::Rejected},
        {"/api/login", [&] { return asTask(api.login("alice", "wrong")); }, Kind::Http},
    };
    for (const auto& c : cases) {
        server.respond(c.path, ScriptedResponse::json(401, "{}"));
        EXPECT_EQ(runTask(kindOf(c.call())).value, static_cast<int>(c.kind))
            << c.path.toStdString();
    }
    // The refused sign-in above changed nothing that was kept.
    server.respond("/api/login", ScriptedResponse::json(200, kSignIn));
    // Counted here because the loop has already sent requests; signing in again must add exactly
    // one.
    const qsizetype before = server.requests().size();
    EXPECT_EQ(runTask(api.signInAgain()).value, true);
    ASSERT_EQ(server.requests().size(), before + 1);
    EXPECT_TRUE(server.requests().last().body.contains("\"password\":\"secret\""))
        << server.requests().last().body.toStdString();
    // A refusal while signing in again comes back as false, not as the error a direct login gives.
    server.respond("/api/login", ScriptedResponse::json(401, "{}"));
    EXPECT_EQ(runTask(api.signInAgain()).value, false);
}

TEST_F(ApiServiceTest, WithoutATokenNothingIsSent) {
    // Makes the five signed-in calls and checks that the server's request count stays put. A call
    // that succeeds yields the empty text, which then fails the check of the message.
    const auto expectNotAuthenticated = [this](int requestsBefore) {
        const QList<QString> errors = {
            runTask(api.getStatus()).error.value_or(""),
            runTask(api.getConfig("d")).error.value_or(""),
            runTask(api.registerSession("d")).error.value_or(""),
            runTask(api.heartbeat("d")).error.value_or(""),
            runTask(api.disconnectSession("d")).error.value_or(""),
        };
        for (const QString& error : errors) {
            EXPECT_TRUE(error.contains("Not authenticated, please login first"))
                << error.toStdString();
        }
        EXPECT_EQ(server.requests().size(), requestsBefore);
    };
    expectNotAuthenticated(0);

    // A sign-in that hands out no token forgets the earlier one.
    signIn();
    server.respond("/api/login", ScriptedResponse::json(200, R"({"username":"a"})"));
    ASSERT_TRUE(runTask(api.login("alice", "secret")).value);
    // Two requests so far: signIn and the sign-in without a token.
    expectNotAuthenticated(2);
}

TEST_F(ApiServiceTest, UnreadableAnswersFailWithoutATransportKind) {
    signIn();
    struct Case {
        QByteArray path;
        QByteArray body;
    };
    // The status is 200 each time, so only the body can cause the failure: a token that is not a
    // string, no JSON at all, or valid JSON whose top level is an array or a string instead of an
    // object.
    const std::vector<Case> cases = {
        {"/api/login", R"({"token":42})"}, {"/api/login", "not json"},
        {"/api/status", "[1,2]"},          {"/api/config", "\"text\""},
        {"/api/session/heartbeat", "[]"},
    };
    for (const auto& c : cases) {
        server.respond(c.path, ScriptedResponse::json(200, c.body));
        std::optional<QString> error;
        if (c.path == "/api/login") error = runTask(api.login("a", "b")).error;
        if (c.path == "/api/status") error = runTask(api.getStatus()).error;
        if (c.path == "/api/config") error = runTask(api.getConfig("d")).error;
        if (c.path == "/api/session/heartbeat") error = runTask(api.heartbeat("d")).error;
        ASSERT_TRUE(error) << c.body.toStdString();
        EXPECT_FALSE(mentionsATransportKind(*error)) << error->toStdString();
    }
}

TEST_F(ApiServiceTest, SessionAnswersAreYesOrNoWhateverTheStatus) {
    signIn();
    for (int status : {403, 500}) {
        server.respond("/api/session/register", ScriptedResponse::json(status, "{}"));
        EXPECT_EQ(runTask(api.registerSession("d")).value, false) << status;
    }
    // A registration is judged by its status alone once the answer is complete, so a body that is
    // not JSON still counts as yes.
    server.respond("/api/session/register", ScriptedResponse::json(200, "not even json"));
    EXPECT_EQ(runTask(api.registerSession("d")).value, true);

    struct Heartbeat {
        int status;
        QByteArray body;
        bool disconnect;
    };
    // Only a 200 with the JSON boolean true orders a disconnect. The text "true" does not, and
    // with a 500 the body's true is ignored.
    for (const auto& c : std::vector<Heartbeat>{{200, R"({"disconnect":true})", true},
                                                {200, R"({"disconnect":"true"})", false},
                                                {200, R"({"disconnect":false})", false},
                                                {200, R"({})", false},
                                                {500, R"({"disconnect":true})", false}}) {
        server.respond("/api/session/heartbeat", ScriptedResponse::json(c.status, c.body));
        EXPECT_EQ(runTask(api.heartbeat("d")).value, c.disconnect) << c.body.toStdString();
    }

    server.respond("/api/session/disconnect", ScriptedResponse::json(404, "{}"));
    // A 404 still lets the call finish without an error, unlike the status and configuration
    // calls, which fail on it.
    const auto disconnected = runTask(api.disconnectSession("d"));
    EXPECT_TRUE(disconnected.value) << disconnected.error.value_or("").toStdString();
}

TEST_F(ApiServiceTest, RefusedAndStalledConnectionsCarryTheirKindNames) {
    QTcpServer closed;  // a port that was free a moment ago refuses connections
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Port 0 let the system choose, so the number must be read before close; a server that no
    // longer listens reports port 0.
    const QUrl refusedUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    ApiService refused(refusedUrl);
    const auto refusal = runTask(refused.login("a", "b"));
    ASSERT_TRUE(refusal.error);
    // The kind name for the caller's choice of message, then the system's reason for the log.
    EXPECT_EQ(*refusal.error,
              QStringLiteral("%1: Connection refused").arg(ServiceError::kSocketKindName));

    server.respond("/api/login", ScriptedResponse::stalled());
    // The stalled answer is met with a client limited to 300 ms, which keeps the wait short; the
    // failure must then name a timeout and not a socket error.
    ApiService impatient(server.baseUrl(), ServiceTimings{.accountRequestTimeout = 300ms});
    const auto stall = runTask(impatient.login("a", "b"));
    ASSERT_TRUE(stall.error);
    const QString timeoutPrefix = QStringLiteral("%1: ").arg(ServiceError::kTimeoutKindName);
    EXPECT_TRUE(stall.error->startsWith(timeoutPrefix)) << stall.error->toStdString();
    EXPECT_FALSE(stall.error->mid(timeoutPrefix.size()).trimmed().isEmpty())
        << "no reason after the kind name";
    EXPECT_FALSE(stall.error->contains(ServiceError::kSocketKindName));
}

TEST_F(ApiServiceTest, ABodyCutShortIsATransportFailureWhateverTheStatus) {
    signIn();
    using BodyEnd = ScriptedResponse::BodyEnd;
    struct Case {
        BodyEnd end;
        const char* kindName;
    };
    // registerSession needs a token of this client's own, hence the sign-in before the answers are
    // cut. The failing sign-ins in the loop leave that token in place; without it the registration
    // would fail as not authenticated rather than with a kind name.
    ApiService impatient(server.baseUrl(), ServiceTimings{.accountRequestTimeout = 300ms});
    ASSERT_TRUE(runTask(impatient.login("alice", "secret")).value);
    for (const auto& c : {Case{BodyEnd::StallsHalfway, ServiceError::kTimeoutKindName},
                          Case{BodyEnd::ClosesHalfway, ServiceError::kSocketKindName}}) {
        for (const QByteArray path : {"/api/login", "/api/session/register"}) {
            ScriptedResponse response = ScriptedResponse::json(200, kSignIn);
            response.bodyEnd = c.end;
            server.respond(path, response);
        }
        const auto login = runTask(impatient.login("alice", "secret"));
        ASSERT_TRUE(login.error) << c.kindName;
        EXPECT_TRUE(login.error->startsWith(c.kindName)) << login.error->toStdString();
        // The cut body matters even for a registration, whose content is otherwise ignored: the
        // call fails instead of answering yes to the 200.
        const auto registered = runTask(impatient.registerSession("d"));
        ASSERT_TRUE(registered.error) << c.kindName;
        EXPECT_TRUE(registered.error->startsWith(c.kindName)) << registered.error->toStdString();
    }
}

TEST_F(ApiServiceTest, RedirectsAreNotFollowedAndCountAsFailures) {
    // This server would answer the redirected calls with 200, so a followed redirect would show up
    // both as a success and in its request list.
    ScriptedHttpServer elsewhere;
    elsewhere.respond("/api/login", ScriptedResponse::json(200, kSignIn));
    elsewhere.respond("/api/status", ScriptedResponse::json(200, "{}"));
    elsewhere.respond("/api/session/register", ScriptedResponse::json(200, "{}"));
    signIn();
    for (int status : {301, 302, 307, 308}) {
        for (const QByteArray path : {"/api/login", "/api/status", "/api/session/register"})
            server.respond(path, ScriptedResponse::redirect(status, elsewhere.url(path)));
        EXPECT_EQ(runTask(api.getStatus()).error, "获取状态失败: " + QString::number(status));
        EXPECT_EQ(runTask(api.registerSession("d")).value, false) << status;
        EXPECT_EQ(runTask(api.login("alice", "secret")).error,
                  "登录失败: " + QString::number(status));
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(ApiServiceTest, AnswersAreDecodedByTheirCharset) {
    signIn();
    struct Case {
        QByteArray contentType;
        QByteArray body;
    };
    // é is the two bytes C3 A9 in UTF-8 and the single byte E9 in ISO-8859-1, ISO-8859-15 and
    // windows-1252, so decoding with the wrong family changes the text.
    const QString expected = QString::fromUtf8("José");
    // Without a charset, application/json is read as UTF-8, while text/plain and an answer with no
    // type are read as a one-byte charset in which E9 is é. A named charset decides over that
    // default, also when it is quoted or follows the semicolon without a space.
    for (const auto& c : std::vector<Case>{
             {"application/json", "{\"expiry_date\":\"Jos\xc3\xa9\"}"},
             {"text/plain", "{\"expiry_date\":\"Jos\xe9\"}"},
             {"", "{\"expiry_date\":\"Jos\xe9\"}"},
             {"application/json; charset=ISO-8859-1", "{\"expiry_date\":\"Jos\xe9\"}"},
             {"text/json;charset=\"utf-8\"", "{\"expiry_date\":\"Jos\xc3\xa9\"}"},
             {"application/json; charset=windows-1252", "{\"expiry_date\":\"Jos\xe9\"}"},
             {"application/json; charset=ISO-8859-15", "{\"expiry_date\":\"Jos\xe9\"}"}}) {
        ScriptedResponse response{200, {}, c.body, false};
        // An empty type leaves headers empty, which scripts the answer without a Content-Type.
        if (!c.contentType.isEmpty()) response.headers = {{"Content-Type", c.contentType}};
        server.respond("/api/status", response);
        const auto status = runTask(api.getStatus());
        ASSERT_TRUE(status.value) << c.contentType.toStdString();
        EXPECT_EQ(status.value->value("expiry_date").toString(), expected)
            << c.contentType.toStdString();
    }
}

}  // namespace
}  // namespace vantrel::app
