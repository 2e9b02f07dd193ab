// Method-call and reply envelopes carried as channel messages.
//   call:            <text value: method name> <value: arguments>
//   success reply:   0x00 <value>
//   error reply:     0x01 <text value: code> <text or null: message> <value: details>
//   not implemented: an empty message
#pragma once

#include <optional>
#include <string>

#include "codec.h"
#include "value.h"

namespace vantrel::channel {

struct MethodCall {
    std::string method;
    Value arguments;
};

struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    Value result;  // Success only
    std::string error_code;
    std::optional<std::string> error_message;
    Value error_details;

    static MethodReply Success(Value result);
    static MethodReply Error(std::string code, std::optional<std::string> message = std::nullopt,
                             Value details = {});
    static MethodReply NotImplemented() { return {}; }

    friend bool operator==(const MethodReply&, const MethodReply&) = default;
};

Bytes EncodeMethodCall(const MethodCall& call);
std::optional<MethodCall> DecodeMethodCall(std::span<const std::uint8_t> message);

Bytes EncodeReply(const MethodReply& reply);
std::optional<MethodReply> DecodeReply(std::span<const std::uint8_t> message);

}  // namespace vantrel::channel
