/*
 * Carries messages between the app and the engine so that the app's callbacks run through the
 * lifeline's posts. Outgoing calls go straight to the engine's messenger, and only their replies
 * are posted back; incoming messages are posted first and matched to a handler afterwards. The
 * destructor cuts the lifeline, which the pending reply callbacks share instead of holding the
 * messenger itself.
 */
#include "app_messenger.h"

namespace vantrel::host {

AppMessenger::AppMessenger(channel::BinaryMessenger& engine)
    : engine_(engine), lifeline_(std::make_shared<app::ServiceLifeline>(&context_)) {}

AppMessenger::~AppMessenger() {
    lifeline_->cut();
}

void AppMessenger::Send(const std::string& channel, channel::Bytes message, ReplyCallback onReply) {
    engine_.Send(channel, std::move(message),
                 [lifeline = lifeline_, onReply = std::move(onReply)](channel::Bytes reply) {
                     lifeline->post([onReply, reply = std::move(reply)]() mutable {
                         onReply(std::move(reply));
                     });
                 });
}

void AppMessenger::SetMessageHandler(const std::string& channel, MessageHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) {
        handlers_[channel] = std::move(handler);
    } else {
        handlers_.erase(channel);
    }
}

void AppMessenger::Deliver(const std::string& channel, channel::Bytes message,
                           ReplyCallback onReply) {
    lifeline_->post(
        [this, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
            // Copied out under the lock and called after it is released, so a handler may call
            // SetMessageHandler without deadlocking on the mutex.
            MessageHandler handler;
            {
                std::lock_guard lock(mutex_);
                if (auto found = handlers_.find(channel); found != handlers_.end())
                    handler = found->second;
            }
            if (!handler) return onReply({});
            handler(std::move(message), std::move(onReply));
        });
}

}  // namespace vantrel::host
