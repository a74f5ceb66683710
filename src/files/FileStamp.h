#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zandrel {

// What identifies one state of a file without reading it: which file the name leads to, its
// size and the times of its last change. Replacing the file under the same name, writing into
// it or truncating it gives another stamp.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a path names; nullopt when it cannot be looked at (missing, no right).
std::optional<FileStamp> StampOf(const std::u16string& path);

}  // namespace zandrel
