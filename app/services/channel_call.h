// Awaits one method call on a channel and resumes the awaiting coroutine on the service's
// thread, whichever thread delivers the reply, and also when the reply arrives synchronously
// inside InvokeMethod. A reply that arrives after the service has gone is dropped.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <coroutine>
#include <string>

#include "app/services/service_lifeline.h"
#include "channel/method_channel.h"

namespace vantrel::app {

class ChannelCall {
  public:
    ChannelCall(channel::MethodChannel& channel, SharedLifeline lifeline, std::string method,
                channel::Value arguments)
        : channel_(channel),
          lifeline_(std::move(lifeline)),
          method_(std::move(method)),
          arguments_(std::move(arguments)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        // Always queued: resuming inside InvokeMethod would run the rest of the coroutine on
        // the replying thread. The callback holds the lifeline, not the service: when the
        // service is gone the reply is dropped, and the coroutine is never resumed: nothing is
        // left to continue for.
        channel_.InvokeMethod(
            std::move(method_), std::move(arguments_),
            [this, lifeline = lifeline_, awaiting](channel::MethodReply reply) {
                lifeline->post([this, awaiting, reply = std::move(reply)]() mutable {
                    reply_ = std::move(reply);
                    awaiting.resume();
                });
            });
    }

    channel::MethodReply await_resume() { return std::move(reply_); }

  private:
    channel::MethodChannel& channel_;
    SharedLifeline lifeline_;
    std::string method_;
    channel::Value arguments_;
    channel::MethodReply reply_;
};

}  // namespace vantrel::app
