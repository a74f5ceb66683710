#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zandrel::test {

// A reference rendering read from a PAM file (P7), expanded to RGBA with 16 bits
// per channel: 8-bit samples are scaled by 257, grey is copied to R, G and B, and a
// missing alpha channel reads as opaque.
struct Rgba16Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The reference's own sample depth: 255 or 65535.
    std::uint32_t maxval = 255;
    std::vector<std::uint16_t> rgba;
};

Rgba16Image ReadPam(const std::string& path);

}  // namespace zandrel::test
