/*
 * Translates between fixture names such as "png/rgb8.png" and paths under ZANDREL_TESTS_DIR. Both
 * directions go through SetFolder, which keeps the names that AllFixtures lists in step with the
 * paths that FixturePath builds.
 */
#include "FixturePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zandrel::test {

namespace {

// AllFixtures walks only these sets; FixturePath accepts a set that is not listed here.
const char* const kFixtureSets[] = {"bmp", "gif", "ico", "jpeg", "png", "tiff", "webp", "convert"};

std::filesystem::path SetFolder(const std::string& set) {
    const std::filesystem::path tests(ZANDREL_TESTS_DIR);
    return set == "convert" ? tests / "convert" / "fixtures" : tests / "formats" / set / "fixtures";
}

}  // namespace

std::string FixturePath(const std::string& name) {
    // Only the first slash splits, so "png/a/b.png" gives "png" and "a/b.png". Without a slash the
    // whole name is the set and the rest is empty.
    const std::size_t slash = name.find('/');
    const std::string set = name.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : name.substr(slash + 1);
    return (SetFolder(set) / rest).make_preferred().string();
}

std::vector<std::string> AllFixtures() {
    std::vector<std::string> names;
    for (const char* set : kFixtureSets) {
        const std::filesystem::path folder = SetFolder(set);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                names.push_back(std::string(set) + "/" +
                                entry.path().lexically_relative(folder).string());
    }
    // Directory iteration has no specified order; sorting makes the list repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names that differ only in the replaced characters become equal: "a-b.png" and "a.b.png" both
// give "a_b_png".
std::string CaseName(std::string fixture) {
    for (char& c : fixture)
        if (c == '-' || c == '.' || c == '/') c = '_';
    return fixture;
}

}  // namespace zandrel::test
