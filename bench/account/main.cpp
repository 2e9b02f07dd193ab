// account_bench: the reference account service under load from misbehaving clients. Each figure
// comes from a fresh service:
//  - pipelining: the time until all of N requests sent at once on one connection are answered;
//  - stalled readers: the time each of a run of sign-ins takes while four clients have sent
//    many requests and never read their answers;
//  - smuggling: the service's peak resident memory while one connection streams a body far
//    over the limit, hidden in a pipelined sequence that a reader losing its place lets through.
//   account_bench [--service PATH] [--requests N (8000)] [--sign-ins N (13)]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "demo-password-change-me";

qint64 residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ')[0].toLongLong() / 1024;
    }
    return -1;
}

// The service on a free loopback port, its log thrown away so that it never waits for a reader.
class Service {
  public:
    explicit Service(const QString& executable) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port_ = probe.serverPort();
        probe.close();
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(executable, {"--listen", QStringLiteral("127.0.0.1:%1").arg(port_),
                                    "--accounts", VANTREL_DEMO_ACCOUNTS});
        QDeadlineTimer deadline(10s);
        while (!deadline.hasExpired()) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port_);
            if (socket.waitForConnected(200)) return;
            QThread::msleep(50);
        }
    }
    ~Service() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 port() const { return port_; }
    qint64 resident() const { return residentMiB(process_.processId()); }

  private:
    QProcess process_;
    quint16 port_ = 0;
};

std::unique_ptr<QTcpSocket> connectTo(const Service& service) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, service.port());
    socket->waitForConnected(5000);
    return socket;
}

// Reads until `text` has arrived `count` times, or nothing more comes within `quiet`.
bool readUntil(QTcpSocket& socket, QByteArray& answers, const QByteArray& text, qsizetype count,
               std::chrono::milliseconds quiet) {
    qsizetype seen = 0;
    qsizetype scanned = 0;
    while (seen < count) {
        if (!socket.waitForReadyRead(static_cast<int>(quiet.count()))) return false;
        answers += socket.readAll();
        for (qsizetype at; (at = answers.indexOf(text, scanned)) >= 0; ++seen) {
            scanned = at + text.size();
        }
    }
    return true;
}

void pipelining(const QString& executable, int requests) {
    Service service(executable);
    auto socket = connectTo(service);
    QElapsedTimer clock;
    clock.start();
    socket->write(QByteArray("GET /api/status HTTP/1.1\r\n\r\n").repeated(requests));
    QByteArray answers;
    const bool all = readUntil(*socket, answers, "HTTP/1.1 ", requests, 60s);
    std::printf("pipelining: %d requests on one connection, %s after %.2f s\n", requests,
                all ? "all answered" : "NOT all answered", clock.elapsed() / 1000.0);
}

// One sign-in on a connection of its own; its time in seconds, or a negative number when no
// answer came within 3 s.
double signIn(const Service& service) {
    const QByteArray body = R"({"username":"demo","password":")" + QByteArray(kPassword) + "\"}";
    QElapsedTimer clock;
    clock.start();
    auto socket = connectTo(service);
    socket->write("POST /api/login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QByteArray answer;
    const bool answered = readUntil(*socket, answer, "\"token\"", 1, 3s);
    return answered ? clock.elapsed() / 1000.0 : -1;
}

void stalledReaders(const QString& executable, int signIns) {
    Service service(executable);
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 4; ++i) {
        auto& socket = stalled.emplace_back(connectTo(service));
        socket->setReadBufferSize(1024);
        socket->write(QByteArray("GET /api/config HTTP/1.1\r\n\r\n").repeated(40000));
        socket->waitForBytesWritten(500);
    }
    QThread::msleep(500);
    std::vector<double> times;
    int answered = 0;
    for (int i = 0; i < signIns; ++i) {
        const double seconds = signIn(service);
        if (seconds >= 0) ++answered;
        times.push_back(seconds < 0 ? 3.0 : seconds);
    }
    std::sort(times.begin(), times.end());
    const auto within = std::count_if(times.begin(), times.end(), [](double t) { return t < 1; });
    std::printf(
        "stalled readers: %d of %d sign-ins answered, %lld within 1 s; median %.3f s, slowest "
        "%.3f s (3 s = no answer)\n",
        answered, signIns, static_cast<long long>(within), times[times.size() / 2], times.back());
}

void smuggling(const QString& executable) {
    Service service(executable);
    const qint64 baseline = service.resident();
    const QByteArray login = "POST /api/login HTTP/1.1\r\nContent-Type: application/json\r\n";
    const QByteArray third = login + "Content-Length: 2000000000\r\n\r\n";
    constexpr qsizetype kEarly = 1000;
    QByteArray lookalike = "X / HTTP/1.1\r\nContent-Length: " + QByteArray::number(third.size());
    lookalike += "\r\nY: " + QByteArray(kEarly - lookalike.size() - 9, 'y') + "\r\n\r\n";
    const QByteArray run =
        ("G / HTTP/1.1\r\nContent-Length: 60000\r\n\r\n" + QByteArray(60000, 'b')).repeated(16);

    auto socket = connectTo(service);
    QByteArray answers;
    socket->write("GET /api/status HTTP/1.1\r\n\r\n" + login + "Content-Length: 60000\r\n\r\n" +
                  QByteArray(kEarly, 'a'));
    readUntil(*socket, answers, "not signed in", 1, 5s);
    socket->write(QByteArray(60000 - 2 * kEarly, 'a') + lookalike);
    readUntil(*socket, answers, "body must be", 1, 5s);
    socket->write(third);
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    qint64 peak = service.resident();
    while (sent < (2000LL << 20) && clock.elapsed() < 30000 &&
           socket->state() == QAbstractSocket::ConnectedState) {
        socket->write(run);
        while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(1000)) {
        }
        sent += run.size();
        peak = std::max(peak, service.resident());
    }
    if (socket->isOpen()) answers += socket->readAll();
    std::printf(
        "smuggling: %s after %lld MiB of body in %.1f s; resident memory %lld MiB before, peak "
        "%lld MiB\n",
        answers.contains("HTTP/1.1 413 ")                    ? "answered 413"
        : socket->state() != QAbstractSocket::ConnectedState ? "connection closed"
                                                             : "still taking it",
        static_cast<long long>(sent >> 20), clock.elapsed() / 1000.0,
        static_cast<long long>(baseline), static_cast<long long>(peak));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The reference account service under misbehaving clients.");
    parser.addHelpOption();
    parser.addOption({"service", "The service executable.", "path", VANTREL_ACCOUNT_SERVICE_EXE});
    parser.addOption({"requests", "Requests pipelined on one connection.", "count", "8000"});
    parser.addOption({"sign-ins", "Sign-ins while four clients never read.", "count", "13"});
    parser.process(app);

    const QString service = parser.value("service");
    pipelining(service, std::max(1, parser.value("requests").toInt()));
    stalledReaders(service, std::max(1, parser.value("sign-ins").toInt()));
    smuggling(service);
    return 0;
}
