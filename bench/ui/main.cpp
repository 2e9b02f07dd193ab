// The UI's speed offscreen: process start to the sign-in screen's first frame, the UI
// thread's time per frame while the home page shows new figures every second with a full
// log behind it, and resident memory over a long run of such updates.
//
// Run it with a private keyring (signing in stores the remembered-password choice):
//   tests/ui/with_private_keyring.sh build/default/bench/ui/ui_bench [--minutes N]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/client/windows_client_shell_state.h"
#include "app/ui/app_main.h"
#include "app/ui/app_root.h"
#include "local_web_stub.h"
#include "scripted_engine.h"
#include "timed_view.h"

namespace {

using vantrel::app::WindowsClientShellState;
using vantrel::app::WindowsLogEntry;
using vantrel::bench::TimedView;
using Clock = std::chrono::steady_clock;

constexpr auto kFirstFrameChild = "first-frame-child";

bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

long long monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// The child: shows the sign-in screen and prints the steady clock at its first frame.
int firstFrameChild(QGuiApplication& app) {
    vantrel::channel::DirectMessenger messenger;
    QQuickView view;
    view.resize(590, 800);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] {
        std::printf("%lld\n", monotonicNanoseconds());
        std::fflush(stdout);
        app.exit(0);
    });
    if (!vantrel::app::loadAppRoot(view, messenger)) return 1;
    view.show();
    return app.exec();
}

void measureFirstFrame(const QString& self, int runs) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const long long start = monotonicNanoseconds();
        child.start(self, {QStringLiteral("--%1").arg(kFirstFrameChild)});
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            std::fprintf(stderr, "ui_bench: the first-frame run failed\n");
            continue;
        }
        const long long frame = child.readAllStandardOutput().trimmed().toLongLong();
        ms.push_back(static_cast<double>(frame - start) / 1e6);
    }
    std::printf(
        "first frame of the sign-in screen (%zu runs): min %.0f ms, median %.0f ms, "
        "max %.0f ms\n",
        ms.size(), percentile(ms, 0), percentile(ms, 0.5), percentile(ms, 1));
}

QList<WindowsLogEntry> logEntries(int count) {
    const QString levels[] = {"信息", "调试", "警告", "错误"};
    const QString messages[] = {"安全通道已建立", "core: accepted tcp:127.0.0.1:51821",
                                "网络延迟升高，正在检查通道状态",
                                "账户状态已刷新，到期日期 2099-12-31",
                                "core: [Info] transport/internet/tcp: listening TCP on 127.0.0.1"};
    QList<WindowsLogEntry> entries;
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i)
        entries.append({start.addSecs(i), levels[i % 4], messages[i % 5]});
    return entries;
}

void printFrames(const char* label, const std::vector<double>& frames, int figureUpdates) {
    const auto over =
        std::count_if(frames.begin(), frames.end(), [](double us) { return us > 16000; });
    std::printf(
        "%s: %zu frames for %d figure updates; UI thread per frame: median %.2f ms, "
        "p99 %.2f ms, max %.2f ms; frames over 16 ms: %td\n",
        label, frames.size(), figureUpdates, percentile(frames, 0.5) / 1000,
        percentile(frames, 0.99) / 1000, percentile(frames, 1) / 1000, over);
}

int measureUpdates(int minutes) {
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(QStringLiteral(VANTREL_ACCOUNT_SERVICE_EXE),
                  {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                   QStringLiteral("--accounts"), QStringLiteral(VANTREL_DEMO_ACCOUNTS)});
    QByteArray serviceUrl;
    waitUntil([&] {
        service.waitForReadyRead(10);
        for (const QByteArray& line : service.peek(4096).split('\n'))
            if (line.startsWith("listening on ")) serviceUrl = line.mid(13).trimmed();
        return !serviceUrl.isEmpty() || service.state() == QProcess::NotRunning;
    });
    if (serviceUrl.isEmpty()) {
        std::fprintf(stderr, "ui_bench: the reference account service did not start\n");
        return 1;
    }

    vantrel::tools::ScriptedEngine engine;
    vantrel::tools::LocalWebStub web;
    auto endpoints = vantrel::app::ServiceEndpoints::fromBuildAndEnvironment();
    endpoints.accountServiceUrl = QString::fromUtf8(serviceUrl);
    endpoints.geolocationUrl = web.url("/v1/ip/geo.json");
    endpoints.latencyUrl = web.url("/");
    endpoints.healthCheckUrls = {web.url("/generate_204")};

    TimedView view;
    view.resize(590, 800);
    auto* root = vantrel::app::loadAppRoot(view, engine.messenger(), endpoints);
    if (!root) return 1;
    view.show();
    std::printf("scene graph: %s\n", qPrintable(view.sceneGraphBackend()));

    auto* login = root->loginState();
    login->setAccount(QStringLiteral("demo"));
    login->setPassword(QStringLiteral("demo-password-change-me"));
    login->login();
    if (!waitUntil([&] { return root->shellState() != nullptr; })) {
        std::fprintf(stderr, "ui_bench: sign-in failed (run under with_private_keyring.sh)\n");
        return 1;
    }
    WindowsClientShellState* shell = root->shellState();
    waitUntil([&] { return !shell->busy() && !shell->locationLoading(); });
    engine.downlinkStep = 1587 * 1024;
    engine.uplinkStep = 312 * 1024;
    shell->toggleVpn();
    if (!waitUntil([&] { return shell->connected() && shell->downloadRate() > 0; })) {
        std::fprintf(stderr, "ui_bench: did not connect\n");
        return 1;
    }
    shell->logModel()->append(logEntries(vantrel::app::WindowsLogModel::kMaxEntries));
    int figureUpdates = 0;
    QObject::connect(shell, &WindowsClientShellState::downlinkTotalChanged,
                     [&] { ++figureUpdates; });
    std::printf("log entries: %lld; resident memory after sign-in: %.1f MB\n",
                static_cast<long long>(shell->logModel()->entries().size()), residentMegabytes());

    // The first minute's frames in detail, then memory once a minute.
    view.startRecording();
    figureUpdates = 0;
    waitUntil([] { return false; }, 60000);
    printFrames("first minute", view.frameMicroseconds(), figureUpdates);
    for (int minute = 1; minute < minutes; ++minute) {
        view.startRecording();
        figureUpdates = 0;
        waitUntil([] { return false; }, 60000);
        const auto& frames = view.frameMicroseconds();
        std::printf("minute %d: resident %.1f MB, max frame %.2f ms over %zu frames (%d updates)\n",
                    minute + 1, residentMegabytes(), percentile(frames, 1) / 1000, frames.size(),
                    figureUpdates);
        std::fflush(stdout);
    }
    std::printf("resident memory after %d minutes of updates: %.1f MB\n", minutes,
                residentMegabytes());
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption minutes("minutes", "Minutes of 1 s updates (10).", "N", "10");
    const QCommandLineOption runs("runs", "First-frame runs (5).", "N", "5");
    const QCommandLineOption child(kFirstFrameChild, "Internal: one first-frame run.");
    parser.addOptions({minutes, runs, child});
    parser.process(app);
    if (parser.isSet(child)) return firstFrameChild(app);

    measureFirstFrame(QCoreApplication::applicationFilePath(), parser.value(runs).toInt());
    std::fflush(stdout);
    return measureUpdates(std::max(1, parser.value(minutes).toInt()));
}
