#pragma once

#include <string>

#include "Codec.h"

namespace zandrel::test {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& Path() const { return path_; }
    // The path of an entry, with the system's own separator.
    std::string operator/(const std::string& name) const { return path_ + kSeparator + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
#ifdef _WIN32
    static constexpr char kSeparator = '\\';
#else
    static constexpr char kSeparator = '/';
#endif
    std::string path_;
};

// Names of the entries of a folder, sorted.
std::vector<std::string> EntriesOf(const std::string& folder);

void WriteFileBytes(const std::string& path, ByteView bytes);

}  // namespace zandrel::test
