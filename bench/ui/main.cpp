// The UI's cost: process start to the sign-in screen's first frame, what the client spends
// while it waits (hidden or shown, connected or not), the UI thread's time per frame while the
// home page shows new figures every second with a full log behind it, and memory over a long
// run of such updates; each beside a floor (one Text item in a Qt Quick window, same Qt, same
// renderer) measured in the same run.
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
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/client/client_controller.h"
#include "app/ui/app_main.h"
#include "app/ui/app_root.h"
#include "app/ui/scene_graph_choice.h"
#include "idle_cost.h"
#include "local_web_stub.h"
#include "scripted_engine.h"
#include "timed_view.h"

namespace {

using vantrel::app::ClientController;
using vantrel::app::LogEntry;
using vantrel::bench::TimedView;
using Clock = std::chrono::steady_clock;

// These names serve twice: main registers them as options, and the measuring functions put "--"
// before them to build a child's command line. Sharing the constants keeps the two sides in step.
constexpr auto kFirstFrameChild = "first-frame-child";
constexpr auto kIdleChild = "idle-child";
constexpr auto kFloor = "floor";
constexpr auto kToolkitFloor = "toolkit-floor";

// The floor: what any Qt Quick window costs on this machine.
constexpr auto kFloorQml =
    "import QtQuick\nText { text: \"Vantrel Connect\"; font.pixelSize: 20 }\n";

// What any sign-in form in this toolkit costs: the controls in the Material style and a
// Chinese text in the font the program uses, with none of the program's own code.
constexpr auto kToolkitFloorQml =
    "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
    "Column {\n"
    "    Label { text: \"登录 Vantrel Connect\"; font.family: \"Noto Sans CJK SC\" }\n"
    "    TextField { placeholderText: \"账号\" }\n"
    "    TextField { placeholderText: \"密码\"; echoMode: TextInput.Password }\n"
    "    CheckBox { text: \"记住密码\"; checked: true }\n"
    "    Button { text: \"登录\"; highlighted: true }\n"
    "}\n";

// Keeps the event loop running while it waits, so timers, replies and frames go on. The condition
// is tested before the deadline, so one that already holds returns true at once, without handling
// events. A condition that is never true turns this into a plain timed wait.
bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Without the pause, the loop would spin at full CPU whenever no events are pending.
        QThread::msleep(2);
    }
    return true;
}

// On Linux the steady clock is common to all processes of the machine, so a child's reading can be
// subtracted from its parent's. A clock counted from process start would not allow that.
long long monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel gives the value in kB, so "VmRSS:   204800 kB" becomes 200.0. An unreadable
        // file or a missing line gives -1.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Takes a copy, so sorting leaves the caller's samples in their order. Fraction 0 is the minimum
// and 1 the maximum.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Rounds down to a real sample and does not interpolate. With five values, 0.5 picks index 2,
    // while 0.99 gives 3.96 and picks index 3, the second largest.
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

enum class Subject { Floor, ToolkitFloor, App };

bool loadFloor(QQuickView& view, const char* qml) {
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    // Null when the QML does not compile or its root is not a visual item; the caller then gives
    // up on its run.
    if (!item) return false;
    // Two separate links are needed: the parent item puts the object into the window's scene so
    // that it is drawn, and the QObject parent below makes the view delete it.
    item->setParentItem(view.contentItem());
    item->setParent(&view);
    return true;
}

bool loadSubject(QQuickView& view, Subject subject, vantrel::channel::DirectMessenger& messenger) {
    switch (subject) {
        case Subject::Floor:
            return loadFloor(view, kFloorQml);
        case Subject::ToolkitFloor:
            // The style has to be set before the first QML that imports the controls is loaded;
            // later calls have no effect. As each subject runs in its own child, this choice does
            // not reach the other measurements.
            QQuickStyle::setStyle(QStringLiteral("Material"));
            return loadFloor(view, kToolkitFloorQml);
        case Subject::App:
            return vantrel::app::loadAppRoot(view, messenger) != nullptr;
    }
    return false;
}

// The child: shows its subject and prints the steady clock at its first frame.
int firstFrameChild(QGuiApplication& app, Subject subject) {
    // Declared before the view, so it is destroyed after it and outlives the app root that was
    // given a reference to it.
    vantrel::channel::DirectMessenger messenger;
    QQuickView view;
    // The floor and the app use the same window size, so the number of pixels drawn does not
    // explain a difference between them.
    view.resize(590, 800);
    // Connected before show(), so the first frame cannot be missed. With the threaded render loop
    // this signal comes from the render thread; naming the app as context brings the lambda to the
    // GUI thread.
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] {
        std::printf("%lld\n", monotonicNanoseconds());
        std::fflush(stdout);
        app.exit(0);
    });
    if (!loadSubject(view, subject, messenger)) return 1;
    view.show();
    return app.exec();
}

void measureFirstFrame(const QString& self, int runs, Subject subject) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("--%1").arg(kFirstFrameChild)};
        if (subject == Subject::Floor) arguments.append(QStringLiteral("--%1").arg(kFloor));
        if (subject == Subject::ToolkitFloor)
            arguments.append(QStringLiteral("--%1").arg(kToolkitFloor));
        // Read before the child is started, so process creation and the loading of libraries count
        // too. A start at 1000 ms and a frame at 1350 ms on the shared clock give 350 ms.
        const long long start = monotonicNanoseconds();
        child.start(self, arguments);
        // A run that hangs for 30 s, fails to start or returns an error adds no sample. The count
        // printed at the end is therefore that of the good runs, and may be lower than the number
        // asked for.
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            std::fprintf(stderr, "ui_bench: the first-frame run failed\n");
            continue;
        }
        // The clock is the last line: the toolkit may have written before it.
        const long long frame =
            child.readAllStandardOutput().trimmed().split('\n').last().toLongLong();
        ms.push_back(static_cast<double>(frame - start) / 1e6);
    }
    std::printf("first frame of %s (%zu runs): min %.0f ms, median %.0f ms, max %.0f ms\n",
                subject == Subject::Floor          ? "the floor"
                : subject == Subject::ToolkitFloor ? "the toolkit's floor"
                                                   : "the sign-in screen",
                ms.size(), percentile(ms, 0), percentile(ms, 0.5), percentile(ms, 1));
}

QList<LogEntry> logEntries(int count) {
    const QString levels[] = {"信息", "调试", "警告", "错误"};
    const QString messages[] = {"安全通道已建立", "core: accepted tcp:127.0.0.1:51821",
                                "网络延迟升高，正在检查通道状态",
                                "账户状态已刷新，到期日期 2099-12-31",
                                "core: [Info] transport/internet/tcp: listening TCP on 127.0.0.1"};
    // Levels repeat every 4 entries and messages every 5, so a pair comes back after 20. Entry 7
    // gets level 3 and message 2, stamped 7 s after the start.
    QList<LogEntry> entries;
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i)
        entries.append({start.addSecs(i), levels[i % 4], messages[i % 5]});
    return entries;
}

void printFrames(const char* label, const std::vector<double>& frames, int figureUpdates) {
    // Samples are in microseconds, so the limit is 16 ms, just under one frame at 60 Hz. A frame
    // of exactly 16000 is not counted.
    const auto over =
        std::count_if(frames.begin(), frames.end(), [](double us) { return us > 16000; });
    std::printf(
        "%s: %zu frames for %d figure updates; UI thread per frame: median %.2f ms, "
        "p99 %.2f ms, max %.2f ms; frames over 16 ms: %td\n",
        label, frames.size(), figureUpdates, percentile(frames, 0.5) / 1000,
        percentile(frames, 0.99) / 1000, percentile(frames, 1) / 1000, over);
}

// The reference account service on a free port; its address, or empty when it did not start.
QByteArray startAccountService(QProcess& service) {
    // With both channels merged, the address line is found whichever of the two the service writes
    // it to.
    service.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, so the real address must be read back from the
    // service's output.
    service.start(QStringLiteral(VANTREL_ACCOUNT_SERVICE_EXE),
                  {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                   QStringLiteral("--accounts"), QStringLiteral(VANTREL_DEMO_ACCOUNTS)});
    QByteArray serviceUrl;
    waitUntil([&] {
        service.waitForReadyRead(10);
        // Peeking leaves the output in the buffer, so each pass looks again from the start, up to
        // 4096 bytes. The address begins after the 13 characters of "listening on ".
        for (const QByteArray& line : service.peek(4096).split('\n'))
            if (line.startsWith("listening on ")) serviceUrl = line.mid(13).trimmed();
        // Also stops when the process has ended, so a failed start is reported without waiting for
        // the full 15 s.
        return !serviceUrl.isEmpty() || service.state() == QProcess::NotRunning;
    });
    if (serviceUrl.isEmpty())
        std::fprintf(stderr, "ui_bench: the reference account service did not start\n");
    return serviceUrl;
}

// The app signed in to the reference service, with the stand-in engine and web sites, its
// view told whether it is shown as the host's window tells it.
struct SignedInApp {
    QProcess service;
    vantrel::tools::ScriptedEngine engine;
    vantrel::tools::LocalWebStub web;
    // Not owned here. It stays null until start() has signed in, so connect() and the callers that
    // use it need a successful start() first.
    ClientController* shell = nullptr;

    // The order matters: the service must listen before its address can go into the endpoints, and
    // the endpoints must be complete before the app root is loaded with them. A false return means
    // that the caller should give up; a message on stderr covers the service and sign-in failures.
    bool start(QQuickView& view) {
        const QByteArray serviceUrl = startAccountService(service);
        if (serviceUrl.isEmpty()) return false;
        auto endpoints = vantrel::app::ServiceEndpoints::fromBuildAndEnvironment();
        endpoints.accountServiceUrl = QString::fromUtf8(serviceUrl);
        endpoints.geolocationUrl = web.url("/v1/ip/geo.json");
        endpoints.latencyUrl = web.url("/");
        endpoints.healthCheckUrls = {web.url("/generate_204")};

        view.resize(590, 800);
        auto* root = vantrel::app::loadAppRoot(view, engine.messenger(), endpoints);
        if (!root) return false;
        view.show();
        std::printf("scene graph: %s\n", qPrintable(view.sceneGraphBackend()));

        auto* login = root->loginState();
        login->setAccount(QStringLiteral("demo"));
        login->setPassword(QStringLiteral("demo-password-change-me"));
        login->login();
        // The controller appears once sign-in has succeeded, so a non-null pointer is the sign of
        // success. A refused or stuck sign-in shows up as the 15 s timeout.
        if (!waitUntil([&] { return root->controller() != nullptr; })) {
            std::fprintf(stderr, "ui_bench: sign-in failed (run under with_private_keyring.sh)\n");
            return false;
        }
        shell = root->controller();
        // By name, so that the bench also measures a client that cannot be told.
        QObject::connect(&view, &QWindow::visibleChanged, shell, [this](bool shown) {
            // The view was shown before this connection was made, so the first call comes with the
            // first hide.
            QMetaObject::invokeMethod(shell, "setViewShown", Q_ARG(bool, shown));
        });
        // Lets the work that follows sign-in finish, so that it is not measured later. The result
        // is ignored on purpose of carrying on: after 15 s the run continues anyway.
        waitUntil(
            [&] { return !shell->connection()->busy() && !shell->figures()->locationLoading(); });
        return true;
    }
    bool connect() {
        // A toggle, so this must be called while disconnected; otherwise it would take the
        // connection down and the wait below would time out.
        shell->connection()->toggleVpn();
        if (waitUntil(
                [&] { return shell->connection()->connected() && !shell->connection()->busy(); }))
            return true;
        std::fprintf(stderr, "ui_bench: did not connect\n");
        return false;
    }
    ~SignedInApp() {
        // Runs before the members are destroyed. The service gets up to 5 s to end by itself;
        // after that, QProcess's own destructor kills it.
        service.terminate();
        service.waitForFinished(5000);
    }
};

void printIdle(const char* state, const vantrel::bench::IdleCost& cost) {
    // One record of seven fields split by "|", which measureIdleStates() parses again. State names
    // contain commas and so must not contain the separator. A change in the number or order of
    // fields has to be made on both sides.
    std::printf("idle|%s|%.1f|%.0f|%.0f|%.1f|%.1f\n", state, cost.cpuMsPerMinute,
                cost.mainSwitchesPerMinute, cost.allSwitchesPerMinute, cost.unique.megabytes,
                cost.unique.anonymousMegabytes);
    std::fflush(stdout);
}

// Lets what a change started finish (a frame, a fade, answers under way) before measuring.
void settle() {
    // The condition never holds, so this lasts the full 3 s with events being handled.
    waitUntil([] { return false; }, 3000);
}

// A child: the floor's window, shown and hidden, one line each.
int idleFloorChild(std::chrono::milliseconds each) {
    using vantrel::bench::measureIdle;
    QQuickView view;
    view.resize(590, 800);
    if (!loadFloor(view, kFloorQml)) return 1;
    view.show();
    settle();
    printIdle("floor, shown", measureIdle(each));
    view.hide();
    settle();
    printIdle("floor, hidden", measureIdle(each));
    return 0;
}

// A child: the signed-in app through the idle states, one line each.
int idleChild(std::chrono::milliseconds each) {
    using vantrel::bench::measureIdle;
    SignedInApp app;  // outlives the view, whose app root calls its engine to the end
    QQuickView view;
    if (!app.start(view)) return 1;
    settle();
    printIdle("signed in, shown, disconnected", measureIdle(each));
    view.hide();
    settle();
    printIdle("hidden, disconnected", measureIdle(each));
    // Connects while the window is hidden, so the two hidden states differ in the connection
    // alone; the last step then changes just the visibility.
    if (!app.connect()) return 1;
    settle();
    printIdle("hidden, connected", measureIdle(each));
    view.show();
    settle();
    printIdle("shown, connected, idle", measureIdle(each));
    return 0;
}

void measureIdleStates(const QString& self, int seconds) {
    std::printf(
        "idle states, %d s each (per minute; context switches of the main thread, of all "
        "threads in brackets):\n",
        seconds);
    std::printf(
        "| state | CPU ms/min | switches/min, main (all) | USS MB (anonymous) |\n"
        "|---|---|---|---|\n");
    // The floor and the app each get a fresh process, so neither one's heap or threads show up in
    // the other's figures.
    for (const bool floor : {true, false}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("--%1").arg(kIdleChild),
                              QStringLiteral("--idle-seconds"), QString::number(seconds)};
        if (floor) arguments.append(QStringLiteral("--%1").arg(kFloor));
        child.start(self, arguments);
        // A generous limit: at 30 s per state it is 360 s, while the app's four states take 120 s
        // plus 3 s of settling before each, and the start-up.
        if (!child.waitForFinished(10 * seconds * 1000 + 60000) || child.exitCode() != 0)
            std::fprintf(stderr, "ui_bench: the idle run did not end cleanly\n");
        // Read even after a failed run, so the states finished before the failure still reach the
        // table.
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split('|');
            // Skips lines that are not records, such as the scene graph line that start() prints
            // and the empty piece after the last newline.
            if (fields.size() != 7 || fields[0] != "idle") continue;
            std::printf("| %s | %s | %s (%s) | %s (%s) |\n", fields[1].constData(),
                        fields[2].constData(), fields[3].constData(), fields[4].constData(),
                        fields[5].constData(), fields[6].constData());
        }
    }
    std::fflush(stdout);
}

int measureUpdates(int minutes) {
    SignedInApp app;
    TimedView view;
    if (!app.start(view)) return 1;
    ClientController* shell = app.shell;
    app.engine.downlinkStep = 1587 * 1024;
    app.engine.uplinkStep = 312 * 1024;
    // A rate above zero shows that figures are really flowing; without it, the minutes below would
    // measure a still page.
    if (!app.connect() || !waitUntil([&] { return shell->figures()->downloadRate() > 0; }))
        return 1;
    shell->log()->model()->append(logEntries(vantrel::app::LogModel::kMaxEntries));
    int figureUpdates = 0;
    QObject::connect(shell->figures(), &vantrel::app::ConnectionFigures::downlinkTotalChanged,
                     [&] { ++figureUpdates; });
    const vantrel::bench::UniqueSet afterSignIn = vantrel::bench::readUniqueSet();
    std::printf(
        "log entries: %lld; after sign-in: resident %.1f MB, USS %.1f MB (anonymous %.1f)\n",
        static_cast<long long>(shell->log()->model()->entries().size()), residentMegabytes(),
        afterSignIn.megabytes, afterSignIn.anonymousMegabytes);

    // The first minute's frames in detail, then memory once a minute.
    view.startRecording();
    // Reset together with the recording, so frames and updates cover the same minute and can be
    // compared.
    figureUpdates = 0;
    waitUntil([] { return false; }, 60000);
    printFrames("first minute", view.frameMicroseconds(), figureUpdates);
    // Starts at 1 because the first minute is already done. With 10 minutes it runs nine times and
    // prints "minute 2" to "minute 10"; with 1 it does not run.
    for (int minute = 1; minute < minutes; ++minute) {
        view.startRecording();
        figureUpdates = 0;
        waitUntil([] { return false; }, 60000);
        const auto& frames = view.frameMicroseconds();
        const vantrel::bench::UniqueSet unique = vantrel::bench::readUniqueSet();
        std::printf(
            "minute %d: resident %.1f MB, USS %.1f MB (anonymous %.1f), max frame %.2f ms over "
            "%zu frames (%d updates)\n",
            minute + 1, residentMegabytes(), unique.megabytes, unique.anonymousMegabytes,
            percentile(frames, 1) / 1000, frames.size(), figureUpdates);
        // Shows each minute's line as it comes when the output goes to a pipe or a file, which
        // would otherwise be buffered.
        std::fflush(stdout);
    }
    const vantrel::bench::UniqueSet atTheEnd = vantrel::bench::readUniqueSet();
    std::printf("after %d minutes of updates: resident %.1f MB, USS %.1f MB (anonymous %.1f)\n",
                minutes, residentMegabytes(), atTheEnd.megabytes, atTheEnd.anonymousMegabytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin when it is
    // constructed. A value already set is kept, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // As the program does, before its first window.
    vantrel::app::chooseSceneGraphBackend();
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption minutes("minutes", "Minutes of 1 s updates (10; 0: none).", "N", "10");
    const QCommandLineOption runs("runs", "First-frame runs (5).", "N", "5");
    const QCommandLineOption idleSeconds("idle-seconds", "Seconds per idle state (30; 0: none).",
                                         "S", "30");
    const QCommandLineOption child(kFirstFrameChild, "Internal: one first-frame run.");
    const QCommandLineOption idle(kIdleChild, "Internal: one run through the idle states.");
    const QCommandLineOption floor(kFloor, "Internal: the floor's window instead of the app.");
    const QCommandLineOption toolkitFloor(kToolkitFloor,
                                          "Internal: a form of the toolkit's controls instead.");
    parser.addOptions({minutes, runs, idleSeconds, child, idle, floor, toolkitFloor});
    parser.process(app);
    const int seconds = parser.value(idleSeconds).toInt();
    // The child modes return before the parent's report begins, so a child's stdout does not carry
    // the parent's headings.
    if (parser.isSet(child)) {
        const Subject subject = parser.isSet(floor)          ? Subject::Floor
                                : parser.isSet(toolkitFloor) ? Subject::ToolkitFloor
                                                             : Subject::App;
        return firstFrameChild(app, subject);
    }
    if (parser.isSet(idle)) {
        // At least one second, as the results are divided by the time that passed.
        const std::chrono::seconds each(std::max(1, seconds));
        return parser.isSet(floor) ? idleFloorChild(each) : idleChild(each);
    }

    std::printf("scene graph backend chosen: %s\n",
                vantrel::app::prefersSoftwareSceneGraph(vantrel::app::currentGraphicsEnvironment())
                    ? "software"
                    : "default");
    for (const Subject subject : {Subject::Floor, Subject::ToolkitFloor, Subject::App})
        measureFirstFrame(QCoreApplication::applicationFilePath(), parser.value(runs).toInt(),
                          subject);
    // Puts the first-frame results out before the long idle runs start.
    std::fflush(stdout);
    if (seconds > 0) measureIdleStates(QCoreApplication::applicationFilePath(), seconds);
    // Text that is not a number also converts to 0 and so ends the run here. The updates are
    // measured in this process itself, not in a child.
    if (parser.value(minutes).toInt() <= 0) return 0;
    return measureUpdates(parser.value(minutes).toInt());
}
