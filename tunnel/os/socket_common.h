// Pieces of the socket layer that do not depend on the OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel::tunnel::os::detail {

// Walks a list of byte pieces as one stream: what is left to write, and how far a write got.
class GatherCursor {
  public:
    explicit GatherCursor(std::span<const std::span<const std::uint8_t>> pieces) : pieces_(pieces) {
        SkipEmpty();
    }

    bool Done() const { return index_ == pieces_.size(); }

    // Calls emit(data, size) for up to `limit` non-empty pieces that are still unwritten.
    template <typename Emit>
    std::size_t Collect(std::size_t limit, Emit&& emit) const {
        std::size_t count = 0;
        for (std::size_t i = index_; i < pieces_.size() && count < limit; ++i) {
            const std::size_t skip = i == index_ ? offset_ : 0;
            if (pieces_[i].size() == skip) continue;
            emit(pieces_[i].data() + skip, pieces_[i].size() - skip);
            ++count;
        }
        return count;
    }

    void Advance(std::size_t written) {
        while (written > 0 && !Done()) {
            const std::size_t left = pieces_[index_].size() - offset_;
            if (written < left) {
                offset_ += written;
                return;
            }
            written -= left;
            ++index_;
            offset_ = 0;
        }
        SkipEmpty();
    }

  private:
    void SkipEmpty() {
        while (!Done() && pieces_[index_].size() == offset_) {
            ++index_;
            offset_ = 0;
        }
    }

    std::span<const std::span<const std::uint8_t>> pieces_;
    std::size_t index_ = 0;
    std::size_t offset_ = 0;
};

}  // namespace vantrel::tunnel::os::detail
