// Binary encoding of channel values: one tag byte per value, little-endian numbers, and
// length-prefixed texts, lists and maps. Decoding is total: any byte sequence either decodes
// to a value or is rejected, without reading past the end or trusting forged lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "value.h"

namespace vantrel::channel {

using Bytes = std::vector<std::uint8_t>;

namespace tag {
inline constexpr std::uint8_t kNull = 0;
inline constexpr std::uint8_t kTrue = 1;
inline constexpr std::uint8_t kFalse = 2;
inline constexpr std::uint8_t kInt32 = 3;
inline constexpr std::uint8_t kInt64 = 4;
inline constexpr std::uint8_t kDouble = 6;
inline constexpr std::uint8_t kString = 7;
inline constexpr std::uint8_t kList = 12;
inline constexpr std::uint8_t kMap = 13;
}  // namespace tag

// Deeper nesting is refused so that a forged message cannot exhaust the stack.
inline constexpr int kMaxDepth = 64;

void WriteValue(Bytes& out, const Value& value);

// Reads one value from the front of `in` and advances it past the value.
std::optional<Value> ReadValue(std::span<const std::uint8_t>& in);

Bytes EncodeValue(const Value& value);
// The whole input must be exactly one value.
std::optional<Value> DecodeValue(std::span<const std::uint8_t> in);

}  // namespace vantrel::channel
