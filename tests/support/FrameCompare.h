#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frame.h"
#include "Pam.h"

namespace zandrel::test {

// Every pixel of the frame as RGBA with 16 bits per channel (8-bit values scaled by 257,
// palette indices looked up, grey copied to R, G and B, no alpha read as opaque).
std::vector<std::uint16_t> ExpandToRgba16(const Frame& frame);

// Compares a decoded frame with a reference rendering, channel by channel, at the
// reference's own depth. tolerance is in units of that depth. Colour channels of
// pixels that are fully transparent in the reference are not compared.
::testing::AssertionResult FrameMatches(const Frame& frame, const Rgba16Image& reference,
                                        int tolerance = 0);

// For lossy codecs: no sample off by more than peakTolerance and the mean absolute
// difference of all compared samples at most meanTolerance, at the reference's depth.
::testing::AssertionResult FrameResembles(const Frame& frame, const Rgba16Image& reference,
                                          double meanTolerance, int peakTolerance);

// Same as FrameMatches, with the reference read from a PAM fixture (named as
// FixturePath takes).
::testing::AssertionResult FrameMatchesPam(const Frame& frame, const std::string& pamFixture,
                                           int tolerance = 0);

}  // namespace zandrel::test
