/*
 * Maps the raw text of a failed sign-in to one of three translated messages by case-sensitive
 * substring search, where the first match wins.
 */
#include "app/ui/login_error_text.h"

#include <QCoreApplication>
#include <array>

#include "app/services/service_error.h"

namespace vantrel::app {

QString friendlyLoginError(const QString& failureText) {
    // Checked before the connection markers, so a text holding both "403" and "Connection refused"
    // is reported as wrong credentials.
    if (failureText.contains(QStringLiteral("401")) || failureText.contains(QStringLiteral("403")))
        return QCoreApplication::translate("LoginErrorText", "用户名或密码错误");
    const std::array<const char*, 4> unreachable = {ServiceError::kSocketKindName,
                                                    "Connection refused", "Network is unreachable",
                                                    ServiceError::kTimeoutKindName};
    for (const char* marker : unreachable) {
        if (failureText.contains(QLatin1String(marker)))
            return QCoreApplication::translate("LoginErrorText", "无法连接服务器，请检查网络");
    }
    // Also reached by failures that did not come from the server, such as credentials that could
    // not be stored.
    return QCoreApplication::translate("LoginErrorText", "登录失败，请稍后重试");
}

}  // namespace vantrel::app
