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

// Writes data at offset, however many calls it takes.
bool WriteAllAt(const os::File& file, ByteView data, std::uint64_t offset) {
    while (!data.empty()) {
        const std::size_t written = os::WriteSomeAt(file, offset, data.data(), data.size());
        if (written == 0) return false;
        data = data.subspan(written);
        offset += written;
    }
    return true;
}

// Copies the first size bytes of one open file to another: content written through a file
// without a name that could not be given its name.
bool CopyContent(const os::File& from, const os::File& to, std::uint64_t size) {
    Bytes buffer(std::size_t(1) << 20);
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(buffer.size(), size - done));
        const std::size_t got = os::ReadSomeAt(from, done, buffer.data(), chunk);
        if (got == 0 || !WriteAllAt(to, ByteView(buffer.data(), got), done)) return false;
        done += got;
    }
    return true;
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
    ReplacingFile file(path, pending);
    file.Append(data);
    file.Commit();
}

// The new content waits in a file without a name (tempPath empty), named only once complete so
// that a process killed on the way leaves nothing, or else in a new, uniquely named hidden file
// beside the destination, renamed over it when complete.
struct ReplacingFile::Pending {
    std::u16string path;
    std::u16string target;
    os::Heritage heritage;
    os::File file;
    std::u16string tempPath;
    std::uint64_t size = 0;
    bool committed = false;

    void CreateNamed() {
        os::Error error = os::kAlreadyExists;
        for (int attempt = 0; attempt < kNameAttempts && error == os::kAlreadyExists; ++attempt) {
            tempPath = HiddenTemporaryNameBeside(target);
            error = os::CreateNew(tempPath, heritage, file);
        }
        if (error != 0) {
            tempPath.clear();
            ThrowCreateError(path, error);
        }
    }

    void Discard() {
        file.Close();
        if (!tempPath.empty()) os::Remove(tempPath);
        tempPath.clear();
    }
};

ReplacingFile::ReplacingFile(const std::u16string& path)
    : ReplacingFile(path, PendingFile::UnnamedWhereSupported) {}

ReplacingFile::ReplacingFile(const std::u16string& path, PendingFile pending)
    : pending_(std::make_unique<Pending>()) {
    Pending& p = *pending_;
    p.path = path;
    p.target = os::ReplacementTarget(path);
    if (const os::Error error = os::CheckReplaceable(p.target, p.heritage))
        ThrowCreateError(path, error);
    if (pending == PendingFile::UnnamedWhereSupported)
        p.file = os::CreateUnnamedIn(FolderOf(p.target), p.heritage);
    if (!p.file.Valid()) p.CreateNamed();
}

ReplacingFile::~ReplacingFile() {
    if (!pending_->committed) pending_->Discard();
}

void ReplacingFile::Append(ByteView data) {
    WriteAt(pending_->size, data);
}

void ReplacingFile::WriteAt(std::uint64_t offset, ByteView data) {
    Pending& p = *pending_;
    if (!WriteAllAt(p.file, data, offset)) throw EWriteError();
    p.size = std::max(p.size, offset + data.size());
}

// An existing file is only replaced once its successor is safely on disk; the complete file
// then shows as the destination will.
void ReplacingFile::Commit() {
    Pending& p = *pending_;
    const auto durable = [&] {
        return (!p.heritage.exists || os::Flush(p.file)) && os::Reveal(p.file, p.heritage);
    };
    if (!durable()) throw EWriteError();
    if (p.tempPath.empty()) {
        if (NameUnnamedFile(p.file, p.target) == 0) {
            p.committed = true;
            if (!p.file.Close()) throw EWriteError();
            return;
        }
        // Named through a hidden file instead, with the content copied into it.
        const os::File unnamed = std::move(p.file);
        p.CreateNamed();
        if (!CopyContent(unnamed, p.file, p.size) || !durable()) throw EWriteError();
    }
    if (!p.file.Close()) throw EWriteError();
    if (const os::Error renamed = os::Rename(p.tempPath, p.target)) {
        p.Discard();
        ThrowCreateError(p.path, renamed);
    }
    p.committed = true;
}

}  // namespace zandrel
