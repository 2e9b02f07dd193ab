// The core's captured output: characters split across chunks, malformed bytes, the size
// bound, and writing and taking at the same time.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tunnel/core_log_buffer.h"

namespace vantrel::tunnel {
namespace {

// Feeds byte chunks into a log with Append and checks the UTF-8 text that Take hands back and
// removes. A character whose bytes have not all arrived is held over until more bytes or Finish
// settle it. Size and the limits count UTF-16 units, so an emoji weighs two although it takes four
// bytes. Malformed input comes out as U+FFFD, spelled here in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(CoreLogBufferTest, CharacterSplitAcrossChunksSurvivesAtEveryCut) {
    const std::string text = "a中b😀c";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        CoreLogBuffer log;
        log.Append(text.substr(0, cut));
        log.Append(text.substr(cut));
        EXPECT_EQ(log.Take(), text) << "cut at " << cut;
    }
    // One byte per chunk.
    CoreLogBuffer log;
    for (char c : text)
        log.Append(std::string(1, c));
    EXPECT_EQ(log.Take(), text);
}

TEST(CoreLogBufferTest, MalformedBytesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // E4 B8 could still have begun a character, so the pair gives one mark. C0 is never valid, nor
    // is A0 after ED or 90 after F4, so there each byte gets its own mark.
    const Case cases[] = {
        {"stray continuation byte", "a\x80z", "a" + kReplacement + "z"},
        {"lead byte cut by ASCII", "\xE4\xB8z", kReplacement + "z"},
        {"overlong form", "\xC0\xAF", kReplacement + kReplacement},
        {"surrogate code point", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80",
         kReplacement + kReplacement + kReplacement + kReplacement},
    };
    for (const Case& c : cases) {
        CoreLogBuffer log;
        log.Append(c.in);
        EXPECT_EQ(log.Take(), c.out) << c.name;
    }
}

TEST(CoreLogBufferTest, UnfinishedCharacterAtTheEndOfOutputIsReplacedOnFinish) {
    CoreLogBuffer log;
    log.Append("ok \xF0\x9F\x98");
    // Three bytes of a four-byte character are in, so Take holds them back; Finish turns them into
    // one mark, and a second Finish finds nothing left.
    EXPECT_EQ(log.Take(), "ok ");
    log.Finish();
    EXPECT_EQ(log.Take(), kReplacement);
    log.Finish();
    EXPECT_EQ(log.Take(), "");
}

TEST(CoreLogBufferTest, TakeEmptiesTheBuffer) {
    CoreLogBuffer log;
    log.Append("line 1\r\nline 2");
    EXPECT_EQ(log.Take(), "line 1\r\nline 2");
    EXPECT_EQ(log.Take(), "");
}

TEST(CoreLogBufferTest, FloodKeepsOnlyTheNewestUnits) {
    CoreLogBuffer log;
    log.Append(std::string(CoreLogBuffer::kLimit, 'x'));
    EXPECT_EQ(log.Size(), CoreLogBuffer::kLimit);  // at the limit nothing is cut
    log.Append("0123456789");
    EXPECT_EQ(log.Size(), CoreLogBuffer::kKeep);
    log.Append("tail");
    const std::string taken = log.Take();
    EXPECT_EQ(taken.size(), CoreLogBuffer::kKeep + 4);
    EXPECT_EQ(taken.substr(taken.size() - 14), "0123456789tail");
}

TEST(CoreLogBufferTest, TrimNeverSplitsASurrogatePair) {
    // Pairs sit at even offsets and one ASCII unit follows, so the plain cut point would fall
    // on the second half of a pair.
    std::string flood;
    for (std::size_t i = 0; i < CoreLogBuffer::kLimit / 2; ++i)
        flood += "😀";
    CoreLogBuffer log;
    log.Append(flood + "!");
    // The pairs and the "!" make kLimit + 1 units, which forces a trim; the orphaned second half
    // goes too, hence one unit less than kKeep.
    EXPECT_EQ(log.Size(), CoreLogBuffer::kKeep - 1);
    const std::string taken = log.Take();
    EXPECT_EQ(taken.find(kReplacement), std::string::npos);
    EXPECT_EQ(taken.substr(0, 4), "😀");
    EXPECT_EQ(taken.back(), '!');
}

TEST(CoreLogBufferTest, ConcurrentAppendAndTakeLoseNothing) {
    CoreLogBuffer log;
    constexpr int kChunks = 2000;
    std::thread writer([&] {
        for (int i = 0; i < kChunks; ++i)
            log.Append("中文\n");
    });
    std::string all;
    // Each chunk is 7 bytes (3 + 3 + 1) but 3 units. Text lost to a trim would keep this loop from
    // ending, so 3 * kChunks units should fit within kLimit.
    while (all.size() < kChunks * 7u)
        all += log.Take();
    writer.join();
    all += log.Take();
    EXPECT_EQ(all.size(), kChunks * 7u);
    EXPECT_EQ(all.find(kReplacement), std::string::npos);
}

}  // namespace
}  // namespace vantrel::tunnel
