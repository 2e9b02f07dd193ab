// Length-prefixed frames cut from a byte stream read in chunks of any size.
#include "tunnel/frame_reassembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel::tunnel {
namespace {

// Builds streams of frames, each a two-byte length, high byte first, and its payload, so 299 bytes
// are announced as 01 2B. Feed plays the part of a socket reader: it asks the reassembler for
// space, copies one read in, commits its size and collects the frames that are complete by then.
// The tests compare those frames with the payloads that went in.
std::vector<std::uint8_t> Stream(const std::vector<std::string>& payloads) {
    std::vector<std::uint8_t> stream;
    for (const std::string& payload : payloads) {
        stream.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
        stream.push_back(static_cast<std::uint8_t>(payload.size() & 0xff));
        stream.insert(stream.end(), payload.begin(), payload.end());
    }
    return stream;
}

// Feeds `stream` in reads of `chunk` bytes and collects every frame delivered.
std::vector<std::string> Feed(FrameReassembler& reassembler,
                              const std::vector<std::uint8_t>& stream, std::size_t chunk) {
    std::vector<std::string> frames;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t size = std::min(chunk, stream.size() - at);
        // A chunk must not exceed the 65536 bytes asked for here, or the copy could run past the
        // space.
        const auto space = reassembler.ReadSpace(65536);
        std::memcpy(space.data(), stream.data() + at, size);
        reassembler.Commit(size);
        reassembler.DeliverFrames([&](std::span<const std::uint8_t> payload) {
            frames.emplace_back(payload.begin(), payload.end());
        });
    }
    return frames;
}

TEST(FrameReassemblerTest, SameFramesWhateverTheReadSizes) {
    std::vector<std::string> payloads;
    for (int i = 0; i < 3000; ++i)
        payloads.push_back(std::string(static_cast<std::size_t>(i % 300), 'a' + i % 26));
    // The largest length two bytes can hold; with its prefix the frame is 65537 bytes, so even the
    // largest read cannot carry it whole.
    payloads.push_back(std::string(65535, 'z'));
    payloads.push_back("tail");
    const auto stream = Stream(payloads);
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{3}, std::size_t{1000}, std::size_t{65536}}) {
        FrameReassembler reassembler;
        EXPECT_EQ(Feed(reassembler, stream, chunk), payloads) << "reads of " << chunk;
        EXPECT_EQ(reassembler.Pending(), 0u);
        // Delivered bytes are reused, not accumulated.
        EXPECT_LE(reassembler.Capacity(), 2u * 65536 + 2);
    }
}

TEST(FrameReassemblerTest, ClearDropsAPartialFrame) {
    FrameReassembler reassembler;
    Feed(reassembler, {0x00, 0x05, 'a', 'b'}, 4);
    EXPECT_EQ(reassembler.Pending(), 4u);
    reassembler.Clear();
    // Without Clear, the old length of 5 would take 00 03 'x' as the rest of its payload.
    EXPECT_EQ(Feed(reassembler, Stream({"xyz"}), 5), std::vector<std::string>{"xyz"});
}

}  // namespace
}  // namespace vantrel::tunnel
