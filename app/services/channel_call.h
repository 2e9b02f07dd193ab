// Awaits one method call on a channel and resumes the awaiting coroutine on the thread of a
// context object, whichever thread delivers the reply, and also when the reply arrives
// synchronously inside InvokeMethod.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <coroutine>
#include <string>

#include "channel/method_channel.h"

namespace vantrel::app {

class ChannelCall {
  public:
    ChannelCall(channel::MethodChannel& channel, QObject* context, std::string method,
                channel::Value arguments)
        : channel_(channel),
          context_(context),
          method_(std::move(method)),
          arguments_(std::move(arguments)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        // Always queued: resuming inside InvokeMethod would run the rest of the coroutine on
        // the replying thread. When the context is gone the posted call is dropped, and the
        // coroutine is never resumed: nothing is left to continue for.
        channel_.InvokeMethod(std::move(method_), std::move(arguments_),
                              [this, awaiting](channel::MethodReply reply) {
                                  QMetaObject::invokeMethod(
                                      context_,
                                      [this, awaiting, reply = std::move(reply)]() mutable {
                                          reply_ = std::move(reply);
                                          awaiting.resume();
                                      },
                                      Qt::QueuedConnection);
                              });
    }

    channel::MethodReply await_resume() { return std::move(reply_); }

  private:
    channel::MethodChannel& channel_;
    QObject* context_;
    std::string method_;
    channel::Value arguments_;
    channel::MethodReply reply_;
};

}  // namespace vantrel::app
