// A messenger whose handlers run on one worker thread of its own, one call at a time in
// arrival order. Send never waits for the handler: the reply reaches the caller's callback on
// the worker thread, and the caller moves it to its own thread if it needs to.
//
// Nothing throws out of it: a worker that cannot be created leaves a messenger that answers
// every call at once with the empty (not-implemented) reply, and a handler that throws has its
// call answered the same way while the worker goes on with the next one.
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
    // Starts a thread running `body`; throws std::system_error when none can be created.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
    static std::thread StartThread(std::function<void()> body);

    explicit ThreadedMessenger(ThreadStarter start_thread = StartThread);
    // Finishes the call in progress; calls still queued are answered with the empty
    // (not-implemented) reply without reaching their handler.
    ~ThreadedMessenger() override;

    ThreadedMessenger(const ThreadedMessenger&) = delete;
    ThreadedMessenger& operator=(const ThreadedMessenger&) = delete;

    // False when the worker thread could not be created.
    bool HasWorker() const { return worker_.joinable(); }

    // The reply reaches `on_reply` once. Without a worker it arrives at once, on this thread.
    void Send(const std::string& channel, Bytes message, ReplyCallback on_reply) override;
    void SetMessageHandler(const std::string& channel, MessageHandler handler) override;

    // Runs other work on the same thread, in order with the calls (for example a tray action
    // that must not overlap a channel call). Returns false when the task will never run (no
    // worker, or shutdown has begun); a task that throws is abandoned where it threw.
    bool Post(std::function<void()> task);

    bool OnWorkerThread() const { return std::this_thread::get_id() == worker_.get_id(); }

  private:
    struct Task {
        std::function<void()> run;
        std::function<void()> cancel;  // answers a call that will never run
    };

    bool Enqueue(Task task);
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::map<std::string, MessageHandler> handlers_;
    bool stopping_ = false;
    std::thread worker_;  // started last, once everything above exists
};

}  // namespace vantrel::channel
