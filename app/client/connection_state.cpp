/*
 * Turns a ConnectionState into the translated texts for the window and the activity log.
 * statusText and channelText choose by phase first and fall back on endingText or lossText for the
 * reason; the log functions reuse those two, so window and log word a cause alike. Nothing is
 * stored here: a text follows only from its argument and the installed translator, so it has to be
 * asked for again when either changes.
 */
#include "connection_state.h"

#include <QCoreApplication>

namespace vantrel::app {
namespace {

using Phase = ConnectionState::Phase;
using Ending = ConnectionState::Ending;
using Loss = ConnectionState::Loss;

// None shares the UserStop text, so a client that has not connected yet reads the same as one the
// user stopped.
QString endingText(Ending ending) {
    switch (ending) {
        case Ending::None:
        case Ending::UserStop:
            return QCoreApplication::translate("ConnectionState", "未启动服务");
        case Ending::CoreEnded:
            return QCoreApplication::translate("ConnectionState", "服务已断开");
        case Ending::ChannelUnusable:
            return QCoreApplication::translate("ConnectionState", "通道不可用，已断开");
        case Ending::Expired:
            return QCoreApplication::translate("ConnectionState", "账号已过期");
        case Ending::Forced:
            return QCoreApplication::translate("ConnectionState", "已被管理员强制断开");
    }
    // Every enumerator returns above; with no default label, a compiler can warn when a new Ending
    // lacks a text.
    return {};
}

// None borrows the ServerNotAnswering text, so a Reconnecting state without a cause still shows a
// full sentence.
QString lossText(Loss loss) {
    switch (loss) {
        case Loss::None:
        case Loss::ServerNotAnswering:
            return QCoreApplication::translate("ConnectionState", "服务器无响应，正在自动重连");
        case Loss::CoreEnded:
            return QCoreApplication::translate("ConnectionState", "服务意外退出，正在自动重连");
        case Loss::CoreKeepsEnding:
            return QCoreApplication::translate("ConnectionState", "服务多次意外退出，稍后自动重连");
        case Loss::NetworkLost:
            return QCoreApplication::translate("ConnectionState", "网络已断开，网络恢复后自动重连");
        case Loss::WakingUp:
            return QCoreApplication::translate("ConnectionState", "系统已唤醒，正在恢复连接");
    }
    return {};
}

}  // namespace

QString statusText(const ConnectionState& state) {
    switch (state.phase) {
        case Phase::Connected:
        // A stop under way still reads as connected, in step with ConnectionState::connected().
        case Phase::Stopping:
            return QCoreApplication::translate("ConnectionState", "已连接");
        case Phase::Reconnecting:
            return QCoreApplication::translate("ConnectionState", "正在重新连接…");
        case Phase::Stopped:
        case Phase::Connecting:
            break;
    }
    // Until the start succeeds the line keeps saying how the last connection ended.
    return endingText(state.ending);
}

QString channelText(const ConnectionState& state) {
    switch (state.phase) {
        case Phase::Connected:
        case Phase::Stopping:
            return state.recovered
                       ? QCoreApplication::translate("ConnectionState", "安全通道已恢复")
                       : QCoreApplication::translate("ConnectionState", "安全通道已建立");
        case Phase::Reconnecting:
            return lossText(state.loss);
        case Phase::Stopped:
        case Phase::Connecting:
            break;
    }
    return QCoreApplication::translate("ConnectionState", "安全通道未建立");
}

// Only UserStop differs from the status line; Expired, for one, gives "账号已过期" in both.
QString endingLogText(Ending ending) {
    return ending == Ending::UserStop
               ? QCoreApplication::translate("ConnectionState", "安全通道已停止")
               : endingText(ending);
}

bool endingChangesProtection(Ending ending) {
    return ending != Ending::UserStop && ending != Ending::None;
}

QString lossLogText(Loss loss) {
    // NetworkLost, for example, gives "连接中断：网络已断开，网络恢复后自动重连".
    return QCoreApplication::translate("ConnectionState", "连接中断：%1").arg(lossText(loss));
}

QString lossNoticeText() {
    return QCoreApplication::translate("ConnectionState", "连接中断，正在重新连接");
}

}  // namespace vantrel::app
