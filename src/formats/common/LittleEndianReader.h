#pragma once

#include <cstddef>
#include <cstdint>

#include "Codec.h"
#include "Errors.h"

namespace zandrel {

// Reads little-endian fields from a byte buffer at a moving position. Every read is
// checked against the end of the buffer; reading past it throws EInvalidGraphic.
class LittleEndianReader {
public:
    explicit LittleEndianReader(ByteView bytes, std::size_t position = 0)
        : bytes_(bytes), position_(position) {
        if (position > bytes.size()) throw EInvalidGraphic();
    }

    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return bytes_.size() - position_; }

    std::uint8_t U8() {
        Require(1);
        return bytes_[position_++];
    }

    std::uint16_t U16() {
        Require(2);
        const std::uint8_t* p = bytes_.data() + position_;
        position_ += 2;
        return std::uint16_t(p[0] | p[1] << 8);
    }

    std::uint32_t U32() {
        Require(4);
        const std::uint8_t* p = bytes_.data() + position_;
        position_ += 4;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    }

    std::int32_t I32() { return std::int32_t(U32()); }

    // The next count bytes, consumed.
    ByteView Take(std::size_t count) {
        Require(count);
        ByteView taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }

    void Skip(std::size_t count) {
        Require(count);
        position_ += count;
    }

private:
    void Require(std::size_t count) const {
        if (count > bytes_.size() - position_) throw EInvalidGraphic();
    }

    ByteView bytes_;
    std::size_t position_;
};

}  // namespace zandrel
