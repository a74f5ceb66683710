#include "FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Errors.h"
#include "HeadFirstRead.h"
#include "HiddenTemporaryName.h"
#include "UnnamedFile.h"
#include "Utf16.h"

namespace zandrel {

namespace {

// Closes a file descriptor when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

std::string FileMessage(const char* what, const std::u16string& path, int error) {
    return std::string(what) + " \"" + ToUtf8(FullPath(path)) + "\". " + SystemErrorText(error);
}

[[noreturn]] void ThrowOpenError(const std::u16string& path, int error) {
    throw EFOpenError(FileMessage("Cannot open file", path, error));
}

[[noreturn]] void ThrowCreateError(const std::u16string& path, int error) {
    throw EFCreateError(FileMessage("Cannot create file", path, error));
}

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool WriteAll(int fd, ByteView data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data = data.subspan(std::size_t(written));
    }
    return true;
}

// The file a path names, following a symbolic link so that the link stays a link.
std::string ResolveLink(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// Opens a new, uniquely named file beside the destination; returns its path in tempPath.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = HiddenTemporaryNameBeside(target);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Refuses a destination that exists but cannot be replaced: a folder, a file without write
// permission (also for root, to whom the system grants it anyway), or one the process may
// not open for writing.
int ReplaceableError(const std::string& target, struct stat& info, bool& exists) {
    exists = ::stat(target.c_str(), &info) == 0;
    if (!exists) return 0;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!(info.st_mode & S_IWUSR)) return EACCES;
    FileHandle probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    return probe.Valid() ? 0 : errno;
}

// Fills bytes from `from` on with what the file delivers next; a read error or an end before
// the buffer is full is a read error.
void ReadInto(int fd, Bytes& bytes, std::size_t from) {
    for (std::size_t done = from; done < bytes.size();) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw EReadError();
        done += std::size_t(got);
    }
}

// The new file takes the old one's owner and permission bits, as far as the system allows.
void TakeOwnerAndMode(int fd, const struct stat& existing) {
    [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
    ::fchmod(fd, existing.st_mode & 07777);
}

// Writes data to fd; an existing file is only replaced once its successor is safely on disk.
bool WriteDurably(int fd, ByteView data, bool replacing) {
    return WriteAll(fd, data) && (!replacing || ::fsync(fd) == 0);
}

// Writes through a file without a name, named only once complete, so that a process killed on
// the way leaves nothing. False, leaving nothing, where the file system offers no such file or
// the complete one cannot be given its name.
bool ReplaceThroughUnnamedFile(const std::string& target, const struct stat* existing,
                               ByteView data) {
    FileHandle temp(OpenUnnamedFileIn(FolderOf(target)));
    if (!temp.Valid()) return false;
    if (existing) TakeOwnerAndMode(temp.Get(), *existing);
    const bool written = WriteDurably(temp.Get(), data, existing != nullptr);
    if (!written) throw EWriteError();
    if (NameUnnamedFile(temp.Get(), target) != 0) return false;
    if (temp.Close() != 0) throw EWriteError();
    return true;
}

// Writes through a named temporary file beside the destination, renamed over it when complete.
void ReplaceThroughNamedFile(const std::u16string& path, const std::string& target,
                             const struct stat* existing, ByteView data) {
    std::string tempPath;
    FileHandle temp(CreateTemporaryBeside(target, tempPath));
    if (!temp.Valid()) ThrowCreateError(path, errno);
    if (existing) TakeOwnerAndMode(temp.Get(), *existing);
    const bool written = WriteDurably(temp.Get(), data, existing != nullptr);
    if (temp.Close() != 0 || !written) {
        ::unlink(tempPath.c_str());
        throw EWriteError();
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        ThrowCreateError(path, error);
    }
}

}  // namespace

std::u16string FullPath(std::u16string_view path) {
    std::u16string joined;
    if (path.empty() || path.front() != u'/') joined = FromFileName(CurrentDirectory()) + u"/";
    joined += path;
    std::vector<std::u16string_view> parts;
    std::u16string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find(u'/');
        const std::u16string_view part = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::u16string full;
    for (std::u16string_view part : parts) (full += u'/') += part;
    if (full.empty() || (!path.empty() && path.back() == u'/')) full += u'/';
    return full;
}

std::string SystemErrorText(int error) {
    char buffer[256];
    std::string text = ::strerror_r(error, buffer, sizeof buffer);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.'))
        text.pop_back();
    return text;
}

Bytes ReadWholeFile(const std::u16string& path, std::size_t headBytes,
                    const std::function<void(ByteView head)>& checkHead) {
    FileHandle file(::open(ToFileName(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.Valid()) ThrowOpenError(path, errno);
    struct stat info;
    if (::fstat(file.Get(), &info) != 0) ThrowOpenError(path, errno);
    if (S_ISDIR(info.st_mode)) ThrowOpenError(path, EISDIR);
    const std::size_t size = S_ISREG(info.st_mode) ? std::size_t(info.st_size) : 0;
    return ReadHeadFirst(size, headBytes, checkHead, [&](Bytes& bytes, std::size_t from) {
        ReadInto(file.Get(), bytes, from);
    });
}

void WriteFileReplacing(const std::u16string& path, ByteView data) {
    WriteFileReplacing(path, data, PendingFile::UnnamedWhereSupported);
}

void WriteFileReplacing(const std::u16string& path, ByteView data, PendingFile pending) {
    const std::string target = ResolveLink(ToFileName(path));
    struct stat existing;
    bool exists = false;
    if (const int error = ReplaceableError(target, existing, exists)) ThrowCreateError(path, error);
    const struct stat* old = exists ? &existing : nullptr;
    if (pending == PendingFile::UnnamedWhereSupported &&
        ReplaceThroughUnnamedFile(target, old, data))
        return;
    ReplaceThroughNamedFile(path, target, old, data);
}

}  // namespace zandrel
