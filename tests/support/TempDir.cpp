/*
 * Gives a test a folder of its own for as long as a TempDir lives, with helpers to write files and
 * list entries. The constructor creates the folder and the destructor deletes it, so files in it
 * must not be needed after the object is gone.
 */
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace zandrel::test {

TempDir::TempDir() {
#ifdef _WIN32
    // Windows has no mkdtemp; a random name that is not there yet does the same.
    std::mt19937_64 random{std::random_device{}()};
    std::filesystem::path folder;
    // create_directory returns false when the folder already exists, which leads to another name;
    // other errors throw.
    do {
        folder = std::filesystem::temp_directory_path() /
                 ("zandrel-test-" + std::to_string(random() % 1000000000));
    } while (!std::filesystem::create_directory(folder));
    path_ = folder.make_preferred().string();
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and path_ is
    // copied only afterwards.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    // An exception leaving a destructor ends the program, so the calls take an error code that is
    // then dropped.
    std::error_code ignored;
#ifndef _WIN32
    // Give back write permission that a test took away, so everything can be removed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
#endif
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
    return EntriesOf(path_);
}

std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    // Lists one level only: a subfolder appears by name, without its content.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces an existing file. A failed open makes the write fail too, so the one check at the end
// covers both.
void WriteFileBytes(const std::string& path, ByteView bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace zandrel::test
