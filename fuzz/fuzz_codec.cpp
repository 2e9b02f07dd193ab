// Decoding must be total, whatever decodes must survive a re-encode unchanged, and nesting is
// bounded the same way whichever container nests: a value wrapped up to the limit decodes, one
// level more is refused.
#include <algorithm>
#include <cstdlib>

#include "channel/codec.h"
#include "channel/envelope.h"

using namespace vantrel::channel;

namespace {

// The depth of the deepest value inside `value`, which itself is at depth 0.
int Depth(const Value& value) {
    int deepest = 0;
    if (value.IsList()) {
        for (const Value& element : value.AsList())
            deepest = std::max(deepest, 1 + Depth(element));
    } else if (value.IsMap()) {
        for (const MapEntry& entry : value.AsMap())
            deepest = std::max({deepest, 1 + Depth(entry.key), 1 + Depth(entry.value)});
    }
    return deepest;
}

// The encoding of `inner` wrapped in `levels` containers, each a list element, a map key or a
// map value as the input's bytes choose. Built on the bytes, so that checking stays cheap.
Bytes Wrapped(const Bytes& inner, int levels, std::span<const std::uint8_t> choice) {
    Bytes out;
    std::size_t nulls_after = 0;
    for (int i = 0; i < levels; ++i) {
        switch (choice.empty() ? 0 : choice[i % choice.size()] % 3) {
            case 0:
                out.insert(out.end(), {tag::kList, 1});
                break;
            case 1:  // the key; its value, null, follows the inner value
                out.insert(out.end(), {tag::kMap, 1});
                ++nulls_after;
                break;
            default:  // the value of a null key
                out.insert(out.end(), {tag::kMap, 1, tag::kNull});
                break;
        }
    }
    out.insert(out.end(), inner.begin(), inner.end());
    out.insert(out.end(), nulls_after, tag::kNull);
    return out;
}

void CheckNestingLimit(const Value& value, std::span<const std::uint8_t> choice) {
    const int depth = Depth(value);
    if (depth > kMaxDepth) std::abort();
    const Bytes encoded = EncodeValue(value);
    if (!DecodeValue(Wrapped(encoded, kMaxDepth - depth, choice))) std::abort();
    if (DecodeValue(Wrapped(encoded, kMaxDepth - depth + 1, choice))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (auto value = DecodeValue(input)) {
        const Bytes once = EncodeValue(*value);
        const auto again = DecodeValue(once);
        if (!again || EncodeValue(*again) != once) std::abort();
        CheckNestingLimit(*value, input);
    }
    if (auto call = DecodeMethodCall(input)) {
        if (!DecodeMethodCall(EncodeMethodCall(*call))) std::abort();
        CheckNestingLimit(call->arguments, input);
    }
    if (auto reply = DecodeReply(input)) {
        if (!DecodeReply(EncodeReply(*reply))) std::abort();
    }
    return 0;
}
