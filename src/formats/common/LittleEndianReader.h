#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Codec.h"
#include "Errors.h"

namespace zandrel {

// Reads little-endian fields from a byte buffer at a moving position. Every read is
// checked against the end of the buffer; reading past it throws EInvalidGraphic, whose reason
// names the container (a string literal) and where the data ran out.
class LittleEndianReader {
public:
    LittleEndianReader(std::string_view container, ByteView bytes, std::size_t position = 0)
        : container_(container), bytes_(bytes), position_(position) {
        if (position > bytes.size())
            throw EInvalidGraphic(std::string(container) + ": offset " + std::to_string(position) +
                                  " lies past the end at " + std::to_string(bytes.size()));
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
        if (count > bytes_.size() - position_) ThrowCutShort(count);
    }

    // Kept out of line, so that the checks of every field stay small.
    [[noreturn, gnu::noinline, gnu::cold]] void ThrowCutShort(std::size_t count) const {
        throw EInvalidGraphic(std::string(container_) + ": cut short, " + std::to_string(count) +
                              " bytes wanted at " + std::to_string(position_) + " of " +
                              std::to_string(bytes_.size()));
    }

    std::string_view container_;
    ByteView bytes_;
    std::size_t position_;
};

}  // namespace zandrel
