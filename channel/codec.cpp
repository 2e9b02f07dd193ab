/*
 * Turns Value trees into tagged bytes and back. Writing appends to the caller's buffer and
 * recurses through lists and maps. Reading goes through a Reader that holds a reference to the
 * caller's span, so each successful read moves the caller's position and several values can be
 * read in a row. A failure at any depth comes back as nullopt through the enclosing calls, and the
 * span may then be left partway through a value.
 */
#include "codec.h"

#include <bit>
#include <cstring>
#include <limits>

namespace vantrel::channel {
namespace {

// Sizes below 254 take one byte; 254 announces a 16-bit size, 255 a 32-bit size.
void WriteSize(Bytes& out, std::size_t size) {
    // 253 is written as the single byte 253, while 300 (0x012C) becomes 254, 0x2C, 0x01. The
    // values 254 and 255 can't stand for themselves in the first byte, so a size of 254 already
    // takes the three-byte form.
    if (size < 254) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else if (size <= 0xFFFF) {
        out.push_back(254);
        out.push_back(static_cast<std::uint8_t>(size));
        out.push_back(static_cast<std::uint8_t>(size >> 8));
    } else {
        out.push_back(255);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(size >> shift));
    }
}

template <typename T>
void WriteLittleEndian(Bytes& out, T value) {
    using U = std::make_unsigned_t<T>;
    // Shifts work on the unsigned form, so negative numbers go out as two's complement: an int32
    // of -2 becomes FE FF FF FF.
    U bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

class Reader {
  public:
    // The span is held by reference and must outlive the Reader; advancing it here advances it for
    // the caller.
    explicit Reader(std::span<const std::uint8_t>& in) : in_(in) {}

    std::optional<std::uint8_t> Byte() {
        if (in_.empty()) return std::nullopt;
        std::uint8_t b = in_.front();
        in_ = in_.subspan(1);
        return b;
    }

    template <typename U>
    std::optional<U> LittleEndian() {
        // The length is checked before anything is read, so a short input fails without consuming
        // a byte.
        if (in_.size() < sizeof(U)) return std::nullopt;
        U value = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i)
            value |= static_cast<U>(in_[i]) << (8 * i);
        in_ = in_.subspan(sizeof(U));
        return value;
    }

    // Reverses WriteSize: 254, 0x2C, 0x01 gives 300. If the wide part is cut short the result is
    // nullopt, but the marker byte has already been consumed.
    std::optional<std::size_t> Size() {
        auto first = Byte();
        if (!first) return std::nullopt;
        if (*first < 254) return *first;
        if (*first == 254) return LittleEndian<std::uint16_t>();
        return LittleEndian<std::uint32_t>();
    }

    // The result is a view into the input, not a copy, so it is valid only as long as the
    // underlying bytes are.
    std::optional<std::span<const std::uint8_t>> Take(std::size_t n) {
        if (in_.size() < n) return std::nullopt;
        auto taken = in_.first(n);
        in_ = in_.subspan(n);
        return taken;
    }

    std::size_t Remaining() const { return in_.size(); }

    std::optional<Value> ReadValue(int depth);

  private:
    std::optional<Value> ReadList(int depth);
    std::optional<Value> ReadMap(int depth);

    std::span<const std::uint8_t>& in_;
};

bool IsValidUtf8(std::span<const std::uint8_t> s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        // The smallest code point that needs this many bytes. It catches overlong forms: C0 80
        // decodes to 0, which is below 0x80.
        std::uint32_t min;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) can't start a character, and neither can 0xF8 or
            // above.
            return false;
        }
        // The remainder counts the lead byte too, so a three-byte character with extra = 2 needs
        // at least 3 bytes left. This keeps s[i + k] in range below.
        if (s.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Besides overlong forms this refuses surrogates and values past the Unicode range: ED A0
        // 80 gives 0xD800, and F4 90 80 80 gives 0x110000.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::optional<Value> Reader::ReadValue(int depth) {
    // The outermost value has depth 0, so a value inside 64 nested containers is still read and
    // one inside 65 is refused.
    if (depth > kMaxDepth) return std::nullopt;
    auto t = Byte();
    if (!t) return std::nullopt;
    switch (*t) {
        case tag::kNull:
            return Value();
        case tag::kTrue:
            return Value(true);
        case tag::kFalse:
            return Value(false);
        case tag::kInt32: {
            auto v = LittleEndian<std::uint32_t>();
            if (!v) return std::nullopt;
            return Value(static_cast<std::int32_t>(*v));
        }
        case tag::kInt64: {
            auto v = LittleEndian<std::uint64_t>();
            if (!v) return std::nullopt;
            return Value(static_cast<std::int64_t>(*v));
        }
        case tag::kDouble: {
            auto v = LittleEndian<std::uint64_t>();
            if (!v) return std::nullopt;
            // Copies the bit pattern rather than converting the number, matching the bit_cast in
            // WriteValue.
            return Value(std::bit_cast<double>(*v));
        }
        case tag::kString: {
            auto size = Size();
            if (!size) return std::nullopt;
            auto bytes = Take(*size);
            if (!bytes || !IsValidUtf8(*bytes)) return std::nullopt;
            return Value(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        }
        case tag::kList:
            return ReadList(depth);
        case tag::kMap:
            return ReadMap(depth);
        default:
            return std::nullopt;
    }
}

std::optional<Value> Reader::ReadList(int depth) {
    auto count = Size();
    // Every element takes at least one byte, so a larger count is forged.
    if (!count || *count > Remaining()) return std::nullopt;
    Value::List list;
    // Safe to reserve only after the check above, which bounds the count by the bytes left, so a
    // tiny message can't ask for a huge allocation.
    list.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        auto element = ReadValue(depth + 1);
        if (!element) return std::nullopt;
        list.push_back(std::move(*element));
    }
    return Value(std::move(list));
}

std::optional<Value> Reader::ReadMap(int depth) {
    auto count = Size();
    // Every entry takes at least two bytes.
    if (!count || *count > Remaining() / 2) return std::nullopt;
    Value::Map map;
    map.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        auto key = ReadValue(depth + 1);
        if (!key) return std::nullopt;
        auto value = ReadValue(depth + 1);
        if (!value) return std::nullopt;
        // Entries keep their wire order, keys may be of any kind, and duplicate keys are kept
        // rather than merged.
        map.push_back(MapEntry{std::move(*key), std::move(*value)});
    }
    return Value(std::move(map));
}

}  // namespace

void WriteValue(Bytes& out, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            out.push_back(tag::kNull);
            break;
        case Value::Kind::Bool:
            // The tag alone carries a bool, so no payload byte follows.
            out.push_back(value.AsBool() ? tag::kTrue : tag::kFalse);
            break;
        case Value::Kind::Int32:
            out.push_back(tag::kInt32);
            WriteLittleEndian(out, value.AsInt32());
            break;
        case Value::Kind::Int64:
            out.push_back(tag::kInt64);
            WriteLittleEndian(out, value.AsInt64());
            break;
        case Value::Kind::Double:
            out.push_back(tag::kDouble);
            WriteLittleEndian(out, std::bit_cast<std::uint64_t>(value.AsDouble()));
            break;
        case Value::Kind::String: {
            const std::string& s = value.AsString();
            out.push_back(tag::kString);
            WriteSize(out, s.size());
            out.insert(out.end(), s.begin(), s.end());
            break;
        }
        case Value::Kind::List:
            out.push_back(tag::kList);
            // The element count goes first, not a byte length, so a reader must decode each
            // element to find the end of the list.
            WriteSize(out, value.AsList().size());
            for (const Value& element : value.AsList())
                WriteValue(out, element);
            break;
        case Value::Kind::Map:
            out.push_back(tag::kMap);
            WriteSize(out, value.AsMap().size());
            for (const MapEntry& entry : value.AsMap()) {
                WriteValue(out, entry.key);
                WriteValue(out, entry.value);
            }
            break;
    }
}

std::optional<Value> ReadValue(std::span<const std::uint8_t>& in) {
    Reader reader(in);
    return reader.ReadValue(0);
}

Bytes EncodeValue(const Value& value) {
    Bytes out;
    WriteValue(out, value);
    return out;
}

std::optional<Value> DecodeValue(std::span<const std::uint8_t> in) {
    auto value = ReadValue(in);
    // The span is this function's own copy, now advanced past the value; bytes still in it mean
    // the input held more than one value.
    if (!value || !in.empty()) return std::nullopt;
    return value;
}

}  // namespace vantrel::channel
