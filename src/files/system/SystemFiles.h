#pragma once

// The system's own file calls, the few that the file layer is built on: one definition for
// POSIX (PosixFiles.cpp), one for Windows (WindowsFiles.cpp), chosen by the build. Paths are
// UTF-16 here; each call turns them into the system's form (bytes on POSIX, the wide form with
// the long-path prefix where needed on Windows). Everything else (messages, the replacement's
// steps, temporary names, reading a file head first) is written once in FileAccess.cpp and
// FileMapping.cpp.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zandrel::os {

// An error as the system numbers it: errno, or a Windows error code.
using Error = int;

// The error of creating a file whose name is taken.
extern const Error kAlreadyExists;
// The character that ends a folder's part of a path.
extern const char16_t kFolderSeparator;

// A file the system has open; closed when it goes out of scope.
class File {
public:
    File() = default;
    explicit File(std::intptr_t handle) : handle_(handle) {}
    File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            other.handle_ = kNone;
        }
        return *this;
    }
    ~File() { Close(); }

    bool Valid() const { return handle_ != kNone; }
    std::intptr_t Handle() const { return handle_; }
    // False when the system reports an error on closing (what was written may be lost).
    bool Close();

private:
    // Neither systems' files have this handle (-1, INVALID_HANDLE_VALUE).
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
};

// The system's text for an error, untrimmed.
std::string ErrorText(Error error);

// Opens a file to read it and tells its size in bytes (0 for what is not a plain file: a pipe,
// a device). A folder is refused with the system's error for it.
Error OpenToRead(const std::u16string& path, File& file, std::uint64_t& size);
// Reads up to count bytes at the file's position; 0 at its end or on an error.
std::size_t ReadSome(const File& file, std::uint8_t* into, std::size_t count);

// The first size bytes of an open file mapped into memory, read only as they are looked at;
// null when the system cannot map it. The mapping outlives the file's handle.
const std::uint8_t* MapToRead(const File& file, std::size_t size);
void Unmap(const std::uint8_t* bytes, std::size_t size);
// Lets go of the pages of a mapping that lie wholly in [bytes, bytes + size): they leave the
// process's memory and are read again from the file when looked at.
void ReleaseMapped(const std::uint8_t* bytes, std::size_t size);
// Keeps a mapping made by MapToRead from ending the process when the file is shortened under it
// (POSIX, where reading a page past the file's new end raises SIGBUS): such a page reads as
// zeros instead, and MappingCutShort tells it. False when no more mappings can be watched; the
// mapping is then not to be read. Windows does not let a mapped file be shortened.
bool WatchMapping(const std::uint8_t* bytes, std::size_t size);
// Whether a page of the watched mapping that begins at bytes was read past the file's end.
bool MappingCutShort(const std::uint8_t* bytes);
// Before the mapping is unmapped.
void UnwatchMapping(const std::uint8_t* bytes);

// What a new file takes over from the file it replaces: on POSIX the owner, group and
// permission bits; on Windows the attributes that show (archive, hidden, system, not indexed).
struct Heritage {
    bool exists = false;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t bits = 0;
};

// The name that a replacement renames its new file to: on POSIX the file a symbolic link leads
// to, so that the link stays a link; on Windows the full path.
std::u16string ReplacementTarget(const std::u16string& path);
// 0 when target is missing or may be replaced, filling heritage; otherwise the error that
// refuses it: a folder, a read-only file (also for a POSIX root, to whom the system would grant
// writing), a file this process may not open for writing.
Error CheckReplaceable(const std::u16string& target, Heritage& heritage);

// Opens a new file without a name in the folder, for writing and reading (Linux O_TMPFILE): one
// that a killed process leaves nowhere. Not valid where the system or file system has no such
// files.
File CreateUnnamedIn(const std::u16string& folder, const Heritage& heritage);
// Creates a new file of that name for writing, failing with kAlreadyExists when it is taken.
// On POSIX it takes the heritage at once, before any data is in it; on Windows it is hidden
// until Reveal.
Error CreateNew(const std::u16string& path, const Heritage& heritage, File& file);
// Writes up to count bytes; 0 on an error.
std::size_t WriteSome(const File& file, const std::uint8_t* from, std::size_t count);
// The same at an offset from the file's start, the file's position left alone.
std::size_t WriteSomeAt(const File& file, std::uint64_t offset, const std::uint8_t* from,
                        std::size_t count);
// Reads up to count bytes at an offset from the start of a file open for reading; 0 at its end
// or on an error.
std::size_t ReadSomeAt(const File& file, std::uint64_t offset, std::uint8_t* into,
                       std::size_t count);
// Puts what was written on disk.
bool Flush(const File& file);
// The complete file shows as the destination will (Windows: the heritage's attributes).
bool Reveal(const File& file, const Heritage& heritage);
// Gives an open unnamed file the name path, which must be free.
Error LinkOpenFile(const File& file, const std::u16string& path);
// Renames from to to, replacing a file named to.
Error Rename(const std::u16string& from, const std::u16string& to);
void Remove(const std::u16string& path);

}  // namespace zandrel::os
