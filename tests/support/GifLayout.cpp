/*
 * Finds the end of a GIF's first image by stepping from block to block, with at() turning a read
 * past the end into the truncated-file result.
 */
#include "GifLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace zandrel::test {

std::size_t GifFirstImageEnd(const Bytes& gif) {
    // Bit 7 announces a colour table and the low three bits give its size: 0x81 means 4 entries,
    // 12 bytes.
    auto tableBytes = [](std::uint8_t flags) {
        return flags & 0x80 ? 3 * (std::size_t(2) << (flags & 7)) : 0;
    };
    auto skipSubBlocks = [&](std::size_t at) {
        while (gif.at(at) != 0) at += gif.at(at) + 1;
        return at + 1;
    };
    try {
        // The signature and screen descriptor take 13 bytes, with the flags at offset 10. An
        // extension has two bytes, introducer and label, before its sub-blocks.
        std::size_t at = 13 + tableBytes(gif.at(10));
        while (gif.at(at) == 0x21) at = skipSubBlocks(at + 2);
        EXPECT_EQ(gif.at(at), 0x2c) << "no image descriptor where the first image should start";
        // The image descriptor is 10 bytes with its flags last; the extra 1 skips the LZW minimum
        // code size.
        return skipSubBlocks(at + 10 + tableBytes(gif.at(at + 9)) + 1);
    } catch (const std::out_of_range&) {
        return gif.size();  // a damaged file that ends inside its first image
    }
}

}  // namespace zandrel::test
