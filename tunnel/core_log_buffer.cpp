/*
 * Decodes chunked UTF-8 into bounded UTF-16 text and encodes it back to UTF-8 when taken. Append
 * puts the carried bytes in front of the new chunk, decodes the whole, and keeps the undecoded
 * tail as the next carry. Take leaves the carry alone, so a character split around a take still
 * completes; Finish belongs after the last Append. One mutex guards text and carry, and
 * AppendLocked relies on its caller holding it.
 */
#include "core_log_buffer.h"

#include <cstdint>
#include <utility>

namespace vantrel::tunnel {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the sequence a lead byte starts, or 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    // 0x80 to 0xC1 match no range and give 0: continuation bytes cannot lead, and 0xC0 and 0xC1
    // could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// Whether the second byte is allowed after this lead byte (rules out overlong forms,
// surrogates and code points above U+10FFFF).
bool SecondByteFits(unsigned char lead, unsigned char second) {
    if (!IsContinuation(second)) return false;
    if (lead == 0xE0) return second >= 0xA0;
    // 0xED 0xA0 would begin U+D800, the first surrogate.
    if (lead == 0xED) return second <= 0x9F;
    if (lead == 0xF0) return second >= 0x90;
    if (lead == 0xF4) return second <= 0x8F;
    return true;
}

void PutCodePoint(std::uint32_t cp, std::u16string& out) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, which gives 0xD83D and
        // 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::size_t Utf8ToUtf16(std::string_view utf8, std::u16string& out) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = SequenceLength(lead);
        if (length == 1) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Count the bytes that validly continue this character.
        std::size_t valid = 1;
        while (valid < length && i + valid < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + valid]);
            // Only the second byte's range depends on the lead; later bytes need just the
            // continuation bits.
            const bool fits = valid == 1 ? SecondByteFits(lead, next) : IsContinuation(next);
            if (!fits) break;
            ++valid;
        }
        if (valid == length) {
            // The mask keeps the lead's payload bits. For 0xE2 0x82 0xAC it is 0x0F, and cp goes
            // 0x2, 0x82, 0x20AC.
            std::uint32_t cp = lead & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length; ++k) {
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            }
            PutCodePoint(cp, out);
            i += length;
        } else if (i + valid == utf8.size()) {
            return valid;  // the rest may arrive with the next chunk
        } else {
            out += kReplacement;  // one replacement for the broken prefix
            // The byte that did not fit is not skipped but examined again as a lead, so 0xE2 0x82
            // 0x41 gives U+FFFD and then "A".
            i += valid;
        }
    }
    return 0;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t cp = utf16[i];
        if (IsHighSurrogate(utf16[i]) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            // The low half is used up here; otherwise the next round would take it for an unpaired
            // one.
            ++i;
        } else if (IsHighSurrogate(utf16[i]) || IsLowSurrogate(utf16[i])) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void CoreLogBuffer::Append(std::string_view utf8_chunk) {
    std::lock_guard lock(mutex_);
    std::string joined = std::exchange(carry_, {});
    joined += utf8_chunk;
    std::u16string text;
    text.reserve(joined.size());
    const std::size_t unfinished = Utf8ToUtf16(joined, text);
    // With nothing unfinished, substr starts at the very end, which is allowed and leaves the
    // carry empty.
    carry_ = joined.substr(joined.size() - unfinished);
    AppendLocked(text);
}

void CoreLogBuffer::Finish() {
    std::lock_guard lock(mutex_);
    // Without a carry no replacement is added, so a repeated Finish changes nothing.
    if (carry_.empty()) return;
    carry_.clear();
    AppendLocked(std::u16string(1, kReplacement));
}

std::string CoreLogBuffer::Take() {
    std::u16string taken;
    {
        // Only the swap needs the lock; converting the text afterwards does not hold up an Append.
        std::lock_guard lock(mutex_);
        taken.swap(buffer_);
    }
    return Utf16ToUtf8(taken);
}

std::size_t CoreLogBuffer::Size() const {
    std::lock_guard lock(mutex_);
    return buffer_.size();
}

void CoreLogBuffer::AppendLocked(std::u16string_view text) {
    buffer_ += text;
    if (buffer_.size() <= kLimit) return;
    // Here the size is at least 65537, so cut is at least 32769 and cut - 1 is a valid index.
    // Stepping past a split pair keeps 32767 units instead of 32768.
    std::size_t cut = buffer_.size() - kKeep;
    // Keeping the low half of a pair without its high half would leave a broken character.
    if (IsLowSurrogate(buffer_[cut]) && IsHighSurrogate(buffer_[cut - 1])) ++cut;
    buffer_.erase(0, cut);
}

}  // namespace vantrel::tunnel
