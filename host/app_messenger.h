// The app's end of the VPN channel: calls go to the engine thread, and their replies, like the
// notifications the host sends the app, are handed to the app on the UI thread. Work that
// finishes after the messenger is gone is dropped.
#pragma once

#include <QObject>
#include <map>
#include <mutex>
#include <string>

#include "app/services/service_lifeline.h"
#include "channel/messenger.h"

namespace vantrel::host {

class AppMessenger : public channel::BinaryMessenger {
  public:
    explicit AppMessenger(channel::BinaryMessenger& engine);
    ~AppMessenger() override;
    AppMessenger(const AppMessenger&) = delete;
    AppMessenger& operator=(const AppMessenger&) = delete;

    void Send(const std::string& channel, channel::Bytes message, ReplyCallback onReply) override;
    void SetMessageHandler(const std::string& channel, MessageHandler handler) override;

    // Delivers a message from the host to the app's handler of `channel`, on the UI thread.
    // Without a handler the reply is empty.
    void Deliver(const std::string& channel, channel::Bytes message, ReplyCallback onReply);

  private:
    channel::BinaryMessenger& engine_;
    QObject context_;  // lives on the UI thread
    app::SharedLifeline lifeline_;
    std::mutex mutex_;
    std::map<std::string, MessageHandler> handlers_;
};

}  // namespace vantrel::host
