/*
 * Parses a PAM file in two stages: text header lines up to ENDHDR, then binary samples that Sample
 * widens to 16 bits. Problems are recorded as non-fatal test failures, so ReadPam carries on after
 * them and still returns an image.
 */
#include "Pam.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zandrel::test {

namespace {

std::uint16_t Sample(std::istream& in, std::uint32_t maxval) {
    if (maxval <= 255) return std::uint16_t(in.get() * 257);
    // PAM stores the high byte first. Two separate statements fix the order of the reads, which a
    // single expression would leave open.
    int hi = in.get();
    int lo = in.get();
    return std::uint16_t(hi << 8 | lo);
}

}  // namespace

Rgba16Image ReadPam(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Rgba16Image image;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "P7") << path;
    std::uint32_t depth = 0;
    std::string tupleType;
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH") fields >> image.width;
        if (key == "HEIGHT") fields >> image.height;
        if (key == "DEPTH") fields >> depth;
        if (key == "MAXVAL") fields >> image.maxval;
        if (key == "TUPLTYPE") fields >> tupleType;
    }
    EXPECT_TRUE(depth >= 1 && depth <= 4) << path;
    EXPECT_TRUE(image.maxval == 255 || image.maxval == 65535 || image.maxval == 1) << path;
    const bool bilevel = image.maxval == 1;
    // Bilevel samples also take one byte each. Read as 8-bit values, a 1 arrives as 257, and the
    // grey sample is then stretched to 65535 below.
    const std::uint32_t readMax = bilevel ? 255 : image.maxval;
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i) {
        std::uint16_t s[4] = {0, 0, 0, 65535};
        for (std::uint32_t c = 0; c < depth; ++c) s[c] = Sample(in, readMax);
        if (bilevel) s[0] = s[0] ? 65535 : 0;
        std::uint16_t* out = &image.rgba[i * 4];
        if (depth <= 2) {
            out[0] = out[1] = out[2] = s[0];
            // Depth 2 is grey with alpha, so the second sample is opacity and not green.
            out[3] = depth == 2 ? s[1] : 65535;
        } else {
            out[0] = s[0];
            out[1] = s[1];
            out[2] = s[2];
            out[3] = depth == 4 ? s[3] : 65535;
        }
    }
    // Reading exactly the last byte leaves the stream good; one read beyond it does not.
    EXPECT_TRUE(in.good()) << "truncated reference " << path;
    // Black and white are now 0 and 65535, so the image is presented as an 8-bit reference and
    // compared at that depth.
    if (bilevel) image.maxval = 255;
    return image;
}

}  // namespace zandrel::test
