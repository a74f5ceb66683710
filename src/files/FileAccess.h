#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Bytes.h"

namespace zandrel {

// The path made absolute against the current directory, with "." and ".." resolved
// lexically; the form error messages show.
std::u16string FullPath(std::u16string_view path);

// The system's text for an error number, without trailing blanks, control characters
// and full stops.
std::string SystemErrorText(int error);

// Every byte of a file. Throws EFOpenError when it cannot be opened (a folder included)
// and EReadError when it delivers fewer bytes than its size. The first headBytes of the file
// (all of a shorter one) go to checkHead before the rest is read or room for it is taken;
// what checkHead throws ends the read.
Bytes ReadWholeFile(const std::u16string& path, std::size_t headBytes,
                    const std::function<void(ByteView head)>& checkHead);

inline Bytes ReadWholeFile(const std::u16string& path) {
    return ReadWholeFile(path, 0, [](ByteView) {});
}

// Replaces the file's content with data, or creates it. The data goes to a new file in the
// same folder, which takes the old file's place only once it is complete, so a failure
// leaves an existing file as it was and no temporary file behind. A replaced file keeps its
// permission bits; a read-only one is refused. Throws EFCreateError when the file cannot
// be created or replaced, EWriteError when writing falls short.
void WriteFileReplacing(const std::u16string& path, ByteView data);

// Where the new content waits for its name. On Linux a file without a name, which a killed
// process leaves nowhere, where the file system offers one; otherwise, or when asked, a
// hidden ".~zandrel-*.tmp" file beside the destination (on Windows with the hidden attribute
// until it is complete).
enum class PendingFile { UnnamedWhereSupported, AlwaysNamed };
void WriteFileReplacing(const std::u16string& path, ByteView data, PendingFile pending);

// A file's new content written piece by piece, appended or placed at offsets, into a new file
// in the same folder that takes the old file's place only on Commit, as WriteFileReplacing
// does. Destroyed without Commit, it leaves an existing file as it was and nothing behind.
class ReplacingFile {
public:
    // Throws EFCreateError when the file cannot be created or replaced.
    explicit ReplacingFile(const std::u16string& path);
    ReplacingFile(const std::u16string& path, PendingFile pending);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    // Throw EWriteError when writing falls short.
    void Append(ByteView data);
    void WriteAt(std::uint64_t offset, ByteView data);
    // Puts the complete file in place of the old one. Throws EWriteError, or EFCreateError when
    // it cannot take the old file's place.
    void Commit();

private:
    struct Pending;
    std::unique_ptr<Pending> pending_;
};

}  // namespace zandrel
