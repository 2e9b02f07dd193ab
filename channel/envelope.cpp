/*
 * Builds and parses method calls and replies as sequences of codec values. Each decoder reads the
 * parts in the order its encoder wrote them, as ReadValue advances the local span, and returns
 * nullopt on a wrong type, a missing part or leftover bytes. The first byte of a non-empty reply
 * selects the layout of the rest.
 */
#include "envelope.h"

namespace vantrel::channel {
namespace {
constexpr std::uint8_t kSuccessEnvelope = 0;
constexpr std::uint8_t kErrorEnvelope = 1;
}  // namespace

MethodReply MethodReply::Success(Value result) {
    MethodReply reply;
    reply.kind = Kind::Success;
    reply.result = std::move(result);
    return reply;
}

MethodReply MethodReply::Error(std::string code, std::optional<std::string> message,
                               Value details) {
    MethodReply reply;
    reply.kind = Kind::Error;
    reply.error_code = std::move(code);
    reply.error_message = std::move(message);
    reply.error_details = std::move(details);
    return reply;
}

Bytes EncodeMethodCall(const MethodCall& call) {
    Bytes out;
    WriteValue(out, Value(call.method));
    WriteValue(out, call.arguments);
    return out;
}

std::optional<MethodCall> DecodeMethodCall(std::span<const std::uint8_t> message) {
    auto name = ReadValue(message);
    // The name must be text, but the arguments may be any value, including null.
    if (!name || !name->IsString()) return std::nullopt;
    auto arguments = ReadValue(message);
    if (!arguments || !message.empty()) return std::nullopt;
    return MethodCall{name->AsString(), std::move(*arguments)};
}

Bytes EncodeReply(const MethodReply& reply) {
    Bytes out;
    switch (reply.kind) {
        case MethodReply::Kind::NotImplemented:
            // Writes nothing, because the empty buffer is itself the message.
            break;
        case MethodReply::Kind::Success:
            out.push_back(kSuccessEnvelope);
            WriteValue(out, reply.result);
            break;
        case MethodReply::Kind::Error:
            out.push_back(kErrorEnvelope);
            WriteValue(out, Value(reply.error_code));
            // An absent message travels as null, which keeps it distinct from an empty text after
            // decoding.
            WriteValue(out, reply.error_message ? Value(*reply.error_message) : Value());
            WriteValue(out, reply.error_details);
            break;
    }
    return out;
}

std::optional<MethodReply> DecodeReply(std::span<const std::uint8_t> message) {
    // Must come before front(), which is undefined on an empty span.
    if (message.empty()) return MethodReply::NotImplemented();
    const std::uint8_t envelope = message.front();
    message = message.subspan(1);
    if (envelope == kSuccessEnvelope) {
        auto result = ReadValue(message);
        if (!result || !message.empty()) return std::nullopt;
        return MethodReply::Success(std::move(*result));
    }
    // Unknown envelope bytes are refused before any value is read, so 0x02 fails whatever follows
    // it.
    if (envelope != kErrorEnvelope) return std::nullopt;
    auto code = ReadValue(message);
    if (!code || !code->IsString()) return std::nullopt;
    auto text = ReadValue(message);
    if (!text || !(text->IsString() || text->IsNull())) return std::nullopt;
    auto details = ReadValue(message);
    if (!details || !message.empty()) return std::nullopt;
    std::optional<std::string> error_message;
    // On null the optional stays unset, restoring what EncodeReply was given.
    if (text->IsString()) error_message = text->AsString();
    return MethodReply::Error(code->AsString(), std::move(error_message), std::move(*details));
}

}  // namespace vantrel::channel
