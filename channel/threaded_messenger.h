// A messenger whose handlers run on one worker thread of its own, one call at a time in
// arrival order. Send never waits for the handler: the reply reaches the caller's callback on
// the worker thread, and the caller moves it to its own thread if it needs to.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "messenger.h"

namespace vantrel::channel {

class ThreadedMessenger : public BinaryMessenger {
  public:
    ThreadedMessenger();
    // Finishes the call in progress; calls still queued are answered with the empty
    // (not-implemented) reply without reaching their handler.
    ~ThreadedMessenger() override;

    ThreadedMessenger(const ThreadedMessenger&) = delete;
    ThreadedMessenger& operator=(const ThreadedMessenger&) = delete;

    void Send(const std::string& channel, Bytes message, ReplyCallback on_reply) override;
    void SetMessageHandler(const std::string& channel, MessageHandler handler) override;

    // Runs other work on the same thread, in order with the calls (for example a tray action
    // that must not overlap a channel call).
    void Post(std::function<void()> task);

    bool OnWorkerThread() const { return std::this_thread::get_id() == worker_.get_id(); }

  private:
    struct Task {
        std::function<void()> run;
        std::function<void()> cancel;  // answers a call that will never run
    };

    void Enqueue(Task task);
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::map<std::string, MessageHandler> handlers_;
    bool stopping_ = false;
    std::thread worker_;  // last: starts once everything above exists
};

}  // namespace vantrel::channel
