/*
 * Turns requests on the VPN method channel into awaitable plain results, and inbound calls from
 * the engine into listener callbacks. Each request goes through call(), which throws for a missing
 * handler or an undecodable reply, so the methods above it only judge success values and platform
 * errors. The connection methods and the status notifications share connectedAt_, which
 * isConnected falls back on when the engine answers with an error. Inbound calls arrive only after
 * registerMethodCallHandler and are moved to the service's thread by the lifeline. The probes at
 * the end leave the channel aside and use the configured endpoints and timeout.
 */
#include "vpn_service.h"

#include <cmath>
#include <limits>
#include <memory>

#include "channel_call.h"
#include "channel_values.h"
#include "network_probes.h"
#include "service_error.h"

namespace vantrel::app {
namespace {

using channel::MethodReply;
using channel::Value;
namespace vpn = channel::vpn;

bool isPlatformError(const MethodReply& reply) {
    return reply.kind == MethodReply::Kind::Error;
}

// An error without a message still says something: its code.
QString platformErrorMessage(const MethodReply& reply) {
    return QString::fromStdString(reply.error_message ? *reply.error_message : reply.error_code);
}

// A missing or null counter reads as 0; a member of another type, or a NaN or infinite double,
// throws. Doubles are cut toward zero and clamped: 1536.9 gives 1536 and 1e30 gives the largest
// qint64.
qint64 counterValue(const Value& reply, const char* key) {
    const Value* member = reply.Find(key);
    if (!member || member->IsNull()) return 0;
    if (member->IsInteger()) return member->AsInteger();
    if (member->IsDouble() && std::isfinite(member->AsDouble())) {
        const double truncated = std::trunc(member->AsDouble());
        // 2^63 is one past the largest qint64, hence >= here, while -2^63 still fits, hence the
        // strict < below. Casting a double outside that range would be undefined behaviour.
        if (truncated >= 0x1p63) return std::numeric_limits<qint64>::max();
        if (truncated < -0x1p63) return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(truncated);
    }
    throw ServiceError(
        ServiceError::Kind::Channel,
        QStringLiteral("VPN channel: \"%1\" of getStats is not a number").arg(QLatin1String(key)));
}

}  // namespace

VpnService::VpnService(channel::BinaryMessenger& messenger, ServiceEndpoints endpoints,
                       ServiceTimings timings)
    : channel_(messenger, kChannelName),
      lifeline_(std::make_shared<ServiceLifeline>(&context_)),
      endpoints_(std::move(endpoints)),
      timings_(timings) {}

VpnService::~VpnService() {
    // First: a reply or an inbound call arriving on another thread from now on is dropped.
    lifeline_->cut();
    channel_.SetMethodCallHandler({});
}

void VpnService::registerMethodCallHandler() {
    // The messenger may still run this handler after it was replaced, on the engine's thread;
    // only the lifeline tells whether the service is still there.
    channel_.SetMethodCallHandler([this, lifeline = lifeline_](const channel::MethodCall& call,
                                                               channel::MethodResponder responder) {
        // State changes happen on the service's thread.
        auto held = std::make_shared<channel::MethodResponder>(std::move(responder));
        // The closure may run after this handler has returned, so it owns a copy of the call.
        // Sharing the responder keeps the closure copyable whatever the responder itself allows.
        lifeline->post([this, call, held] {
            handleMethodCall(call);
            // Sent after the listeners have run, and also for calls that handleMethodCall ignored.
            held->Success();
        });
    });
}

void VpnService::handleMethodCall(const channel::MethodCall& call) {
    if (call.method == vpn::method::kOnPathSilent) {
        if (pathListener) pathListener();
        return;
    }
    if (call.method != vpn::method::kOnStatusChanged || !call.arguments.IsMap()) return;
    const Value* connectedValue = call.arguments.Find(vpn::status_arg::kConnected);
    const Value* errorValue = call.arguments.Find(vpn::status_arg::kError);
    // A missing or non-boolean flag counts as not connected, so such a status also clears the
    // start time.
    const bool connected = connectedValue && connectedValue->IsBool() && connectedValue->AsBool();
    std::optional<QString> error;
    if (errorValue && errorValue->IsString())
        error = QString::fromStdString(errorValue->AsString());

    // A start time already set by connect() or an earlier status is kept: connected at 10:00 and
    // again at 10:05 leaves 10:00.
    if (!connected) {
        connectedAt_.reset();
    } else if (!connectedAt_) {
        connectedAt_ = QDateTime::currentDateTime();
    }
    // Runs last, so a listener that asks the service something finds connectedAt_ already updated.
    if (statusListener) statusListener(connected, error);
}

QCoro::Task<MethodReply> VpnService::call(std::string method, Value arguments) {
    // Taken before method is moved into the request, because the error messages below still need
    // the name.
    const QString name = QString::fromStdString(method);
    MethodReply reply =
        co_await ChannelCall(channel_, lifeline_, std::move(method), std::move(arguments));
    if (reply.kind == MethodReply::Kind::NotImplemented) {
        throw ServiceError(ServiceError::Kind::Channel,
                           QStringLiteral("VPN channel: no handler answered %1").arg(name));
    }
    // An undecodable reply arrives as an ordinary error with a reserved code. It has to be picked
    // out here, or isConnected would treat it as the engine's own error and answer from
    // connectedAt_.
    if (isPlatformError(reply) && reply.error_code == channel::MethodChannel::kMalformedReplyCode) {
        throw ServiceError(
            ServiceError::Kind::Channel,
            QStringLiteral("VPN channel: the reply to %1 could not be decoded").arg(name));
    }
    co_return reply;
}

QCoro::Task<bool> VpnService::connect(QString vlessUrl, QJsonObject wireguard,
                                      std::optional<QJsonObject> routePolicy) {
    Value::Map arguments{{Value(vpn::connect_arg::kVlessUrl), Value(vlessUrl.toStdString())},
                         {Value(vpn::connect_arg::kWireGuard), toChannelValue(wireguard)}};
    // Without a policy the key is left out of the map rather than sent as null.
    if (routePolicy)
        arguments.push_back({Value(vpn::connect_arg::kRoutePolicy), toChannelValue(*routePolicy)});

    const MethodReply reply = co_await call(vpn::method::kConnect, Value(std::move(arguments)));
    if (isPlatformError(reply)) {
        throw ServiceError(ServiceError::Kind::Channel,
                           tr("服务连接失败: %1").arg(platformErrorMessage(reply)));
    }
    // Only a boolean true counts as started; any other success value returns false and leaves
    // connectedAt_ as it was.
    const bool started = reply.result.IsBool() && reply.result.AsBool();
    if (started) connectedAt_ = QDateTime::currentDateTime();
    co_return started;
}

QCoro::Task<bool> VpnService::disconnect() {
    const MethodReply reply = co_await call(vpn::method::kDisconnect);
    if (isPlatformError(reply)) {
        throw ServiceError(ServiceError::Kind::Channel,
                           tr("服务断开失败: %1").arg(platformErrorMessage(reply)));
    }
    connectedAt_.reset();
    // A success reply that carries no boolean counts as done, the opposite default to connect().
    co_return reply.result.IsBool() ? reply.result.AsBool() : true;
}

QCoro::Task<bool> VpnService::isConnected() {
    const MethodReply reply = co_await call(vpn::method::kIsConnected);
    // The engine could not say, so the last known state decides: a start time means connected.
    if (isPlatformError(reply)) co_return connectedAt_.has_value();
    co_return reply.result.IsBool() && reply.result.AsBool();
}

QCoro::Task<QString> VpnService::getLog() {
    const MethodReply reply = co_await call(vpn::method::kGetLog);
    // Errors and non-text replies look the same to the caller as an empty log; only the failures
    // thrown by call() stand out.
    if (isPlatformError(reply) || !reply.result.IsString()) co_return QString();
    co_return QString::fromStdString(reply.result.AsString());
}

QCoro::Task<TrafficCounters> VpnService::getStats() {
    const MethodReply reply = co_await call(vpn::method::kGetStats);
    // Zeros stand for an error or a reply that is not a map, whereas a counter of the wrong type
    // inside a map throws from counterValue.
    if (isPlatformError(reply) || !reply.result.IsMap()) co_return TrafficCounters{};
    co_return TrafficCounters{counterValue(reply.result, vpn::stats_reply::kDownlinkBytes),
                              counterValue(reply.result, vpn::stats_reply::kUplinkBytes)};
}

// The channel handler and the lifeline stay in place; the destructor takes care of those.
void VpnService::dispose() {
    connectedAt_.reset();
    statusListener = nullptr;
}

// Hands on the probe's own task without awaiting it, and needs no answer from the engine.
QCoro::Task<bool> VpnService::isTunnelHealthy() const {
    return probeTunnelHealth(endpoints_.healthCheckUrls, timings_.probeStepTimeout);
}

QCoro::Task<bool> VpnService::isTunnelHealthyNow() const {
    return probeTunnelHealthAtOnce(endpoints_.healthCheckUrls, timings_.probeStepTimeout);
}

QCoro::Task<int> VpnService::getLatencyMs() const {
    return measureLatencyMs(endpoints_.latencyUrl, timings_.probeStepTimeout);
}

}  // namespace vantrel::app
