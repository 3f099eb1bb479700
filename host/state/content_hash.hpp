#pragma once
// A 64-bit hash of a byte stream, taken in pieces of any length: it tells
// one version of the state file from another whose stamp (identity, size,
// time) changed. Not a defence against a forger: whoever can write the file
// can write anything into it.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velkaro {

class ContentHash {
public:
    void add(std::string_view piece) {
        const char* data = piece.data();
        std::size_t left = piece.size();
        // Bytes left over from the last piece complete a word first, so that
        // the result doesn't depend on where the pieces were cut.
        while (pending_size_ > 0 && pending_size_ < 8 && left > 0) {
            pending_[pending_size_++] = *data++;
            --left;
        }
        if (pending_size_ == 8) {
            mix(load(pending_));
            pending_size_ = 0;
        }
        for (; left >= 8; data += 8, left -= 8) mix(load(data));
        std::memcpy(pending_, data, left);
        pending_size_ += left;
        length_ += piece.size();
    }

    std::uint64_t value() const {
        std::uint64_t h = state_;
        std::uint64_t tail = 0;
        std::memcpy(&tail, pending_, pending_size_);
        h = step(h, tail ^ (length_ << 8));
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }

    static std::uint64_t of(std::string_view bytes) {
        ContentHash hash;
        hash.add(bytes);
        return hash.value();
    }

private:
    static std::uint64_t load(const char* p) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, 8);
        return w;
    }
    static std::uint64_t step(std::uint64_t h, std::uint64_t w) {
        h ^= w * 0x9E3779B97F4A7C15ULL;
        h = (h << 27) | (h >> 37);
        return h * 0xC2B2AE3D27D4EB4FULL + 0x165667B19E3779F9ULL;
    }
    void mix(std::uint64_t w) { state_ = step(state_, w); }

    std::uint64_t state_ = 0x27D4EB2F165667C5ULL;
    std::uint64_t length_ = 0;
    char pending_[8] = {};
    std::size_t pending_size_ = 0;
};

}  // namespace velkaro
