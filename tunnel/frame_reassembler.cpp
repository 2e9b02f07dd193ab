/*
 * Makes room for reads by reusing delivered space before growing the buffer; either step can
 * invalidate spans handed out earlier.
 */
#include "tunnel/frame_reassembler.h"

#include <cstring>

namespace vantrel::tunnel {

std::span<std::uint8_t> FrameReassembler::ReadSpace(std::size_t size) {
    if (buffer_.size() - end_ < size && begin_ > 0) {
        // The two ranges may overlap, which memcpy does not allow.
        std::memmove(buffer_.data(), buffer_.data() + begin_, Pending());
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() - end_ < size) buffer_.resize(end_ + size);
    return {buffer_.data() + end_, size};
}

void FrameReassembler::Commit(std::size_t count) {
    end_ += count;
}

}  // namespace vantrel::tunnel
