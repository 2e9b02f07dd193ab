// The core's captured output, held as UTF-16 until it is taken.
//
// Output arrives in pipe-sized chunks that may cut a UTF-8 character in two; the incomplete tail
// of one chunk is carried into the next instead of becoming replacement characters. The buffer
// is bounded: an append that leaves more than kLimit units keeps only the last kKeep units,
// never starting in the middle of a surrogate pair.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace vantrel::tunnel {

class CoreLogBuffer {
  public:
    static constexpr std::size_t kLimit = 65536;
    static constexpr std::size_t kKeep = 32768;

    // Adds one chunk of the core's UTF-8 output. Malformed bytes become U+FFFD.
    void Append(std::string_view utf8_chunk);

    // The output has ended: a carried incomplete character becomes U+FFFD.
    void Finish();

    // Everything captured since the previous take, as UTF-8; empties the buffer.
    std::string Take();

    // Units currently held (for tests and diagnostics).
    std::size_t Size() const;

  private:
    void AppendLocked(std::u16string_view text);

    mutable std::mutex mutex_;
    std::u16string buffer_;
    std::string carry_;  // bytes of a character whose end has not arrived yet
};

// UTF-8 to UTF-16. Returns how many bytes at the end of `utf8` form the valid start of an
// unfinished character (0 to 3); those bytes are not converted.
std::size_t Utf8ToUtf16(std::string_view utf8, std::u16string& out);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace vantrel::tunnel
