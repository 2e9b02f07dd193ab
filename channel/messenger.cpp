/*
 * Runs a channel's handler on the sending thread, or answers with empty bytes when there is none.
 */
#include "messenger.h"

namespace vantrel::channel {

void DirectMessenger::Send(const std::string& channel, Bytes message, ReplyCallback on_reply) {
    MessageHandler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find(channel);
        // Copied so the handler runs after the lock is released; it can then send or replace
        // handlers without deadlocking.
        if (it != handlers_.end()) handler = it->second;
    }
    if (!handler) {
        if (on_reply) on_reply({});
        return;
    }
    handler(
        std::move(message), on_reply ? std::move(on_reply) : [](Bytes) {});
}

void DirectMessenger::SetMessageHandler(const std::string& channel, MessageHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) {
        handlers_[channel] = std::move(handler);
    } else {
        handlers_.erase(channel);
    }
}

}  // namespace vantrel::channel
