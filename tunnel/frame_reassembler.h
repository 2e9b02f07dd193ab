// Cuts a TCP byte stream into frames of a 2-byte big-endian length and that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::tunnel {

class FrameReassembler {
  public:
    static constexpr std::size_t kHeaderSize = 2;

    // Room for the next read of up to `size` bytes at the end of what is buffered. Delivered
    // bytes are moved out of the way only when the room behind them runs short.
    std::span<std::uint8_t> ReadSpace(std::size_t size);
    // Marks `count` bytes of the last ReadSpace as received.
    void Commit(std::size_t count);

    // Calls deliver(payload) for every complete frame, in order, keepalives (empty payloads)
    // included, and keeps a trailing partial frame for the next read.
    template <typename Deliver>
    void DeliverFrames(Deliver&& deliver);

    // Forgets everything buffered, as at a new connection.
    void Clear() { begin_ = end_ = 0; }

    std::size_t Pending() const { return end_ - begin_; }
    std::size_t Capacity() const { return buffer_.size(); }

  private:
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;  // first byte not yet delivered
    std::size_t end_ = 0;    // one past the last byte received
};

template <typename Deliver>
void FrameReassembler::DeliverFrames(Deliver&& deliver) {
    while (Pending() >= kHeaderSize) {
        const std::size_t length =
            (std::size_t{buffer_[begin_]} << 8) | std::size_t{buffer_[begin_ + 1]};
        if (Pending() < kHeaderSize + length) break;
        deliver(std::span<const std::uint8_t>(buffer_.data() + begin_ + kHeaderSize, length));
        begin_ += kHeaderSize + length;
    }
    if (begin_ == end_) Clear();
}

}  // namespace vantrel::tunnel
