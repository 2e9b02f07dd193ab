/*
 * Owns the parts of a signed-in client and wires them together. An expired account or an
 * administrator's disconnect request goes to the connection, a rejected sign-in to the session for
 * renewal, and a lost one to the notices. start() sets the polling and the bootstrap sequence
 * going; the destructor tears down the shared generation before the services.
 */
#include "client_controller.h"

#include <utility>

namespace vantrel::app {

// Members are built in the header's order, so generation_, vpn_ and log_ exist before the parts
// that keep references to them; connection_ uses nearly all of them and must stay last.
ClientController::ClientController(ApiService& api, QString username,
                                   channel::BinaryMessenger& messenger, ServiceEndpoints endpoints,
                                   ClientTimings timings, QObject* parent)
    : QObject(parent),
      username_(std::move(username)),
      timings_(timings),
      notices_(timings.noticeDuration),
      vpn_(messenger, endpoints, timings.services),
      outlet_(endpoints.geolocationUrl, timings.services),
      log_(vpn_, generation_, {timings.logPoll, timings.idleLogPoll}),
      session_(api, generation_, log_, timings.sessionHeartbeat, timings.sessionHeartbeatRetry),
      account_(api, generation_, {timings.statusRefresh, timings.accountHeartbeat}),
      figures_(vpn_, outlet_, generation_, log_, {timings.statsPeriod, timings.latencyPeriod}),
      connection_({api, vpn_, generation_, session_, account_, figures_, log_, notices_},
                  timings_) {
    vpn_.registerMethodCallHandler();
    connect(&notices_, &NoticeQueue::currentChanged, this, &ClientController::noticeChanged);
    connect(&session_, &DeviceSession::disconnectRequested, &connection_,
            &ConnectionController::endForcedByAdministrator);
    connect(&account_, &AccountStatus::expired, &connection_, &ConnectionController::endExpired);
    // A sign-in the service forgot is renewed in the background; the window hears of it only
    // when that fails.
    connect(&account_, &AccountStatus::signInRejected, &session_,
            [this] { session_.renewSignIn(); });
    connect(&session_, &DeviceSession::signInLost, this, &ClientController::showNotice);
}

ClientController::~ClientController() {
    // Comes first, so that work resumed during the disposal finds its ticket stale. The listeners
    // capture connection_, which is destroyed before vpn_, so they are cleared here.
    generation_.tearDown();
    vpn_.statusListener = nullptr;
    vpn_.pathListener = nullptr;
    vpn_.dispose();
    outlet_.dispose();
}

void ClientController::start() {
    log_.add(log_level::kInfo, tr("客户端已登录"));
    // Not awaited: it runs to its first wait, and the steps below start without its result.
    bootstrap();
    account_.startRefresh();
    log_.startPolling();
    connection_.listenToEngine();
}

QCoro::Task<> ClientController::bootstrap() {
    const auto present = generation_.ticket();
    try {
        co_await figures_.loadOutletLocation();
        if (!present || !session_.loadDeviceId()) co_return;
        co_await account_.load();
        if (!present) co_return;
        // Runs after loadDeviceId() because it fetches the configuration with that id. A failed
        // status request does not prevent it, since load() catches its own errors.
        co_await connection_.restore();
    } catch (const std::exception&) {
        // A failed step ends the sequence; the screen stays usable.
    }
}

void ClientController::showNotice(const QString& message) {
    if (!generation_.tornDown()) notices_.show(message);
}

void ClientController::setSelectedPage(Page page) {
    if (page == selectedPage_) return;
    // The log page's view state lives only while that page is shown.
    if (selectedPage_ == Page::Log) log_.page()->reset();
    selectedPage_ = page;
    emit selectedPageChanged();
}

void ClientController::setViewShown(bool shown) {
    log_.setViewShown(shown);
    figures_.setViewShown(shown);
}

}  // namespace vantrel::app
