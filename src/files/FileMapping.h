#pragma once

#include <string>

#include "Bytes.h"

namespace zandrel {

// A whole file seen as bytes without reading it: only the pages looked at are read, so the
// headers of a large picture can be walked at the cost of a few pages. Shortening the file
// while it is mapped does not end the process (see CutShort).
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

    // Whether another program shortened the file while it was mapped, and a page past its new
    // end was read: such pages read as zeros, where the system would end the process.
    bool CutShort() const;
    // Throws EReadError when the file was cut short: what was read of it is not the file.
    void CheckWhole() const;

private:
    ByteView bytes_;
};

}  // namespace zandrel
