#include "threaded_messenger.h"

#include <atomic>
#include <system_error>

namespace vantrel::channel {
namespace {

// Hands one reply to the caller: the first answer wins, whichever thread gives it, and an
// exception from the caller's callback stays here.
class PendingReply {
  public:
    explicit PendingReply(BinaryMessenger::ReplyCallback callback)
        : callback_(std::move(callback)) {}

    void Answer(Bytes reply) {
        if (answered_.exchange(true)) return;
        try {
            callback_(std::move(reply));
        } catch (...) {
        }
    }

  private:
    std::atomic<bool> answered_{false};
    BinaryMessenger::ReplyCallback callback_;
};

}  // namespace

std::thread ThreadedMessenger::StartThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

ThreadedMessenger::ThreadedMessenger(ThreadStarter start_thread) {
    try {
        worker_ = start_thread([this] { Run(); });
    } catch (...) {
        // Out of threads: behave as a messenger that is shutting down, so that every call is
        // answered at once instead of waiting for a worker that will never come.
        stopping_ = true;
    }
}

ThreadedMessenger::~ThreadedMessenger() {
    std::deque<Task> abandoned;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        abandoned.swap(queue_);
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
    for (Task& task : abandoned) {
        if (task.cancel) task.cancel();
    }
}

void ThreadedMessenger::Send(const std::string& channel, Bytes message, ReplyCallback on_reply) {
    if (!on_reply) on_reply = [](Bytes) {};
    auto pending = std::make_shared<PendingReply>(std::move(on_reply));
    Task task;
    task.run = [this, channel, message = std::move(message), pending]() mutable {
        MessageHandler handler;
        {
            std::lock_guard lock(mutex_);
            auto it = handlers_.find(channel);
            if (it != handlers_.end()) handler = it->second;
        }
        if (!handler) {
            pending->Answer({});
            return;
        }
        try {
            handler(std::move(message),
                    [pending](Bytes reply) { pending->Answer(std::move(reply)); });
        } catch (...) {
            pending->Answer({});  // ignored when the handler had answered before it threw
        }
    };
    task.cancel = [pending] { pending->Answer({}); };
    Enqueue(std::move(task));
}

void ThreadedMessenger::SetMessageHandler(const std::string& channel, MessageHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) {
        handlers_[channel] = std::move(handler);
    } else {
        handlers_.erase(channel);
    }
}

bool ThreadedMessenger::Post(std::function<void()> task) {
    return Enqueue(Task{std::move(task), {}});
}

bool ThreadedMessenger::Enqueue(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(task));
            wake_.notify_one();
            return true;
        }
    }
    if (task.cancel) task.cancel();  // no worker, or shutdown has begun
    return false;
}

void ThreadedMessenger::Run() {
    while (true) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, nothing left
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task.run();
        } catch (...) {
            // A posted task threw: the worker must outlive it to serve the calls behind it.
        }
    }
}

}  // namespace vantrel::channel
