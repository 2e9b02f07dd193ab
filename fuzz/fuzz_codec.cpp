// Decoding must be total, and whatever decodes must survive a re-encode unchanged.
#include <cstdlib>

#include "channel/codec.h"
#include "channel/envelope.h"

using namespace vantrel::channel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (auto value = DecodeValue(input)) {
        const Bytes once = EncodeValue(*value);
        const auto again = DecodeValue(once);
        if (!again || EncodeValue(*again) != once) std::abort();
    }
    if (auto call = DecodeMethodCall(input)) {
        if (!DecodeMethodCall(EncodeMethodCall(*call))) std::abort();
    }
    if (auto reply = DecodeReply(input)) {
        if (!DecodeReply(EncodeReply(*reply))) std::abort();
    }
    return 0;
}
