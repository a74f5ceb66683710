// Reading and replacing files, the same on every system over the system's own calls
// (SystemFiles.h): the messages users see, reading a file head first, and the steps that put a
// complete new file in an old one's place.
#include "FileAccess.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "Errors.h"
#include "SystemFiles.h"
#include "Utf16.h"

namespace zandrel {

namespace {

// How often a random temporary name is drawn again when it is taken.
constexpr int kNameAttempts = 100;

std::string FileMessage(const char* what, const std::u16string& path, os::Error error) {
    return std::string(what) + " \"" + ToUtf8(FullPath(path)) + "\". " + SystemErrorText(error);
}

[[noreturn]] void ThrowOpenError(const std::u16string& path, os::Error error) {
    throw EFOpenError(FileMessage("Cannot open file", path, error));
}

[[noreturn]] void ThrowCreateError(const std::u16string& path, os::Error error) {
    throw EFCreateError(FileMessage("Cannot create file", path, error));
}

// The folder part of a path: "." for a bare name, the separator alone for a file at the root.
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t slash = path.rfind(os::kFolderSeparator);
    if (slash == std::u16string::npos) return u".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

// A random name ".~zandrel-<16 hex digits>.tmp" in the folder of target, for a file that
// waits there until it replaces target; hidden on POSIX by its dot.
std::u16string HiddenTemporaryNameBeside(const std::u16string& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".~zandrel-%016llx.tmp",
                  static_cast<unsigned long long>(random()));
    return FolderOf(target) + os::kFolderSeparator + FromUtf8(name);
}

// Fills bytes from `from` on with what the file delivers next; a read error or an end before
// the buffer is full is a read error.
void ReadInto(const os::File& file, Bytes& bytes, std::size_t from) {
    for (std::size_t done = from; done < bytes.size();) {
        const std::size_t got = os::ReadSome(file, bytes.data() + done, bytes.size() - done);
        if (got == 0) throw EReadError();
        done += got;
    }
}

bool WriteAll(const os::File& file, ByteView data) {
    while (!data.empty()) {
        const std::size_t written = os::WriteSome(file, data.data(), data.size());
        if (written == 0) return false;
        data = data.subspan(written);
    }
    return true;
}

// Writes the new content; an existing file is only replaced once its successor is safely on
// disk. The complete file then shows as the destination will.
bool WriteDurably(const os::File& file, ByteView data, const os::Heritage& heritage) {
    return WriteAll(file, data) && (!heritage.exists || os::Flush(file)) &&
           os::Reveal(file, heritage);
}

// Gives the complete unnamed file the name target, replacing a file of that name. Where one
// exists, the file is first linked to a unique hidden name in the same folder and renamed over
// it, since a link cannot replace. Returns 0, or the error of the step that failed, leaving the
// folder as it was.
os::Error NameUnnamedFile(const os::File& file, const std::u16string& target) {
    const os::Error direct = os::LinkOpenFile(file, target);
    if (direct != os::kAlreadyExists) return direct;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::u16string hidden = HiddenTemporaryNameBeside(target);
        const os::Error linked = os::LinkOpenFile(file, hidden);
        if (linked == os::kAlreadyExists) continue;
        if (linked != 0) return linked;
        const os::Error renamed = os::Rename(hidden, target);
        if (renamed != 0) os::Remove(hidden);
        return renamed;
    }
    return os::kAlreadyExists;
}

// Writes through a file without a name, named only once complete, so that a process killed on
// the way leaves nothing. False, leaving nothing, where the system offers no such file or the
// complete one cannot be given its name.
bool ReplaceThroughUnnamedFile(const std::u16string& target, const os::Heritage& heritage,
                               ByteView data) {
    os::File temp = os::CreateUnnamedIn(FolderOf(target), heritage);
    if (!temp.Valid()) return false;
    if (!WriteDurably(temp, data, heritage)) throw EWriteError();
    if (NameUnnamedFile(temp, target) != 0) return false;
    if (!temp.Close()) throw EWriteError();
    return true;
}

// Writes through a new, uniquely named hidden file beside the destination, renamed over it
// when complete.
void ReplaceThroughNamedFile(const std::u16string& path, const std::u16string& target,
                             const os::Heritage& heritage, ByteView data) {
    std::u16string tempPath;
    os::File temp;
    os::Error error = os::kAlreadyExists;
    for (int attempt = 0; attempt < kNameAttempts && error == os::kAlreadyExists; ++attempt) {
        tempPath = HiddenTemporaryNameBeside(target);
        error = os::CreateNew(tempPath, heritage, temp);
    }
    if (error != 0) ThrowCreateError(path, error);
    const bool written = WriteDurably(temp, data, heritage);
    if (!temp.Close() || !written) {
        os::Remove(tempPath);
        throw EWriteError();
    }
    if (const os::Error renamed = os::Rename(tempPath, target)) {
        os::Remove(tempPath);
        ThrowCreateError(path, renamed);
    }
}

}  // namespace

std::string SystemErrorText(int error) {
    std::string text = os::ErrorText(error);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.'))
        text.pop_back();
    return text;
}

Bytes ReadWholeFile(const std::u16string& path, std::size_t headBytes,
                    const std::function<void(ByteView head)>& checkHead) {
    os::File file;
    std::uint64_t size = 0;
    if (const os::Error error = os::OpenToRead(path, file, size)) ThrowOpenError(path, error);
    // The head first, which checkHead sees before room for the rest is taken: a damaged
    // header ends the read before a large allocation.
    Bytes bytes(std::min(std::size_t(size), headBytes));
    ReadInto(file, bytes, 0);
    checkHead(bytes);
    const std::size_t headSize = bytes.size();
    bytes.resize(std::size_t(size));
    ReadInto(file, bytes, headSize);
    return bytes;
}

void WriteFileReplacing(const std::u16string& path, ByteView data) {
    WriteFileReplacing(path, data, PendingFile::UnnamedWhereSupported);
}

void WriteFileReplacing(const std::u16string& path, ByteView data, PendingFile pending) {
    const std::u16string target = os::ReplacementTarget(path);
    os::Heritage heritage;
    if (const os::Error error = os::CheckReplaceable(target, heritage))
        ThrowCreateError(path, error);
    if (pending == PendingFile::UnnamedWhereSupported &&
        ReplaceThroughUnnamedFile(target, heritage, data))
        return;
    ReplaceThroughNamedFile(path, target, heritage, data);
}

}  // namespace zandrel
