#pragma once

#include <string>

#include "Codec.h"

namespace zandrel::test {

// Absolute path of a committed fixture, relative to tests/fixtures.
std::string FixturePath(const std::string& relative);

// The whole content of a file; fails the calling test when it cannot be read.
Bytes ReadFileBytes(const std::string& path);

// A fixture's name as a GoogleTest case name ("rle8-delta" -> "rle8_delta").
std::string CaseName(std::string fixture);

}  // namespace zandrel::test
