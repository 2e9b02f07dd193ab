// account_bench: the reference account service under load from misbehaving clients. Each figure
// comes from a fresh service:
//  - pipelining: the time until all of N requests sent at once on one connection are answered;
//  - stalled readers: the time each of a run of sign-ins takes while four clients have sent
//    many requests and never read their answers;
//  - smuggling: the service's peak resident memory while one connection streams a body far
//    over the limit, hidden in a pipelined sequence that a reader losing its place lets through;
//  - slow clients: the time each sign-in from a fifth loopback address takes while four
//    addresses hold 64 connections each that send part of a request head and then a byte every
//    3 s, and how many of those the service still holds at the end.
//   account_bench [--service PATH] [--requests N (8000)] [--sign-ins N (13)]
//                 [--trickle SECONDS (12)]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// One sign-in on a connection of its own, from `from` when given; its time in seconds, or a
// negative number when no answer came within 3 s.
double signIn(const Service& service, const QHostAddress& from = {}) {
    const QByteArray body = R"({"username":"demo","password":")" + QByteArray(kPassword) + "\"}";
    QElapsedTimer clock;
    clock.start();
    auto socket = std::make_unique<QTcpSocket>();
    if (!from.isNull()) socket->bind(from);
    socket->connectToHost(QHostAddress::LocalHost, service.port());
    socket->waitForConnected(3000);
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

// "median M s, slowest S s" of sign-in times, a negative time counting as 3 s.
struct SignInFigures {
    int answered = 0;
    long long withinOneSecond = 0;
    double median = 0;
    double slowest = 0;
};

SignInFigures figuresOf(std::vector<double> times) {
    SignInFigures figures;
    for (double& t : times) {
        if (t >= 0) ++figures.answered;
        if (t < 0) t = 3.0;
    }
    std::sort(times.begin(), times.end());
    figures.withinOneSecond =
        std::count_if(times.begin(), times.end(), [](double t) { return t < 1; });
    figures.median = times[times.size() / 2];
    figures.slowest = times.back();
    return figures;
}

// A connection from `from` that has sent part of a request head; -1 when none was made. Plain
// sockets: the bench writes to them between blocking sign-ins, without an event loop.
int tricklingConnection(quint32 from, quint16 port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{
        .sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(from)}, .sin_zero = {}};
    sockaddr_in remote{.sin_family = AF_INET,
                       .sin_port = htons(port),
                       .sin_addr = {htonl(INADDR_LOOPBACK)},
                       .sin_zero = {}};
    const QByteArray head = "POST /api/login HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(socket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 ||
        ::send(socket, head.constData(), static_cast<std::size_t>(head.size()), MSG_NOSIGNAL) < 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// One more byte; false once the service has closed the connection.
bool trickle(int socket) {
    char byte = 0;
    if (::recv(socket, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0) return false;
    return ::send(socket, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

void slowClients(const QString& executable, std::chrono::seconds duration) {
    Service service(executable);
    std::vector<int> open;
    for (quint32 address = 0x7F000001; address <= 0x7F000004; ++address) {
        for (int i = 0; i < 64; ++i) {
            if (const int socket = tricklingConnection(address, service.port()); socket >= 0)
                open.push_back(socket);
        }
    }
    const std::size_t connected = open.size();
    const QHostAddress fifth(QStringLiteral("127.0.0.5"));
    std::vector<double> times;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTrickle = -3000;
    while (clock.elapsed() < duration.count() * 1000) {
        if (clock.elapsed() - lastTrickle >= 3000) {
            lastTrickle = clock.elapsed();
            std::erase_if(open, [](int socket) {
                if (trickle(socket)) return false;
                ::close(socket);
                return true;
            });
        }
        times.push_back(signIn(service, fifth));
        QThread::msleep(250);
    }
    const std::size_t stillOpen = std::count_if(open.begin(), open.end(), trickle);
    for (const int socket : open)
        ::close(socket);
    const SignInFigures f = figuresOf(times);
    std::printf(
        "slow clients: %zu trickling connections made (4 addresses x 64 tried), %zu still open "
        "after %.0f s; %d of %zu sign-ins from 127.0.0.5 answered, %lld within 1 s; median %.3f "
        "s, slowest %.3f s (3 s = no answer)\n",
        connected, stillOpen, clock.elapsed() / 1000.0, f.answered, times.size(), f.withinOneSecond,
        f.median, f.slowest);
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
    parser.addOption({"trickle", "Seconds the slow clients trickle.", "seconds", "12"});
    parser.process(app);

    const QString service = parser.value("service");
    pipelining(service, std::max(1, parser.value("requests").toInt()));
    stalledReaders(service, std::max(1, parser.value("sign-ins").toInt()));
    smuggling(service);
    slowClients(service, std::chrono::seconds(std::max(1, parser.value("trickle").toInt())));
    return 0;
}
