#pragma once

#include <string>
#include <vector>

#include "Codec.h"

namespace zandrel::test {

// Absolute path of a committed fixture named "<set>/<file>": a container's set ("png", "bmp",
// ...) lives in tests/formats/<set>/fixtures, the "convert" set in tests/convert/fixtures.
std::string FixturePath(const std::string& name);

// Every fixture file, named as FixturePath takes them ("png/rgb8.png"), sorted.
std::vector<std::string> AllFixtures();

// The whole content of a file; fails the calling test when it cannot be read.
Bytes ReadFileBytes(const std::string& path);

// A fixture's name as a GoogleTest case name ("bmp/rle8-delta.bmp" -> "bmp_rle8_delta_bmp").
std::string CaseName(std::string fixture);

}  // namespace zandrel::test
