/*
 * Turns failures into user-facing messages in two stages: errorText takes the text out of an
 * exception, and friendlyOperationError searches that text for keywords to pick a general message.
 * A refused connect goes its own way and quotes the engine's log.
 */
#include "user_messages.h"

#include <QCoreApplication>

#include "app/client/log_entry.h"
#include "app/services/service_error.h"

namespace vantrel::app {

QString errorText(const std::exception& error) {
    // The cast finds a ServiceError behind the base reference; other exceptions have their what()
    // read as UTF-8.
    if (const auto* serviceError = dynamic_cast<const ServiceError*>(&error))
        return serviceError->text();
    return QString::fromUtf8(error.what());
}

QString friendlyOperationError(const QString& errorText) {
    // Case-sensitive on purpose: the service texts are made for exactly these searches.
    if (errorText.contains(QLatin1String(ServiceError::kSocketKindName)) ||
        errorText.contains(QLatin1String(ServiceError::kTimeoutKindName))) {
        return QCoreApplication::translate("UserMessages", "网络连接失败，请检查网络后重试");
    }
    // Tested after the network kinds, so a timeout whose text also mentions "config" is still
    // reported as a network failure.
    if (errorText.contains(QLatin1String("config")) || errorText.contains(QStringLiteral("配置"))) {
        return QCoreApplication::translate("UserMessages", "获取配置失败，请联系管理员");
    }
    return QCoreApplication::translate("UserMessages", "操作失败，请稍后重试");
}

QString refusedConnectMessage(QStringView engineLog) {
    // The views point into `engineLog`; toString copies the line before it goes into the message.
    // A log of blank lines gives an empty list, and so the message without a detail.
    const QList<QStringView> lastLine = engineLines(engineLog, 1);
    if (lastLine.isEmpty()) return QCoreApplication::translate("UserMessages", "VPN 连接未建立");
    return QCoreApplication::translate("UserMessages", "VPN 连接未建立：%1")
        .arg(lastLine.first().toString());
}

}  // namespace vantrel::app
