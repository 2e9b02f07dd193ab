/*
 * Builds the security page's texts as plain values, all derived from the connected flag alone.
 * Nothing is cached or signalled, so the caller has to ask again after the connection or the
 * language changes. Both functions look their texts up in the translation context "SecurityRows";
 * renaming it would detach existing translations.
 */
#include "app/ui/security_rows.h"

#include <QCoreApplication>

namespace vantrel::app {

QList<SecurityRow> securityRows(bool connected) {
    // Shared by the first three rows; the device row has its own pair of words. With connected =
    // false those three show "待启用", the fourth shows "未连接", and all four are inactive.
    const QString enabled = connected ? QCoreApplication::translate("SecurityRows", "已启用")
                                      : QCoreApplication::translate("SecurityRows", "待启用");
    // The values are matched to SecurityRow's fields by position. Swapping two QString fields in
    // the struct would still compile and put texts in the wrong place. Each alternative has its
    // own translate() call because lupdate collects only literal arguments.
    return {
        {"lock", "#F57C00", QCoreApplication::translate("SecurityRows", "连接加密"),
         connected
             ? QCoreApplication::translate("SecurityRows",
                                           "采用 VLESS + REALITY 安全协议，保障所有数据传输安全。")
             : QCoreApplication::translate(
                   "SecurityRows", "连接后采用 VLESS + REALITY 安全协议，保障所有数据传输安全。"),
         enabled, connected},
        {"public", "#3D8BFD", QCoreApplication::translate("SecurityRows", "DNS 保护"),
         connected
             ? QCoreApplication::translate("SecurityRows",
                                           "安全 DNS 路由已启用，防止 DNS 劫持，保护您的隐私安全。")
             : QCoreApplication::translate(
                   "SecurityRows", "连接后启用安全 DNS 路由，防止 DNS 劫持，保护您的隐私安全。"),
         enabled, connected},
        {"shield", "#12B53A", QCoreApplication::translate("SecurityRows", "流量保护"),
         connected ? QCoreApplication::translate("SecurityRows",
                                                 "所有流量经过安全通道传输，防止数据泄露与监听。")
                   : QCoreApplication::translate(
                         "SecurityRows", "连接后所有流量经过安全通道传输，防止数据泄露与监听。"),
         enabled, connected},
        {"computer", "#8E5CF7", QCoreApplication::translate("SecurityRows", "设备状态"),
         connected
             ? QCoreApplication::translate("SecurityRows", "未检测到风险，您的设备当前状态良好。")
             : QCoreApplication::translate("SecurityRows",
                                           "服务未启动，连接后将进行通道状态检查。"),
         connected ? QCoreApplication::translate("SecurityRows", "正常")
                   : QCoreApplication::translate("SecurityRows", "未连接"),
         connected},
    };
}

SecurityStatement securityStatement(bool connected) {
    // Filled by position as well: first line, second line, active flag.
    return {connected
                ? QCoreApplication::translate("SecurityRows", "您的连接由 Vantrel 安全服务保护。")
                : QCoreApplication::translate("SecurityRows",
                                              "连接后，您的连接由 Vantrel 安全服务保护。"),
            QCoreApplication::translate(
                "SecurityRows", "我们采用多重安全机制，持续为您提供稳定可靠的安全连接体验。"),
            connected};
}

}  // namespace vantrel::app
