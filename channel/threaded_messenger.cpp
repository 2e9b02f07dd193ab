#include "threaded_messenger.h"

namespace vantrel::channel {

ThreadedMessenger::ThreadedMessenger() : worker_([this] { Run(); }) {}

ThreadedMessenger::~ThreadedMessenger() {
    std::deque<Task> abandoned;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        abandoned.swap(queue_);
    }
    wake_.notify_one();
    worker_.join();
    for (Task& task : abandoned) {
        if (task.cancel) task.cancel();
    }
}

void ThreadedMessenger::Send(const std::string& channel, Bytes message, ReplyCallback on_reply) {
    if (!on_reply) on_reply = [](Bytes) {};
    auto shared_reply = std::make_shared<ReplyCallback>(std::move(on_reply));
    Task task;
    task.run = [this, channel, message = std::move(message), shared_reply]() mutable {
        MessageHandler handler;
        {
            std::lock_guard lock(mutex_);
            auto it = handlers_.find(channel);
            if (it != handlers_.end()) handler = it->second;
        }
        if (handler) {
            handler(std::move(message), *shared_reply);
        } else {
            (*shared_reply)({});
        }
    };
    task.cancel = [shared_reply] { (*shared_reply)({}); };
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

void ThreadedMessenger::Post(std::function<void()> task) {
    Enqueue(Task{std::move(task), {}});
}

void ThreadedMessenger::Enqueue(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(task));
            task = {};
        }
    }
    if (task.cancel) task.cancel();  // arrived after shutdown began
    wake_.notify_one();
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
        task.run();
    }
}

}  // namespace vantrel::channel
