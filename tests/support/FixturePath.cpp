#include "FixturePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace zandrel::test {

std::string FixturePath(const std::string& relative) {
    return std::string(ZANDREL_FIXTURE_DIR) + "/" + relative;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string CaseName(std::string fixture) {
    for (char& c : fixture)
        if (c == '-' || c == '.') c = '_';
    return fixture;
}

}  // namespace zandrel::test
