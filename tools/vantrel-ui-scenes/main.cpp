// Renders one screen of the app in a chosen state to PNG, driving the real sign-in screen and
// client controller through their public interfaces. The account service is the one the
// environment names (the reference service in scripts/screenshot.sh); the tunnel engine and the
// public sites are stand-ins.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QThread>
#include <QTranslator>
#include <cstdio>
#include <functional>

#include "app/client/client_controller.h"
#include "app/ui/app_language.h"
#include "app/ui/app_main.h"
#include "app/ui/app_root.h"
#include "app/ui/theme_mode_notifier.h"
#include "local_web_stub.h"
#include "scripted_engine.h"

namespace {

using vantrel::app::ClientController;
using vantrel::app::LogEntry;

// Polls the condition between short bursts of event processing, so the timers, signals and engine
// replies it depends on can run on this same thread. The condition is checked before the deadline,
// so one that already holds returns true at once. False means only that time ran out; the caller
// decides whether that ends the run.
bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Returns as soon as nothing is pending, so the short sleep after it keeps an idle wait
        // from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets animations and transitions finish before the picture is taken.
void settle(int ms = 700) {
    // The condition never holds, so events are processed for the whole time and the false result
    // carries no meaning.
    waitUntil([] { return false; }, ms);
}

// Rows depend on the index alone, so the same count gives the same picture each time. Levels
// repeat every 3 rows and messages every 5, so a pairing comes back after 15. Row 4, for example,
// is 4 * 37 = 148 seconds after the start, at 09:02:28, with level 1 and message 4.
QList<LogEntry> mixedEntries(int count) {
    const QString levels[] = {"信息", "调试", "警告"};
    const QString messages[] = {"安全通道已建立", "core: accepted tcp:127.0.0.1:51821",
                                "网络延迟升高，正在检查通道状态",
                                "账户状态已刷新，到期日期 2099-12-31",
                                "core: [Info] transport/internet/tcp: listening TCP on 127.0.0.1"};
    QList<LogEntry> entries;
    const QDateTime start = QDateTime(QDate(2026, 7, 27), QTime(9, 0, 0));
    for (int i = 0; i < count; ++i)
        entries.append({start.addSecs(i * 37), levels[i % 3], messages[i % 5]});
    return entries;
}

// What a core prints while a tunnel runs: timestamps, components, routes and addresses, many
// lines longer than the log table's message column.
QString coreOutput() {
    // Thirteen lines; the log scenes wait for at least 12 rows, so shortening this text can make
    // them time out. The last line holds colour escapes, a tab and a right-to-left override, which
    // puts control characters through the same path as ordinary output.
    return QStringLiteral(
        "Xray 1.8.24 (Vantrel stand-in core) native (C++20)\n"
        "2026/12/15 10:42:07.512334 [Info] infra/conf/serial: Reading config: "
        "&{Name:/home/user/.local/share/Vantrel/config.json Format:json}\n"
        "2026/12/15 10:42:07.531907 [Warning] core: Xray 1.8.24 started\n"
        "2026/12/15 10:42:08.104552 from 127.0.0.1:51873 accepted tcp:203.0.113.7:443 "
        "[wg-tcp-in -> proxy]\n"
        "2026/12/15 10:42:08.377010 [Info] [2734115093] proxy/vless/outbound: tunneling request "
        "to tcp:203.0.113.7:443 via tcp:203.0.113.7:443\n"
        "2026/12/15 10:42:09.012876 [Info] [2734115093] app/dispatcher: taking detour [proxy] "
        "for [tcp:203.0.113.7:443]\n"
        "2026/12/15 10:42:09.215400 [Debug] transport/internet/tcp: dialing TCP to "
        "tcp:203.0.113.7:443\n"
        "2026/12/15 10:42:10.884213 [Debug] app/dns: domain www.example.com will use DNS in "
        "order: [UDP:1.1.1.1:53 UDP:8.8.8.8:53]\n"
        "2026/12/15 10:42:11.004871 [Info] app/dns: UDP:1.1.1.1:53 got answer: "
        "www.example.com. TypeA -> [93.184.215.14] 23.412ms\n"
        "2026/12/15 10:42:12.441035 [Info] proxy/dokodemo: failed to dial tcp:203.0.113.7:443 "
        "for connection from 127.0.0.1:51874\n"
        "2026/12/15 10:42:13.500112 [Warning] [1938475610] app/proxyman/outbound: failed to "
        "process outbound traffic > proxy/vless/outbound: failed to find an available "
        "destination > common/retry: [dial tcp 203.0.113.7:443: i/o timeout] > common/retry: "
        "all retry attempts failed\n"
        "2026/12/15 10:42:14.018220 from 127.0.0.1:51880 accepted tcp:203.0.113.7:443 "
        "[wg-tcp-in -> proxy]\n"
        "2026/12/15 10:42:14.200031 \x1b[33m[Info]\x1b[0m app/log: coloured\tline from a "
        "plug-in, \u202Eexe.txt\n");
}

// The last lines of a core that stopped at start.
QString refusedCoreOutput() {
    // Three lines, of which only the last gives the reason, as one long chain of causes.
    return QStringLiteral(
        "Xray 1.8.24 (Vantrel stand-in core) native (C++20)\n"
        "2026/12/15 10:45:01.200417 [Info] infra/conf/serial: Reading config: "
        "&{Name:/home/user/.local/share/Vantrel/config.json Format:json}\n"
        "Failed to start: main: failed to load config files: "
        "[/home/user/.local/share/Vantrel/config.json] > infra/conf: failed to build inbound "
        "config with tag wg-tcp-in > app/proxyman/inbound: failed to listen TCP on "
        "127.0.0.1:51821 > listen tcp 127.0.0.1:51821: bind: address already in use\n");
}

// The first visible item of that name in the view.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    // Searches depth first, an item before its children. An invisible item ends the search of its
    // whole branch, so controls on a hidden page are not found. Null in gives null out, which lets
    // callers pass a result on unchecked.
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// Opens a popup or tooltip (an object, not an item) declared in the item or its parents.
bool openPopup(QQuickItem* item, const char* popupName) {
    // Popups are not among childItems, so this climbs the QObject parents and searches below each
    // one; the nearest owner that has the name wins. A null item skips the loop and gives false.
    // True means that open could be invoked, not that the popup is already drawn.
    for (QObject* object = item; object; object = object->parent()) {
        if (QObject* popup = object->findChild<QObject*>(popupName))
            return QMetaObject::invokeMethod(popup, "open");
    }
    return false;
}

// Gives the item the focus as the Tab key does, after a key press that puts the app in
// keyboard mode (focus rings shown).
bool focusByKeyboard(QQuickView& view, const char* itemName) {
    // False covers both an item that is missing or hidden and one that did not take the focus.
    QQuickItem* item = findItem(view.contentItem(), itemName);
    if (!item) return false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    // sendEvent delivers before it returns, so the key press has been handled by the time the
    // focus moves.
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &release);
    // Also focuses the focus scopes around the item; without them it would hold focus only inside
    // its own scope.
    item->forceActiveFocus(Qt::TabFocusReason);
    return item->hasActiveFocus();
}

}  // namespace

// Runs in a fixed order: engine and endpoints, window, sign-in, tunnel state, page, picture. Each
// step waits for the one before, because the app works asynchronously. Scenes such as home-stopped
// have no branch of their own: they show what sign-in leaves. The exit code is 0 only once the
// image is saved.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sceneOption(
        "scene",
        "login-empty, login-error, home-stopped, home-busy, home-connected, home-long, "
        "home-expired, home-reconnecting, notice-long, log-empty, log-23, log-57, log-core, "
        "log-filter-open, "
        "log-tooltip, log-detail, log-keyboard, log-export-failed, home-keyboard, "
        "security-stopped, security-connected",
        "name");
    const QCommandLineOption darkOption("dark", "Dark theme.");
    const QCommandLineOption minimumOption("minimum", "The window at its minimum size.");
    const QCommandLineOption sizeOption(
        "size", "The window's size in logical pixels, as a small screen gives it.", "WxH");
    const QCommandLineOption outOption("out", "PNG file to write.", "file");
    const QCommandLineOption englishOption("english", "The texts in English.");
    const QCommandLineOption catalogueOption(
        "catalogue", "A compiled catalogue (.qm) whose texts go before the English ones.", "file");
    parser.addOptions({sceneOption, darkOption, minimumOption, sizeOption, outOption, englishOption,
                       catalogueOption});
    parser.process(app);
    const QString scene = parser.value(sceneOption);

    // Declared before the view and so destroyed after it, since the app loaded there is given the
    // engine's messenger and the web server's addresses.
    vantrel::tools::ScriptedEngine engine;
    vantrel::tools::LocalWebStub web;
    auto endpoints = vantrel::app::ServiceEndpoints::fromBuildAndEnvironment();
    // These three go to the loopback server, so place, latency and health checks do not depend on
    // the network. The other endpoints stay as the build and environment set them.
    endpoints.geolocationUrl = web.url("/v1/ip/geo.json");
    endpoints.latencyUrl = web.url("/");
    endpoints.healthCheckUrls = {web.url("/generate_204")};

    // Set before sign-in, because the server reads the city at the moment a geolocation request
    // arrives.
    if (scene == "home-long")
        web.city = QStringLiteral("Llanfairpwllgwyngyll-gogerychwyrndrobwll Business District");

    QQuickView view;
    // A value such as 1024x600 splits into two parts. Without the option the empty value splits
    // into one part, which leads to the default size. The minimum option wins over an explicit
    // size.
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    if (parser.isSet(minimumOption))
        view.resize(vantrel::app::kMinimumWindowWidth, vantrel::app::kMinimumWindowHeight);
    else if (size.size() == 2)
        view.resize(size[0].toInt(), size[1].toInt());
    else
        view.resize(590, 800);
    auto* root = vantrel::app::loadAppRoot(view, engine.messenger(), endpoints);
    if (!root) return 1;
    vantrel::app::ThemeModeNotifier::instance().setDark(parser.isSet(darkOption));
    if (parser.isSet(englishOption) || parser.isSet(catalogueOption))
        vantrel::app::AppLanguage::instance().use(vantrel::app::Language::English);
    // Lives until main returns, because installTranslator does not take ownership.
    QTranslator catalogue;
    if (parser.isSet(catalogueOption)) {
        if (!catalogue.load(parser.value(catalogueOption))) {
            std::fprintf(stderr, "ui-scenes: cannot load %s\n",
                         qPrintable(parser.value(catalogueOption)));
            return 1;
        }
        // Qt asks the translator installed last first, so installing this after the switch to
        // English puts its texts ahead. A text it lacks falls through to those installed earlier.
        QCoreApplication::installTranslator(&catalogue);
    }
    view.show();

    // Returns the exit code, so a failing step can report and leave main in one statement.
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "ui-scenes: %s: %s\n", qPrintable(scene), what);
        return 1;
    };
    auto* login = root->loginState();
    // The fields are filled in only after the restore, so that one finishing late does not change
    // them. The result of the wait is ignored: if the signal never comes, or came before this
    // connection, the run goes on after 3 seconds.
    bool restored = false;
    QObject::connect(login, &vantrel::app::LoginScreenState::restoreFinished,
                     [&] { restored = true; });
    waitUntil([&] { return restored; }, 3000);

    if (scene == "login-error") {
        // Connected before login is called, so an immediate answer is not missed. Only the arrival
        // of an answer is checked, not that it was a refusal.
        bool finished = false;
        QObject::connect(login, &vantrel::app::LoginScreenState::loginFinished,
                         [&] { finished = true; });
        login->setAccount("demo");
        login->setPassword("not-the-password");
        login->login();
        if (!waitUntil([&] { return finished; })) return fail("no sign-in answer");
    } else if (scene != "login-empty") {
        // Accounts of the scenes' account file (scripts/screenshot.sh).
        login->setAccount(scene == "home-long"      ? "long-name"
                          : scene == "home-expired" ? "expired-demo"
                                                    : "demo");
        login->setPassword("demo-password-change-me");
        login->login();
        // The controller's appearance is the sign of success. A refused sign-in is not detected as
        // such; it shows as this wait running out.
        if (!waitUntil([&] { return root->controller() != nullptr; }))
            return fail("sign-in failed (is the reference account service running?)");
        ClientController* shell = root->controller();
        // Start-up work must end first, so that the toggles below act on an idle connection and
        // the later waits see only changes the scene caused.
        if (!waitUntil([&] {
                return !shell->connection()->busy() && !shell->figures()->locationLoading();
            }))
            return fail("start-up did not settle");
        // Scenes that need a running tunnel first. The log-empty, log-23 and log-57 scenes are
        // left out because they fill the log model directly or leave it empty.
        const bool connect =
            scene == "home-connected" || scene == "security-connected" || scene == "home-long" ||
            scene.startsWith("log-core") || scene == "log-filter-open" || scene == "log-tooltip" ||
            scene == "log-detail" || scene == "log-keyboard" || scene == "log-export-failed" ||
            scene == "home-keyboard" || scene == "home-reconnecting";
        if (connect) {
            // Set before the toggle, so the first statistics replies already grow; the wait below
            // needs a download rate above 0. Each statistics request adds 1587 * 1024 = 1,625,088
            // bytes down and 319,488 up, so the rate shown also depends on how often the
            // controller asks.
            engine.downlinkStep = 1536 * 1024 + 51 * 1024;
            engine.uplinkStep = 312 * 1024;
            shell->connection()->toggleVpn();
            // Being connected is not enough for the picture, as the figures arrive separately. A
            // latency of 0 counts as measured; a negative one does not.
            if (!waitUntil([&] {
                    return shell->connection()->connected() &&
                           shell->figures()->downloadRate() > 0 &&
                           shell->figures()->latencyMs() >= 0 &&
                           shell->figures()->hasOutletLocation();
                })) {
                // Prints all four conditions and the log, so a timeout shows which part was
                // missing.
                std::fprintf(stderr, "connected %d rate %.1f latency %d location %d: %s\n",
                             shell->connection()->connected(), shell->figures()->downloadRate(),
                             shell->figures()->latencyMs(), shell->figures()->hasOutletLocation(),
                             qPrintable(shell->connection()->statusText()));
                for (const auto& entry : shell->log()->model()->entries())
                    std::fprintf(stderr, "  %s %s\n", qPrintable(entry.level),
                                 qPrintable(entry.message));
                return fail("did not reach the connected state with figures");
            }
        } else if (scene == "home-busy") {
            // Must be set before the toggle, since the engine reads it when the connect call
            // arrives. That call is never answered, so the busy state lasts until the picture is
            // taken.
            engine.holdConnect = true;
            shell->connection()->toggleVpn();
            if (!waitUntil([&] { return shell->connection()->busy(); })) return fail("not busy");
        } else if (scene == "notice-long") {
            // The engine answers the connect with false and offers this text at the next log
            // request, in place of a running tunnel.
            engine.refuseConnectWithLog = refusedCoreOutput();
            shell->connection()->toggleVpn();
            if (!waitUntil([&] { return !shell->notice().isEmpty(); }))
                return fail("no notice after a refused connect");
            // Gives the message bar time to become visible, because findItem skips hidden items.
            settle(300);
            if (!openPopup(findItem(view.contentItem(), "messageBar"), "messageBarToolTip"))
                return fail("no notice tooltip");
        }
        if (scene == "home-reconnecting") {
            // The core ended; the redial that would bring it back waits for ever.
            engine.holdConnect = true;
            // Comes after the hold: otherwise the engine would accept the redial, and the
            // reconnecting state could pass before the wait saw it. The first connect above was
            // made with the hold still off.
            engine.reportTunnelDown();
            if (!waitUntil([&] { return shell->connection()->reconnecting(); }))
                return fail("not reconnecting");
            settle(300);
        }
        // The start and stop button after a keyboard user's Space: still its focus ring.
        if (scene == "home-keyboard" && !focusByKeyboard(view, "vpnButton"))
            return fail("no start and stop button");
        if (scene == "home-expired") {
            // The figures an expired account brings (negative days), set on the page itself:
            // the reference account service of this tree reports 0 days for it.
            QObject* figures = view.rootObject()->findChild<QObject*>("homeFigures");
            // setProperty returns false for a property the object does not declare, so a renamed
            // one fails the scene instead of giving a wrong picture.
            if (!figures || !figures->setProperty("daysRemaining", -2175))
                return fail("no home page figures");
        }
        if (scene.startsWith("security")) shell->setSelectedPage(ClientController::Page::Security);
        if (scene.startsWith("log")) {
            // Drops the lines that sign-in and connecting left, so only the scene's own rows show
            // and the row count below starts from zero. This is all that log-empty needs.
            shell->log()->clear();
            if (scene == "log-23") shell->log()->model()->append(mixedEntries(23));
            if (scene == "log-57") shell->log()->model()->append(mixedEntries(57));
            if (scene == "log-core" || scene == "log-filter-open" || scene == "log-tooltip" ||
                scene == "log-detail" || scene == "log-keyboard" || scene == "log-export-failed") {
                // Through the controller's own poll of the engine's output.
                engine.pendingLog = coreOutput();
                // The engine hands its text over at the controller's next log request, so the rows
                // appear some time after the assignment.
                if (!waitUntil([&] { return shell->log()->model()->count() >= 12; }))
                    return fail("the core's lines did not reach the log");
            }
            shell->setSelectedPage(ClientController::Page::Log);
            if (scene == "log-23") shell->log()->page()->setPageIndex(2);
            if (scene == "log-57") shell->log()->page()->setPageIndex(5);
            // The rows and buttons looked up below must exist and be visible first, which takes a
            // few turns of the event loop after the page change.
            settle(300);
            if (scene == "log-filter-open" &&
                !openPopup(findItem(view.contentItem(), "logFilter"), "logFilterPopup"))
                return fail("no filter drop-down");
            if (scene == "log-tooltip" &&
                !openPopup(findItem(view.contentItem(), "logMessageText"), "logMessageToolTip"))
                return fail("no log row tooltip");
            if (scene == "log-detail") {
                // As a click on the newest row does.
                QQuickItem* message = findItem(view.contentItem(), "logMessageText");
                // Relies on the message text sitting exactly two items below its row; another
                // layer in the row's layout would make this pick the wrong item. A missing text
                // gives a null row and the failure below.
                QQuickItem* row = message ? message->parentItem()->parentItem() : nullptr;
                if (!row || !QMetaObject::invokeMethod(row, "opened"))
                    return fail("no log row to open");
            }
            // The third row reached by keyboard: its focus ring.
            if (scene == "log-keyboard" && !focusByKeyboard(view, "logRow_2"))
                return fail("no third log row");
            if (scene == "log-export-failed") {
                // Shows the box without attempting an export. The reason is translated here in the
                // export code's context, so it follows the chosen language, and the box opens only
                // if the reason could be set.
                QQuickItem* button = findItem(view.contentItem(), "exportLogsButton");
                QObject* box = button ? button->findChild<QObject*>("exportFailureBox") : nullptr;
                if (!box ||
                    !box->setProperty(
                        "reason", QCoreApplication::translate("LogFileExport", "没有写入权限")) ||
                    !QMetaObject::invokeMethod(box, "open"))
                    return fail("no export failure box");
            }
        }
    }
    // The last changes, such as an opened popup or a moved focus, get time to finish drawing. For
    // login-empty this is the only wait after the restore.
    settle(1000);
    const QImage image = view.grabWindow();
    // The image format follows the file name's suffix. The out option is not checked earlier, so a
    // run without it fails here.
    if (image.isNull() || !image.save(parser.value(outOption))) return fail("could not save");
    return 0;
}
