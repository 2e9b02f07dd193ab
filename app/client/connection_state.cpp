#include "connection_state.h"

namespace vantrel::app {
namespace {

using Phase = ConnectionState::Phase;
using Ending = ConnectionState::Ending;

QString endingText(Ending ending) {
    switch (ending) {
        case Ending::None:
        case Ending::UserStop:
            return QStringLiteral("未启动服务");
        case Ending::CoreEnded:
            return QStringLiteral("服务已断开");
        case Ending::ChannelUnusable:
            return QStringLiteral("通道不可用，已断开");
        case Ending::Expired:
            return QStringLiteral("账号已过期");
        case Ending::Forced:
            return QStringLiteral("已被管理员强制断开");
    }
    return {};
}

}  // namespace

QString statusText(const ConnectionState& state) {
    switch (state.phase) {
        case Phase::Connected:
        case Phase::Stopping:
            return QStringLiteral("已连接");
        case Phase::Recovering:
            return QStringLiteral("正在恢复通道");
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
            return state.recovered ? QStringLiteral("安全通道已恢复")
                                   : QStringLiteral("安全通道已建立");
        case Phase::Recovering:
            return QStringLiteral("检测到通道不可用，正在自动重拨一次");
        case Phase::Stopped:
        case Phase::Connecting:
            break;
    }
    return QStringLiteral("安全通道未建立");
}

QString endingLogText(Ending ending) {
    return ending == Ending::UserStop ? QStringLiteral("安全通道已停止") : endingText(ending);
}

bool endingChangesProtection(Ending ending) {
    return ending != Ending::UserStop && ending != Ending::None;
}

}  // namespace vantrel::app
