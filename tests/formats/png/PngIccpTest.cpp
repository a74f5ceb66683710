#include "png/PngIccp.h"

#include <gtest/gtest.h>

#include <string>

namespace zandrel {
namespace {

// A profile without a description is named "ICC Profile"; the chunk inflates back to it, and a
// chunk damaged in any part yields no profile rather than an error.
TEST(PngIccp, NamesAndInflatesAndRefusesDamage) {
    const Bytes profile(3000, 0x42);  // no ICC structure at all, so no description
    const Bytes chunk = MakeIccpChunk(profile);
    ASSERT_GT(chunk.size(), 13u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data())), "ICC Profile");
    EXPECT_EQ(InflateIccpChunk(chunk), profile);

    Bytes wrongMethod = chunk;
    wrongMethod[12] = 1;
    Bytes cut(chunk.begin(), chunk.end() - 4);  // the zlib checksum missing
    Bytes noName(chunk.begin() + 11, chunk.end());
    for (const Bytes& damaged : {wrongMethod, cut, noName})
        EXPECT_TRUE(InflateIccpChunk(damaged).empty());
}

// A profile that compresses far beyond the usual ratio is inflated in a second pass, to the
// size its header declares.
TEST(PngIccp, InflatesAHighlyCompressedProfileToItsDeclaredSize) {
    Bytes profile(200000, 0);
    profile[1] = 0x03, profile[2] = 0x0D, profile[3] = 0x40;  // 200000, big-endian
    EXPECT_EQ(InflateIccpChunk(MakeIccpChunk(profile)), profile);
    profile[1] = 0x02;  // declares fewer bytes than it holds: damaged
    EXPECT_TRUE(InflateIccpChunk(MakeIccpChunk(profile)).empty());
}

}  // namespace
}  // namespace zandrel
