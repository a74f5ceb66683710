#pragma once

#include <functional>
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

}  // namespace zandrel
