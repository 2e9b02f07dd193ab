// The one error type of the client services. Callers choose the user message by searching the
// text, so the texts are a contract: transport failures carry one of the two kind names below,
// and no other text contains either of them.
#pragma once

#include <QString>
#include <stdexcept>

namespace vantrel::app {

class ServiceError : public std::runtime_error {
  public:
    enum class Kind {
        Http,      // the service answered with a status that does not count as success
        State,     // the call cannot be made in the current state (no token)
        Socket,    // no connection: refused, reset, no route, name not resolved
        Timeout,   // the transport gave up waiting
        Decode,    // the answer could not be read
        Channel,   // the VPN channel reported a failure
        Rejected,  // the service no longer knows the sign-in (status 401 on a signed-in call)
    };

    // Names carried by transport failures; see the header comment.
    static constexpr const char* kSocketKindName = "SocketException";
    static constexpr const char* kTimeoutKindName = "TimeoutException";

    ServiceError(Kind kind, const QString& text);

    Kind kind() const { return kind_; }
    // Whether `error` says the service no longer knows the sign-in.
    static bool isRejection(const std::exception& error);
    const QString& text() const { return text_; }

  private:
    Kind kind_;
    QString text_;
};

}  // namespace vantrel::app
