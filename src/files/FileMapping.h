#pragma once

#include <string>

#include "Bytes.h"

namespace zandrel {

// A whole file seen as bytes without reading it: only the pages looked at are read, so the
// headers of a large picture can be walked at the cost of a few pages.
class FileMapping {
public:
    // Empty when the file cannot be opened or mapped (a folder, a pipe, an empty file).
    explicit FileMapping(const std::u16string& path);
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();

    ByteView Bytes() const { return bytes_; }
    // Lets go of the pages that lie wholly within bytes [begin, end), which stay readable (read
    // again from the file when looked at): a file read once from end to end then holds only
    // the pages under way, not the whole file.
    void Release(std::size_t begin, std::size_t end) const;

private:
    ByteView bytes_;
};

}  // namespace zandrel
