// The reference account service as a real child process, driven through ApiService.
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/services/api_service.h"
#include "tests/support/reference_account_service.h"
#include "tests/support/run_task.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using testing::ReferenceAccountService;
using testing::runTask;

// Has to equal the passwords in kAccounts below. The log test also searches the service's output
// for this text.
constexpr const char* kPassword = "s3cret-for-tests";

// "alice" states her days_remaining, while "old" has none, so for "old" the service has to work
// the number out from the expiry date.
const QByteArray kAccounts = R"({
  "accounts": [
    {"username": "alice", "password": "s3cret-for-tests", "display_name": "Alice",
     "expiry_date": "2099-01-01", "days_remaining": 12},
    {"username": "old", "password": "s3cret-for-tests", "expiry_date": "2001-01-01"}
  ],
  "config": {"vless_url": "vless://u@h:443", "wireguard": {"mtu": 1200},
             "route_policy": {"dns_servers": ["1.1.1.1"]}}
})";

QString writeAccounts(const QTemporaryDir& dir) {
    QFile file(dir.filePath("accounts.json"));
    file.open(QIODevice::WriteOnly);
    file.write(kAccounts);
    return file.fileName();
}

// The members depend on their order: the accounts file needs dir, the service needs the file, and
// api needs the address the started service reported. Each test gets a fresh child process, so
// faults, sessions and tokens do not carry over from one test to the next.
class AccountServiceTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    ReferenceAccountService service{writeAccounts(dir)};
    ApiService api{service.baseUrl()};
};

TEST_F(AccountServiceTest, SignInStatusConfigAndSessionWithForcedDisconnect) {
    ASSERT_TRUE(service.baseUrl().isValid());
    const auto login = runTask(api.login("alice", kPassword));
    ASSERT_TRUE(login.value) << login.error.value_or("").toStdString();
    // The sign-in answer carries the display name under "username", hence the capital A.
    EXPECT_EQ(login.value->value("username").toString(), "Alice");

    const auto status = runTask(api.getStatus());
    ASSERT_TRUE(status.value);
    EXPECT_EQ(status.value->value("expiry_date").toString(), "2099-01-01");
    EXPECT_EQ(status.value->value("days_remaining").toInt(), 12);
    // The default of true makes a missing is_expired fail the check instead of passing as false.
    EXPECT_EQ(status.value->value("is_expired").toBool(true), false);

    const auto config = runTask(api.getConfig("pc-1"));
    ASSERT_TRUE(config.value);
    EXPECT_EQ(config.value->value("vless_url").toString(), "vless://u@h:443");
    EXPECT_TRUE(config.value->value("wireguard").isObject());

    // registerSession yields whether the device was accepted. heartbeat yields whether the device
    // has been told to disconnect, so false is the normal answer.
    EXPECT_EQ(runTask(api.registerSession("pc-1")).value, true);
    EXPECT_EQ(runTask(api.heartbeat("pc-1")).value, false);
    ASSERT_TRUE(service.admin("/admin/force-disconnect", {{"username", "alice"}}));
    EXPECT_EQ(runTask(api.heartbeat("pc-1")).value, true);
    // The forced disconnect ended the session; the device has to register again.
    EXPECT_EQ(runTask(api.heartbeat("pc-1")).value, false);
    EXPECT_EQ(runTask(api.registerSession("pc-1")).value, true);
    // Only tests that the call returned without an error, not what it returned.
    EXPECT_TRUE(runTask(api.disconnectSession("pc-1")).value);
}

TEST_F(AccountServiceTest, WrongPasswordAndExpiredAccountAreRefused) {
    // An unknown name and a wrong password lead to the same error text.
    EXPECT_EQ(runTask(api.login("alice", "wrong")).error, "登录失败: 401");
    EXPECT_EQ(runTask(api.login("nobody", kPassword)).error, "登录失败: 401");

    // An expired account can still sign in and read its status, which is how a client learns of
    // the expiry. What it is refused is the configuration and a device session.
    ASSERT_TRUE(runTask(api.login("old", kPassword)).value);
    const auto status = runTask(api.getStatus());
    ASSERT_TRUE(status.value);
    EXPECT_EQ(status.value->value("is_expired").toBool(), true);
    // Negative, not 0: "0 days left" would read as still valid today.
    EXPECT_EQ(status.value->value("days_remaining").toInt(),
              QDate::currentDate().daysTo(QDate(2001, 1, 1)));
    EXPECT_EQ(runTask(api.getConfig("pc")).error, "获取配置失败: 403");
    EXPECT_EQ(runTask(api.registerSession("pc")).value, false);
}

TEST_F(AccountServiceTest, FaultSwitchesStageStatusesMalformedBodiesAndDelays) {
    ASSERT_TRUE(runTask(api.login("alice", kPassword)).value);
    // 201 and 204 are success codes in HTTP, yet getStatus has to report them as errors just like
    // 500. Each round replaces the fault set for the path by the round before.
    for (int status : {201, 204, 500}) {
        ASSERT_TRUE(service.admin("/admin/faults", {{"path", "/api/status"}, {"status", status}}));
        EXPECT_EQ(runTask(api.getStatus()).error, "获取状态失败: " + QString::number(status));
    }

    // A body that cannot be parsed must give an error of its own kind: the two checks below make
    // sure it is not reported as a socket failure or a time-out.
    ASSERT_TRUE(service.admin("/admin/faults", {{"path", "/api/config"}, {"malformed", true}}));
    const auto malformed = runTask(api.getConfig("pc"));
    ASSERT_TRUE(malformed.error);
    EXPECT_FALSE(malformed.error->contains(ServiceError::kSocketKindName));
    EXPECT_FALSE(malformed.error->contains(ServiceError::kTimeoutKindName));

    // The answer is held for 600 ms while the client below gives up after 200 ms, so the time-out
    // is certain to come first. The 800 ms sleep further down then lets the held answer fall due
    // after its client has gone.
    ASSERT_TRUE(service.admin("/admin/faults", {{"path", "/api/login"}, {"delay_ms", 600}}));
    ApiService impatient(service.baseUrl(), ServiceTimings{.accountRequestTimeout = 200ms});
    const auto delayed = runTask(impatient.login("alice", kPassword));
    ASSERT_TRUE(delayed.error);
    EXPECT_TRUE(delayed.error->contains(ServiceError::kTimeoutKindName));

    // The late answer to the client that gave up must not harm the service.
    runTask(QCoro::sleepFor(800ms));
    // The token from the first sign-in is still good, so once the faults are cleared a plain
    // status call shows that the service survived.
    ASSERT_TRUE(service.admin("/admin/faults/clear", {}));
    EXPECT_TRUE(runTask(api.getStatus()).value);
}

TEST_F(AccountServiceTest, DelayedAnswerHoldsUpNoOtherClient) {
    // The bound of 500 ms is well below the delay of 1500 ms. If the service held up other
    // requests during the delay, the status call below would time out.
    ApiService prompt(service.baseUrl(), ServiceTimings{.accountRequestTimeout = 500ms});
    ASSERT_TRUE(runTask(prompt.login("alice", kPassword)).value);
    ASSERT_TRUE(service.admin("/admin/faults", {{"path", "/api/login"}, {"delay_ms", 1500}}));

    ApiService patient(service.baseUrl());
    // A QCoro task starts when it is called, not when it is awaited. The request is therefore on
    // its way while the next runTask calls turn the event loop.
    auto delayed = patient.login("alice", kPassword);  // under way while the others are served
    EXPECT_TRUE(runTask(prompt.getStatus()).value);
    // Clearing the faults while an answer is held must not lose that answer; the delayed sign-in
    // still has to succeed.
    EXPECT_TRUE(service.admin("/admin/faults/clear", {}));
    const auto late = runTask(std::move(delayed));
    EXPECT_TRUE(late.value) << late.error.value_or("").toStdString();
}

TEST_F(AccountServiceTest, LogHasOneLinePerRequestAndNoSecretsOrForgedLines) {
    const auto login = runTask(api.login("alice", kPassword));
    ASSERT_TRUE(login.value);
    ASSERT_TRUE(runTask(api.getConfig("pc-1")).value);
    // The result is ignored on purpose; the call is there for its 401 line in the log and for the
    // password that must not appear in it.
    runTask(api.login("alice", "wrong-password"));
    // A path that tries to end its line and start a forged one.
    EXPECT_EQ(service.get("/x%0D%0A2099-01-01T00:00:00Z%20POST%20/api/login%20200\\%E2%80%A8"),
              404);

    // Four requests were made: the sign-in, the configuration, the failed sign-in and the odd
    // path. logLines returns what it has after 5 s, so the size has to be asserted before lines[0]
    // to lines[3] are read.
    const QStringList lines = service.logLines(4);
    const QString log = lines.join('\n');
    ASSERT_EQ(lines.size(), 4) << log.toStdString();
    EXPECT_TRUE(lines[0].endsWith(" POST /api/login 200")) << log.toStdString();
    // A request with a valid token names its user; the sign-in lines carry no name, whether they
    // succeeded or not.
    EXPECT_TRUE(lines[1].endsWith(" GET /api/config 200 user=alice")) << log.toStdString();
    EXPECT_TRUE(lines[2].endsWith(" POST /api/login 401")) << log.toStdString();
    EXPECT_TRUE(lines[3].endsWith(
        " GET /x\\x0d\\x0a2099-01-01T00:00:00Z POST /api/login 200\\\\\\u2028 404"))
        << log.toStdString();
    EXPECT_FALSE(log.contains(kPassword));
    EXPECT_FALSE(log.contains("wrong-password"));
    // The token counts as a secret too, although the configuration request sent it in its header.
    EXPECT_FALSE(log.contains(login.value->value("token").toString()));
}

TEST_F(AccountServiceTest, AdminEndpointsTakeOnlyJsonAndFaultStatusesThatCanBeWritten) {
    struct Case {
        QByteArray contentType;
        QJsonObject fault;
        int status;
    };
    // The status cases sit on both sides of the limits: 100 and 599 are taken, 99 and 600 are not.
    // 404.5 and "500" show that the value must be a whole JSON number. The media type is compared
    // without regard to case or to parameters such as charset, and a missing one is refused like a
    // wrong one.
    const std::vector<Case> cases = {
        {"application/json", {{"path", "/api/status"}, {"status", 599}}, 200},
        {"Application/JSON; charset=utf-8", {{"path", "/api/status"}, {"status", 100}}, 200},
        {"text/plain", {{"path", "/api/status"}, {"status", 500}}, 415},
        {"application/x-www-form-urlencoded", {{"path", "/api/status"}}, 415},
        {"", {{"path", "/api/status"}}, 415},
        {"application/json", {{"path", "/api/status"}, {"status", 0}}, 400},
        {"application/json", {{"path", "/api/status"}, {"status", 99}}, 400},
        {"application/json", {{"path", "/api/status"}, {"status", 600}}, 400},
        {"application/json", {{"path", "/api/status"}, {"status", 70000}}, 400},
        {"application/json", {{"path", "/api/status"}, {"status", 404.5}}, 400},
        {"application/json", {{"path", "/api/status"}, {"status", "500"}}, 400},
    };
    for (const auto& c : cases) {
        // The failure message prints the type and the fault, since all the cases share this one
        // line.
        EXPECT_EQ(service.adminStatus("/admin/faults", c.fault, c.contentType), c.status)
            << c.contentType.toStdString() << " " << QJsonDocument(c.fault).toJson().toStdString();
    }
    // The same rule holds for the other admin endpoints, not just for the one that sets faults.
    EXPECT_EQ(service.adminStatus("/admin/faults/clear", {}, "text/plain"), 415);
    EXPECT_EQ(service.adminStatus("/admin/force-disconnect", {{"username", "alice"}}, "text/plain"),
              415);
}

TEST_F(AccountServiceTest, DeviceIdsOverTheLengthLimitAreRefused) {
    ASSERT_TRUE(runTask(api.login("alice", kPassword)).value);
    // 128 characters is the longest id taken, and 129 is the first one refused.
    const QString longest(128, u'd');
    const QString tooLong(129, u'd');
    EXPECT_EQ(runTask(api.registerSession(tooLong)).value, false);
    EXPECT_EQ(runTask(api.registerSession(longest)).value, true);
    EXPECT_EQ(runTask(api.heartbeat(longest)).value, false);
    // False here only means that no disconnect was asked for; this call cannot tell an unknown
    // device from a healthy one.
    EXPECT_EQ(runTask(api.heartbeat(tooLong)).value, false);
    EXPECT_FALSE(
        service.admin("/admin/force-disconnect", {{"username", "alice"}, {"device_id", tooLong}}));
    ASSERT_TRUE(
        service.admin("/admin/force-disconnect", {{"username", "alice"}, {"device_id", longest}}));
    // The disconnect aimed at this one device id reached it, while the refused request before it
    // had changed nothing that the earlier heartbeats could see.
    EXPECT_EQ(runTask(api.heartbeat(longest)).value, true);
}

// The resident memory of a process, from the kernel's account of it.
qint64 residentBytes(qint64 pid) {
    // The line looks like "VmRSS:     5120 kB". Cutting the six characters of the label and
    // squeezing the spaces leaves "5120 kB", whose first word times 1024 gives 5242880 bytes. The
    // result is -1 when the file cannot be opened or has no such line.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ')[0].toLongLong() * 1024;
    }
    return -1;
}

// Reads until `text` has arrived, or nothing more comes within 5 s.
void readUntil(QTcpSocket& socket, QByteArray& answers, const QByteArray& text) {
    // What has arrived is tested first, so there is no wait when the text is already there. After
    // a time-out the caller gets the incomplete answers and has to check them itself.
    while (!answers.contains(text) && socket.waitForReadyRead(5000))
        answers += socket.readAll();
}

TEST_F(AccountServiceTest, PipelinedBodyOverTheLimitIsNeitherSmuggledNorBuffered) {
    // The first request is answered while part of the second one's body is already waiting. The
    // second body ends in something shaped like a request head whose length covers the third
    // head; the third announces 2 GB, and its body looks like a run of small requests. A reader
    // that loses its place in this stream takes the third head for a body and lets 2 GB through.
    const QByteArray first = "GET /api/status HTTP/1.1\r\n\r\n";
    const QByteArray login = "POST /api/login HTTP/1.1\r\nContent-Type: application/json\r\n";
    const QByteArray second = login + "Content-Length: 60000\r\n\r\n";
    const QByteArray third = login + "Content-Length: 2000000000\r\n\r\n";
    // Held back from the rest so that the service answers the first request while the second one's
    // body is still incomplete.
    constexpr qsizetype kEarly = 1000;  // of the second body, sent with the first request
    // The length it announces is exactly the size of the third head, so a reader that takes this
    // for a request swallows that head as its body.
    QByteArray lookalike = "X / HTTP/1.1\r\nContent-Length: " + QByteArray::number(third.size());
    // Pads the piece to exactly kEarly bytes. The 9 covers "\r\nY: " (5) and the closing blank
    // line (4): with n bytes so far, n + 5 + (1000 - n - 9) + 4 = 1000.
    lookalike += "\r\nY: " + QByteArray(kEarly - lookalike.size() - 9, 'y') + "\r\n\r\n";
    // With the 1000 bytes sent early this makes the announced length: 1000 + 58000 + 1000 = 60000.
    // If the sum were off, the third head would no longer start where the service expects a
    // request.
    const QByteArray lateBody = QByteArray(60000 - 2 * kEarly, 'a') + lookalike;
    // Each one announces a body of 60000 bytes, below the service's limit of 65536, so a reader
    // that has lost its place would accept them one after the other.
    const QByteArray lookalikeRequest =
        "G / HTTP/1.1\r\nContent-Length: 60000\r\n\r\n" + QByteArray(60000, 'b');

    QTcpSocket socket;
    socket.connectToHost(service.baseUrl().host(), static_cast<quint16>(service.baseUrl().port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    QByteArray answers;
    socket.write(first + second + QByteArray(kEarly, 'a'));
    // Waiting for the first answer here is what fixes the order: the late body may not be sent
    // before it.
    readUntil(socket, answers, "not signed in");
    socket.write(lateBody);
    readUntil(socket, answers, "body must be a JSON object");
    // Exactly one 401 and one 400 show that the service answered two requests so far and took no
    // part of the second body for another.
    ASSERT_EQ(answers.count("HTTP/1.1 401 "), 1) << answers.toStdString();
    ASSERT_EQ(answers.count("HTTP/1.1 400 "), 1) << answers.toStdString();

    socket.write(third);
    // 200 MiB, twice the memory allowed at the end, so a service that stored the body would be
    // found out.
    constexpr qint64 kAttempted = 200 << 20;
    qint64 peak = 0;
    QDeadlineTimer deadline(15s);
    for (qint64 sent = 0; sent < kAttempted && !deadline.hasExpired();
         sent += lookalikeRequest.size()) {
        // Being cut off by the service is one of the accepted outcomes, so the loop just ends.
        if (socket.state() != QAbstractSocket::ConnectedState) break;
        socket.write(lookalikeRequest);
        // Empties the socket's own buffer before the next round; otherwise the data would pile up
        // in the test process instead of reaching the service.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
        }
        // Samples the memory about once per 16 MiB. The remainder is smaller than one request,
        // 60039 bytes, only for the first write at or after each multiple of 16 MiB, beginning
        // with sent = 0.
        if (sent % (16 << 20) < lookalikeRequest.size()) {
            peak = std::max(peak, residentBytes(service.processId()));
        }
    }
    peak = std::max(peak, residentBytes(service.processId()));
    answers += socket.readAll();
    // A reset may discard the 413 before this side has read it, so a closed connection counts as a
    // refusal as well.
    EXPECT_TRUE(answers.contains("HTTP/1.1 413 ") ||
                socket.state() != QAbstractSocket::ConnectedState)
        << answers.toStdString();
    // residentBytes gives -1 when it cannot read the memory, which leaves peak at 0. Without this
    // check the upper limit would then pass without having measured anything.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 100 << 20);
    // The service still answers.
    EXPECT_EQ(runTask(api.login("alice", "wrong")).error, "登录失败: 401");
}

// A build with AddressSanitizer runs the service several times slower; the bound below is about
// pipelining, not about that.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 4;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

TEST_F(AccountServiceTest, ManyPipelinedRequestsAreAllAnsweredPromptly) {
    constexpr int kPairs = 4000;
    const QByteArray wrongPassword = R"({"username":"alice","password":"wrong"})";
    // Both requests of a pair end in 401, but with different messages, so the halves can be
    // counted apart.
    const QByteArray pair =
        "GET /api/status HTTP/1.1\r\n\r\n"
        "POST /api/login HTTP/1.1\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        QByteArray::number(wrongPassword.size()) + "\r\n\r\n" + wrongPassword;
    // Belongs to the second request of a pair, so seeing it 4000 times means that the last answer
    // has come.
    const QByteArray lastOfPair = "wrong user name or password";
    qsizetype answered = 0;
    qsizetype scanned = 0;  // what has been counted already
    const auto answers = service.rawExchange(
        pair.repeated(kPairs), 2s * kSanitizerSlowdown, [&](const QByteArray& received) {
            // Each call goes on after the last match instead of searching from the start, which
            // keeps the cost low while the answer grows. A message split between two reads is
            // found by the next call, because scanned moves only past whole matches.
            for (qsizetype at; (at = received.indexOf(lastOfPair, scanned)) >= 0; ++answered) {
                scanned = at + lastOfPair.size();
            }
            return answered == kPairs;
        });
    // rawExchange gives nothing when the bound passes first; the message then tells how far the
    // service got.
    ASSERT_TRUE(answers) << answered << " pairs answered within the bound";
    // Two refusals per pair make 8000, of which 4000 are for the missing sign-in.
    EXPECT_EQ(answers->count("HTTP/1.1 401 "), 2 * kPairs);
    EXPECT_EQ(answers->count("not signed in"), kPairs);
}

TEST_F(AccountServiceTest, ClientsThatNeverReadCannotHoldUpSignIns) {
    const QByteArray request = "GET /api/config HTTP/1.1\r\n\r\n";
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 4; ++i) {
        auto& socket = stalled.emplace_back(std::make_unique<QTcpSocket>());
        // Qt stops taking data from the system once it holds this much.
        socket->setReadBufferSize(1024);  // the answers pile up in the kernel, unread
        socket->connectToHost(service.baseUrl().host(),
                              static_cast<quint16>(service.baseUrl().port()));
        ASSERT_TRUE(socket->waitForConnected(5000));
        // 40000 requests of 28 bytes are 1.12 MB per client, and each asks for an answer that
        // nobody reads.
        socket->write(request.repeated(40000));
    }
    // Long enough for the service to fill what it sends them and stall on each.
    runTask(QCoro::sleepFor(500ms));

    // There are more sign-ins than stalled clients, and each has to finish within a second while
    // all four connections stay open and blocked.
    ApiService impatient(service.baseUrl(), ServiceTimings{.accountRequestTimeout = 1s});
    for (int i = 0; i < 5; ++i) {
        const auto login = runTask(impatient.login("alice", kPassword));
        EXPECT_TRUE(login.value) << login.error.value_or("").toStdString();
    }
}

// The service bounds every connection: size limits answered at once, a deadline for slow ones.
class AccountServiceConnectionTest : public ::testing::Test {
  protected:
    // Must match the "0.5" seconds given to the service below; the tests derive their own bounds
    // from it.
    static constexpr auto kRequestTimeout = 500ms;
    QTemporaryDir dir;
    ReferenceAccountService service{writeAccounts(dir), {"--request-timeout", "0.5"}};
};

TEST_F(AccountServiceConnectionTest, OversizedOrUnboundedRequestsAreRefusedAtOnce) {
    const QByteArray login = "POST /api/login HTTP/1.1\r\nContent-Type: application/json\r\n";
    struct Case {
        QByteArray request;
        QByteArray statusLine;
        // The client goes on sending a body the service refused unread: closing with it
        // unread resets the connection, which may reach the client before the answer does.
        bool mayBeReset = false;
    };
    // 65537 is one byte over the limit of 65536. The other cases cover an absurd length, a chunked
    // body, which has no length up front, two lengths that contradict each other, and a head that
    // is too big.
    const std::vector<Case> cases = {
        {login + "Content-Length: 100000000000000\r\n\r\n", "HTTP/1.1 413 "},
        {login + "Content-Length: 65537\r\n\r\n" + QByteArray(65537, 'x'), "HTTP/1.1 413 "},
        {login + "Content-Length: 200000000\r\n\r\n" + QByteArray(1 << 20, 'x'), "HTTP/1.1 413 ",
         true},
        {login + "Transfer-Encoding: chunked\r\n\r\n10000\r\n", "HTTP/1.1 411 "},
        {login + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", "HTTP/1.1 400 "},
        {login + "X-Filler: " + QByteArray(20000, 'f') + "\r\n\r\n", "HTTP/1.1 431 "},
    };
    // rawExchange is given no test for "enough" here, so it returns an answer only once the
    // service closes the connection. Each case therefore also checks that a refusal is followed by
    // a close within 250 ms.
    for (const auto& c : cases) {
        // Well within the request deadline: the refusal does not wait for the body.
        const auto answer = service.rawExchange(c.request, kRequestTimeout / 2);
        ASSERT_TRUE(answer) << c.request.left(120).toStdString();
        // An empty answer from a connection that was closed in time is what a reset looks like;
        // any bytes that did arrive must still be the refusal.
        if (c.mayBeReset && answer->isEmpty()) continue;
        EXPECT_TRUE(answer->startsWith(c.statusLine))
            << c.request.left(120).toStdString() << " answered: " << answer->toStdString();
    }
    // A body at the limit is read and handled.
    const QByteArray atLimit =
        R"({"username":"alice","password":")" + QByteArray(65536 - 34, 'p') + R"("})";
    // The fixed JSON around the password takes 34 characters, 32 before it and 2 after it, so
    // 65502 filler characters bring the body to the limit exactly.
    ASSERT_EQ(atLimit.size(), 65536);
    // "Connection: close" ends the exchange with the answer instead of at the idle deadline. A 401
    // means that the body was parsed and the password compared, not that its size was refused.
    const auto handled =
        service.rawExchange(login + "Connection: close\r\nContent-Length: 65536\r\n\r\n" + atLimit);
    ASSERT_TRUE(handled);
    EXPECT_TRUE(handled->startsWith("HTTP/1.1 401 ")) << handled->toStdString();
}

TEST_F(AccountServiceConnectionTest, SlowHalfSentAndIdleConnectionsAreClosedAtTheDeadline) {
    struct Case {
        QByteArray request;
        QByteArray answerStart;  // empty: closed without an answer
    };
    // An empty request is a client that connects and stays silent; the service has to close that
    // one as well.
    const std::vector<Case> cases = {
        {"", ""},
        // A request cut short is dropped once its connection has been silent that long.
        {"POST /api/login HTTP/1.1\r\nContent-Le", ""},
        {"POST /api/login HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"user", ""},
        // Answered, then the connection is kept open and idle until the deadline.
        {"GET /api/status HTTP/1.1\r\n\r\n", "HTTP/1.1 401 "},
    };
    for (const auto& c : cases) {
        // Ten times the deadline, 5 s, leaves room for a slow machine while a connection that is
        // never closed still fails the test.
        const auto answer = service.rawExchange(c.request, 10 * kRequestTimeout);
        ASSERT_TRUE(answer) << "still open: " << c.request.toStdString();
        EXPECT_TRUE(answer->startsWith(c.answerStart)) << answer->toStdString();
        // Every text starts with an empty one, so the check above proves nothing for these cases;
        // this one requires that no byte came.
        if (c.answerStart.isEmpty()) {
            EXPECT_TRUE(answer->isEmpty()) << answer->toStdString();
        }
    }
    // The service still answers.
    ApiService api(service.baseUrl());
    EXPECT_EQ(runTask(api.login("alice", "wrong")).error, "登录失败: 401");
}

TEST_F(AccountServiceConnectionTest, UpgradeRequestsGetOneAnswer) {
    // Offers to switch to WebSocket and to HTTP/2. The service is expected to ignore both and
    // answer the request as ordinary HTTP/1.1.
    const std::vector<QByteArray> upgrades = {
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n",
        "Upgrade: h2c\r\nConnection: Upgrade, HTTP2-Settings\r\nHTTP2-Settings: "
        "AAMAAABkAAQAAP__\r\n",
    };
    for (const QByteArray& upgrade : upgrades) {
        const auto answer = service.rawExchange("GET /api/status HTTP/1.1\r\n" + upgrade + "\r\n",
                                                10 * kRequestTimeout);
        ASSERT_TRUE(answer) << "still open: " << upgrade.toStdString();
        EXPECT_TRUE(answer->startsWith("HTTP/1.1 401 ")) << answer->toStdString();
        // The answer holds all that came until the connection closed, so a second response, to the
        // upgrade for example, would be counted.
        EXPECT_EQ(answer->count("HTTP/1.1 "), 1) << answer->toStdString();
    }
}

// Clients that each send part of a request head and then one more byte every 200 ms, from
// several loopback addresses, while the test's event loop runs.
class TricklingClients {
  public:
    TricklingClients(const QUrl& service, const QStringList& addresses, int perAddress) {
        for (const QString& address : addresses) {
            for (int i = 0; i < perAddress; ++i) {
                auto& socket = sockets_.emplace_back(std::make_unique<QTcpSocket>());
                // Binding before connecting sets the address that the service sees as the
                // client's.
                socket->bind(QHostAddress(address));
                QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                                 [s = socket.get()] {
                                     // The head has no blank line at its end, so for the service
                                     // the request never becomes complete. The bytes added by the
                                     // timer only lengthen the X-Slow value.
                                     s->write("POST /api/login HTTP/1.1\r\nHost: x\r\nX-Slow: ");
                                 });
                socket->connectToHost(service.host(), static_cast<quint16>(service.port()));
            }
        }
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (const auto& socket : sockets_) {
                // A socket the service has closed is left alone and not reopened, so connected()
                // can fall to zero.
                if (socket->state() == QAbstractSocket::ConnectedState) socket->write("a");
            }
        });
        timer_.start(200ms);
    }
    // How many are still connected, as far as this side knows.
    qsizetype connected() const {
        // The state changes only when the event loop handles the close, so callers have to keep
        // the loop running between two calls.
        return std::count_if(sockets_.begin(), sockets_.end(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    }

  private:
    std::vector<std::unique_ptr<QTcpSocket>> sockets_;
    QTimer timer_;
};

// One sign-in from `address` on a connection of its own: whether it was answered within
// `bound`. The event loop runs meanwhile.
bool signInFrom(const QUrl& service, const QString& address, std::chrono::milliseconds bound) {
    // The body is a sign-in that must succeed, so a refusal by any limit of the service shows up
    // as a failure.
    const QByteArray body = R"({"username":"alice","password":")" + QByteArray(kPassword) + "\"}";
    QTcpSocket socket;
    socket.bind(QHostAddress(address));
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        socket.write(
            "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        answer += socket.readAll();
        // Stops at the token instead of waiting for a close, because the connection is kept alive
        // after the answer.
        if (answer.contains("\"token\"")) loop.quit();
    });
    // A close, an error and the bound all just end the wait; the result is judged from the bytes
    // alone, so an early end without a token gives false.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    socket.connectToHost(service.host(), static_cast<quint16>(service.port()));
    loop.exec();
    return answer.startsWith("HTTP/1.1 200 ") && answer.contains("\"token\"");
}

TEST(AccountServiceSlowClientTest, TricklingHeadsNeitherFillTheServiceNorOutliveTheirDeadline) {
    QTemporaryDir dir;
    ReferenceAccountService service(writeAccounts(dir), {"--head-timeout", "1"});
    ASSERT_TRUE(service.baseUrl().isValid());
    // Four addresses with 64 clients each make 256 connections that never complete a request.
    TricklingClients trickling(service.baseUrl(),
                               {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}, 64);
    // Sign-ins from a fifth address go on being answered while the others trickle; a
    // generous bound, as this is about being answered at all, not about speed.
    QDeadlineTimer trickleFor(3s);
    int signIns = 0;
    // The loop lasts three times the head deadline of one second, so sign-ins are tried both
    // before and after the first trickling clients are cut off.
    while (!trickleFor.hasExpired()) {
        EXPECT_TRUE(signInFrom(service.baseUrl(), "127.0.0.5", 5s)) << "sign-in " << signIns;
        ++signIns;
        runTask(QCoro::sleepFor(200ms));
    }
    // Every head that kept trickling for three times its deadline has been closed by then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return trickling.connected() == 0; }, 1000))
        << trickling.connected() << " still connected";
}

// Clients that hold kept-alive connections from several loopback addresses, each sending one
// small request every 3 s and opening a new connection in place of one the service closed, as
// someone who wants to fill the service would; the test's event loop runs meanwhile.
class KeptAliveClients {
  public:
    // Keeps the address of each socket at the same index as the socket, so that open() can bind it
    // again later.
    KeptAliveClients(const QUrl& service, const QStringList& addresses, int perAddress)
        : service_(service) {
        for (const QString& address : addresses) {
            for (int i = 0; i < perAddress; ++i) {
                auto& socket = sockets_.emplace_back(std::make_unique<QTcpSocket>());
                QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                                 [s = socket.get()] { s->write(kRequest); });
                // Answers are read and thrown away, so that these clients hold their connections
                // without also stalling the service's writes.
                QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(),
                                 [s = socket.get()] { s->readAll(); });
                // Has to come before open(), which looks the address up by index.
                addresses_.push_back(address);
                open(sockets_.size() - 1);
            }
        }
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (std::size_t i = 0; i < sockets_.size(); ++i) {
                if (sockets_[i]->state() == QAbstractSocket::ConnectedState) {
                    sockets_[i]->write(kRequest);
                } else if (sockets_[i]->state() == QAbstractSocket::UnconnectedState) {
                    open(i);
                }
            }
        });
        timer_.start(3s);
    }
    qsizetype connected() const {
        return std::count_if(sockets_.begin(), sockets_.end(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    }

  private:
    // Without "Connection: close" an HTTP/1.1 connection stays open after the answer, which is
    // what these clients are after.
    static constexpr const char* kRequest = "GET /api/status HTTP/1.1\r\nHost: x\r\n\r\n";
    void open(std::size_t i) {
        // Brings the socket back to the unconnected state, as bind needs it for another round.
        sockets_[i]->abort();
        sockets_[i]->bind(QHostAddress(addresses_[i]));
        sockets_[i]->connectToHost(service_.host(), static_cast<quint16>(service_.port()));
    }

    QUrl service_;
    std::vector<std::unique_ptr<QTcpSocket>> sockets_;
    QStringList addresses_;
    QTimer timer_;
};

// Sixteen addresses with sixteen kept-alive connections each would hold every connection the
// service has; an address has any number of neighbours on loopback or in an IPv6 /64. Sign-ins
// that ask at once are still answered promptly.
TEST(AccountServiceSlowClientTest, KeptAliveConnectionsFromManyAddressesCannotFillTheService) {
    QTemporaryDir dir;
    ReferenceAccountService service(writeAccounts(dir));
    ASSERT_TRUE(service.baseUrl().isValid());
    QStringList addresses;
    for (int i = 2; i <= 17; ++i)
        addresses << QStringLiteral("127.0.0.%1").arg(i);
    // Sixteen by sixteen makes 256 connections. The wait below asks for 200 of them, as the
    // service may already be closing some to make room.
    KeptAliveClients holders(service.baseUrl(), addresses, 16);
    // Every one of them got its connection before the sign-ins come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return holders.connected() >= 200; }, 10000))
        << holders.connected() << " connected";
    runTask(QCoro::sleepFor(1s));
    // The pauses spread the sign-ins over the holders' three-second rhythm, so they do not all
    // meet the service at the same moment of it.
    for (int signIn = 0; signIn < 3; ++signIn) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(signInFrom(service.baseUrl(), "127.0.0.1", 2s)) << "sign-in " << signIn;
        // Printed for the reader only; the 2 s bound in signInFrom decides the result.
        std::printf("sign-in %d under load: %lld ms\n", signIn,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count()));
        runTask(QCoro::sleepFor(1s));
    }
}

// The status code of a raw request sent on a connection of its own, 0 when none came.
int statusOf(ReferenceAccountService& service, const QByteArray& head,
             const QByteArray& body = {}) {
    // The caller's head must end in a line break and must not set a length. Asking for a close
    // lets rawExchange return as soon as the answer is complete.
    const auto answer =
        service.rawExchange(head + "Content-Length: " + QByteArray::number(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
    if (!answer || !answer->startsWith("HTTP/1.1 ")) return 0;
    // "HTTP/1.1 " is nine characters long, so the three after it are the code: "HTTP/1.1 404 Not
    // Found" gives 404.
    return answer->mid(9, 3).toInt();
}

TEST_F(AccountServiceTest, AdminEndpointsAnswerOnlyTheOperatorUnderTheServicesOwnName) {
    const auto login = runTask(api.login("alice", kPassword));
    ASSERT_TRUE(login.value);
    const QByteArray userToken = login.value->value("token").toString().toUtf8();
    // The session serves as a detector: a forced disconnect that took effect shows in its next
    // heartbeat.
    ASSERT_TRUE(runTask(api.registerSession("pc-1")).value);
    const QByteArray port = QByteArray::number(service.baseUrl().port());
    const QByteArray token = service.adminToken();
    struct Case {
        QByteArray host;  // none when empty
        QByteArray authorization;
        int status;
    };
    // The first five cases carry the right token and fail on the host alone: a foreign name, a
    // missing or wrong port, or no host at all. The next five have the right host and fail on the
    // token, among them one character too few, one too many, and a user's own token. The last two
    // show that the host is compared without regard to case.
    const std::vector<Case> cases = {
        {"rebind.attacker.example", "Bearer " + token, 403},
        {"rebind.attacker.example:" + port, "Bearer " + token, 403},
        {"127.0.0.1", "Bearer " + token, 403},
        {"127.0.0.1:1", "Bearer " + token, 403},
        {"", "Bearer " + token, 403},
        {"127.0.0.1:" + port, "", 401},
        {"127.0.0.1:" + port, "Bearer " + token.chopped(1), 401},
        {"127.0.0.1:" + port, "Bearer " + token + "x", 401},
        {"127.0.0.1:" + port, "Bearer " + userToken, 401},
        {"127.0.0.1:" + port, token, 401},
        {"127.0.0.1:" + port, "Bearer " + token, 200},
        {"LocalHost:" + port, "Bearer " + token, 200},
    };
    // The heartbeat at the start of a round also covers the refused request of the round before,
    // which must have left the session as it was.
    for (const auto& c : cases) {
        QByteArray head =
            "POST /admin/force-disconnect HTTP/1.1\r\nContent-Type: application/json\r\n";
        if (!c.host.isEmpty()) head += "Host: " + c.host + "\r\n";
        if (!c.authorization.isEmpty()) head += "Authorization: " + c.authorization + "\r\n";
        // Only what is allowed may take effect.
        EXPECT_EQ(runTask(api.heartbeat("pc-1")).value, false) << c.host.toStdString();
        EXPECT_EQ(statusOf(service, head, R"({"username":"alice"})"), c.status)
            << c.host.toStdString() << " / " << c.authorization.toStdString();
        // The permitted call ended the session, so it is registered again for the next round to
        // have something to watch.
        if (c.status == 200) {
            EXPECT_EQ(runTask(api.heartbeat("pc-1")).value, true);
            ASSERT_TRUE(runTask(api.registerSession("pc-1")).value);
        }
    }
}

TEST(AccountServiceAdminTest, WithoutATokenFileTheAdminEndpointsAreOff) {
    QTemporaryDir dir;
    ReferenceAccountService service(writeAccounts(dir), {}, ReferenceAccountService::Admin::Off);
    ASSERT_TRUE(service.baseUrl().isValid());
    // The answer is 404, not 401 or 403: without a token file the endpoints do not exist as far as
    // a caller can tell.
    EXPECT_EQ(service.adminStatus("/admin/faults/clear", {}, "application/json"), 404);
    EXPECT_EQ(
        service.adminStatus("/admin/force-disconnect", {{"username", "alice"}}, "application/json"),
        404);

    // A token file that others may read or write, or that is not the service user's, is no
    // secret: the service does not start with it.
    struct Case {
        const char* name;
        mode_t mode;
        bool anothersFile;
    };
    // Each mode adds rights for the group or for others to the owner's own: 0604 adds reading for
    // others, 0640 reading for the group, 0602 and 0622 writing.
    std::vector<Case> cases = {
        {"others may read", 0604, false},
        {"its group may read", 0640, false},
        {"others may write", 0602, false},
        {"group and others may write", 0622, false},
    };
    // Only root may give a file away, so this case is left out for other users. Its mode is 0600,
    // which leaves the owner as the one reason for a refusal.
    if (::geteuid() == 0) cases.push_back({"another user's", 0600, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(' ', '-'));
        QFile token(path);
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write("a-token\n");
        token.close();
        // Set after the file exists, since the mode given at creation would be cut down by the
        // umask.
        ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), c.mode), 0);
        if (c.anothersFile) {
            ASSERT_EQ(::chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
        }
        QProcess refused;
        refused.start(VANTREL_ACCOUNT_SERVICE_EXE,
                      {"--listen", "127.0.0.1:0", "--accounts", writeAccounts(dir),
                       "--admin-token-file", path});
        // A process still running after 5 s has accepted the token. It is then killed, so that no
        // stray service outlives the test.
        const bool ended = refused.waitForFinished(5000);
        EXPECT_TRUE(ended) << "the service started with the token";
        if (!ended) {
            refused.kill();
            refused.waitForFinished();
        }
        EXPECT_NE(refused.exitCode(), 0);
    }
}

TEST_F(AccountServiceTest, FaultDelaysAreCappedAndHeldAnswersOfClientsThatLeftAreDropped) {
    // 60000 ms is the longest delay taken and 60001 the first refused; negative, fractional and
    // text values are refused too, while 0 is valid.
    const std::vector<std::pair<QJsonValue, bool>> delays = {
        {2147483647, false}, {60001, false}, {-1, false}, {1.5, false},
        {"100", false},      {60000, true},  {0, true},
    };
    for (const auto& [delay, accepted] : delays) {
        EXPECT_EQ(service.admin("/admin/faults", {{"path", "/api/login"}, {"delay_ms", delay}}),
                  accepted)
            << QJsonDocument(QJsonObject{{"d", delay}}).toJson().toStdString();
    }
    ASSERT_TRUE(service.admin("/admin/faults", {{"path", "/api/login"}, {"delay_ms", 60000}}));
    // Clients that send a sign-in and leave before its held answer: more than one address may
    // keep open.
    {
        // The block around this list destroys the sockets at its end, which closes the connections
        // while their answers are still held for 60 s.
        std::vector<std::unique_ptr<QTcpSocket>> leaving;
        for (int i = 0; i < 64; ++i) {
            auto& socket = leaving.emplace_back(std::make_unique<QTcpSocket>());
            socket->connectToHost(service.baseUrl().host(),
                                  static_cast<quint16>(service.baseUrl().port()));
            // Not every client has to get in, since the service may turn some away once the
            // address has its share.
            if (!socket->waitForConnected(2000)) continue;
            socket->write(
                "POST /api/login HTTP/1.1\r\nContent-Type: application/json\r\n"
                "Content-Length: 2\r\n\r\n{}");
            socket->waitForBytesWritten(1000);
        }
        // Gives the service time to read the requests and begin holding the answers before the
        // clients leave.
        runTask(QCoro::sleepFor(300ms));
    }
    // Their slots come free again: the address is answered well before the delay is over.
    bool answered = false;
    QDeadlineTimer deadline(10s);
    while (!answered && !deadline.hasExpired()) {
        // Without a token the normal answer is 401. A connection that is turned away gives 0
        // instead, so the loop tries again. Its 10 s are far less than the 60 s delay, so success
        // cannot come from the delay running out.
        answered = statusOf(service, "GET /api/status HTTP/1.1\r\n") == 401;
        if (!answered) runTask(QCoro::sleepFor(200ms));
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(service.admin("/admin/faults/clear", {}));
}

TEST(AccountServiceLimitTest, SessionsEndWhenTheirHeartbeatsStop) {
    QTemporaryDir dir;
    ReferenceAccountService service(writeAccounts(dir), {"--session-lifetime", "1"});
    ApiService first(service.baseUrl());
    const auto firstLogin = runTask(first.login("alice", kPassword));
    ASSERT_TRUE(firstLogin.value);
    // The token is taken out for raw requests, because ApiService's heartbeat yields only true or
    // false, while this test has to see the 404 of a session that is gone.
    const QByteArray bearer =
        "Authorization: Bearer " + firstLogin.value->value("token").toString().toUtf8() + "\r\n";
    const auto heartbeatStatus = [&](const QByteArray& device) {
        return statusOf(service, "POST /api/session/heartbeat HTTP/1.1\r\n" + bearer,
                        R"({"device_id":")" + device + "\"}");
    };

    // Kept alive by heartbeats, then gone once they stop.
    ASSERT_TRUE(runTask(first.registerSession("pc-1")).value);
    // Four beats 400 ms apart cover 1.6 s, more than the lifetime of one second, so the session
    // survives only if each heartbeat renews it.
    for (int beat = 0; beat < 4; ++beat) {
        runTask(QCoro::sleepFor(400ms));
        ASSERT_EQ(heartbeatStatus("pc-1"), 200) << "beat " << beat;
    }
    // 1.5 s of silence is longer than the lifetime, so the session has to be gone.
    runTask(QCoro::sleepFor(1500ms));
    EXPECT_EQ(heartbeatStatus("pc-1"), 404);
}

TEST(AccountServiceLimitTest, EachAccountKeepsSixteenTokensAndSessionsTheOldestGoing) {
    QTemporaryDir dir;
    ReferenceAccountService service(writeAccounts(dir));
    ApiService first(service.baseUrl());
    const auto firstLogin = runTask(first.login("alice", kPassword));
    ASSERT_TRUE(firstLogin.value);
    const QByteArray bearer =
        "Authorization: Bearer " + firstLogin.value->value("token").toString().toUtf8() + "\r\n";
    const auto heartbeatStatus = [&](const QByteArray& device) {
        return statusOf(service, "POST /api/session/heartbeat HTTP/1.1\r\n" + bearer,
                        R"({"device_id":")" + device + "\"}");
    };

    // The least recently seen session goes.
    for (int device = 0; device <= 16; ++device) {
        // The loop registers 17 devices, pc-0 to pc-16, one more than an account may keep.
        ASSERT_TRUE(runTask(first.registerSession("pc-" + QString::number(device))).value);
        // Halfway through, pc-0 is the oldest. Its heartbeat moves it behind pc-8, so that
        // registering pc-16 pushes out pc-1. Without the heartbeat, pc-0 would be the one to go.
        if (device == 8) {
            ASSERT_EQ(heartbeatStatus("pc-0"), 200);  // pc-1 is now the oldest
        }
    }
    EXPECT_EQ(heartbeatStatus("pc-1"), 404);
    EXPECT_EQ(heartbeatStatus("pc-0"), 200);
    EXPECT_EQ(heartbeatStatus("pc-2"), 200);
    EXPECT_EQ(heartbeatStatus("pc-16"), 200);

    // The oldest token goes.
    std::vector<std::unique_ptr<ApiService>> later;
    for (int i = 0; i < 16; ++i) {
        // Each ApiService keeps the token of its own sign-in, and the list holds them all so that
        // the first and the last can be tried later.
        later.push_back(std::make_unique<ApiService>(service.baseUrl()));
        ASSERT_TRUE(runTask(later.back()->login("alice", kPassword)).value);
    }
    // With the first sign-in there were 17 tokens for 16 places, so the first token was dropped.
    // The oldest of the later ones must still work, which shows that no more than one was.
    EXPECT_EQ(runTask(first.getStatus()).error, "获取状态失败: 401");
    EXPECT_TRUE(runTask(later.front()->getStatus()).value);
    EXPECT_TRUE(runTask(later.back()->getStatus()).value);
}

TEST(AccountServiceTokenTest, TokensExpireAfterTheirLifetime) {
    QTemporaryDir dir;
    ReferenceAccountService service(writeAccounts(dir), {"--token-lifetime", "1"});
    ApiService api(service.baseUrl());
    ASSERT_TRUE(runTask(api.login("alice", kPassword)).value);
    // Checked right after the sign-in, so that the refusal below can only come from the token's
    // age.
    ASSERT_TRUE(runTask(api.getStatus()).value);
    std::optional<QString> refusal;
    QDeadlineTimer deadline(10s);
    // Polls instead of sleeping for a fixed time. As the token is used every 100 ms, this also
    // shows that use does not extend its life.
    while (!refusal && !deadline.hasExpired()) {
        refusal = runTask(api.getStatus()).error;
        if (!refusal) runTask(QCoro::sleepFor(100ms));
    }
    EXPECT_EQ(refusal, "获取状态失败: 401");
}

TEST(AccountServiceStartTest, DemoAccountsFileSignsInAndNoAccountsFileIsRefused) {
    // Reads the demo accounts file itself, so a change to its names, passwords or dates has to be
    // matched here.
    ReferenceAccountService demo(VANTREL_DEMO_ACCOUNTS);
    ApiService api(demo.baseUrl());
    EXPECT_TRUE(runTask(api.login("demo", "demo-password-change-me")).value);
    ASSERT_TRUE(runTask(api.login("expired-demo", "demo-password-change-me")).value);
    const auto expired = runTask(api.getStatus());
    ASSERT_TRUE(expired.value);
    EXPECT_EQ(expired.value->value("expiry_date").toString(), "2020-01-01");
    EXPECT_TRUE(expired.value->value("is_expired").toBool());
    EXPECT_LT(expired.value->value("days_remaining").toInt(), 0);

    QProcess withoutAccounts;
    // Without an accounts file the service must end by itself with an error code; it may not start
    // with an empty or built-in list.
    withoutAccounts.start(VANTREL_ACCOUNT_SERVICE_EXE, {"--listen", "127.0.0.1:0"});
    ASSERT_TRUE(withoutAccounts.waitForFinished(5000));
    EXPECT_NE(withoutAccounts.exitCode(), 0);
}

// Posts JSON to an admin endpoint from the given loopback address, naming it as the Host; the
// answer's status line.
QByteArray adminStatusLine(const QString& host, quint16 port, const QByteArray& path,
                           const QByteArray& token) {
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(5000)) return {};
    // An IPv6 address contains colons, so it needs brackets to be told apart from the port: "::1"
    // becomes "[::1]:8080" for port 8080.
    const QString named = host.contains(':') ? '[' + host + ']' : host;
    socket.write("POST " + path + " HTTP/1.1\r\nHost: " + named.toLatin1() + ':' +
                 QByteArray::number(port) + "\r\nAuthorization: Bearer " + token +
                 "\r\nContent-Type: application/json\r\n"
                 "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
    QByteArray answer;
    while (!answer.contains("\r\n") && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n"));
}

TEST(AccountServiceStartTest, ListensOnTheIpv6AnyAddressForBothFamilies) {
    QTemporaryDir dir;
    // This --listen follows the one that start() adds, and the host check below confirms that it
    // is the one that counts.
    ReferenceAccountService service(writeAccounts(dir), {"--listen", "[::]:0"});
    ASSERT_TRUE(service.baseUrl().isValid());
    EXPECT_EQ(service.baseUrl().host(), "::");
    const auto port = static_cast<quint16>(service.baseUrl().port());
    for (const QString host : {"::1", "127.0.0.1"}) {
        // The reported host "::" means any address and is not one to connect to, so the URL is put
        // together from a real loopback address and the reported port.
        QUrl url;
        url.setScheme("http");
        url.setHost(host);
        url.setPort(port);
        ApiService api(url);
        EXPECT_TRUE(runTask(api.login("alice", kPassword)).value) << host.toStdString();
        // Loopback either way, so the admin endpoints answer.
        EXPECT_EQ(adminStatusLine(host, port, "/admin/faults/clear", service.adminToken()),
                  "HTTP/1.1 200 OK")
            << host.toStdString();
    }
}

}  // namespace
}  // namespace vantrel::app
