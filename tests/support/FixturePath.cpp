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

}  // namespace zandrel::test
