// The file calls on POSIX systems: names are the bytes ToFileName gives back.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FileAccess.h"
#include "FileStamp.h"
#include "SystemFiles.h"
#include "Utf16.h"

namespace zandrel {

namespace {

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::int64_t Nanoseconds(const struct timespec& time) {
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

int Fd(const os::File& file) {
    return int(file.Handle());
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

std::optional<FileStamp> StampOf(const std::u16string& path) {
    struct stat info;
    if (::stat(ToFileName(path).c_str(), &info) != 0) return std::nullopt;
    return FileStamp{.device = std::uint64_t(info.st_dev),
                     .file = std::uint64_t(info.st_ino),
                     .size = std::uint64_t(info.st_size),
                     .modifiedNanoseconds = Nanoseconds(info.st_mtim),
                     .changedNanoseconds = Nanoseconds(info.st_ctim)};
}

}  // namespace zandrel

namespace zandrel::os {

const Error kAlreadyExists = EEXIST;
const char16_t kFolderSeparator = u'/';

bool File::Close() {
    const bool closed = !Valid() || ::close(Fd(*this)) == 0;
    handle_ = kNone;
    return closed;
}

std::string ErrorText(Error error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

Error OpenToRead(const std::u16string& path, File& file, std::uint64_t& size) {
    // Not blocking: a FIFO opens at once instead of waiting for a writer.
    file = File(::open(ToFileName(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.Valid()) return errno;
    struct stat info;
    if (::fstat(Fd(file), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    size = S_ISREG(info.st_mode) ? std::uint64_t(info.st_size) : 0;
    return 0;
}

std::size_t ReadSome(const File& file, std::uint8_t* into, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(Fd(file), into, count);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? std::size_t(got) : 0;
    }
}

const std::uint8_t* MapToRead(const File& file, std::size_t size) {
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, Fd(file), 0);
    return base == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(base);
}

void Unmap(const std::uint8_t* bytes, std::size_t size) {
    ::munmap(const_cast<std::uint8_t*>(bytes), size);
}

void ReleaseMapped(const std::uint8_t* bytes, std::size_t size) {
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (std::uintptr_t(bytes) + page - 1) / page * page;
    const std::uintptr_t end = (std::uintptr_t(bytes) + size) / page * page;
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

std::u16string ReplacementTarget(const std::u16string& path) {
    const std::string name = ToFileName(path);
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (!resolved) return path;
    std::u16string target = FromFileName(resolved);
    std::free(resolved);
    return target;
}

Error CheckReplaceable(const std::u16string& target, Heritage& heritage) {
    const std::string name = ToFileName(target);
    struct stat info;
    heritage.exists = ::stat(name.c_str(), &info) == 0;
    if (!heritage.exists) return 0;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!(info.st_mode & S_IWUSR)) return EACCES;
    const File probe(::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!probe.Valid()) return errno;
    heritage.owner = info.st_uid;
    heritage.group = info.st_gid;
    heritage.bits = info.st_mode & 07777;
    return 0;
}

namespace {

// The new file takes the old one's owner and permission bits, as far as the system allows,
// before any data is in it: a private file's successor is never readable by others.
void TakeHeritage(const File& file, const Heritage& heritage) {
    if (!heritage.exists) return;
    [[maybe_unused]] const int owned = ::fchown(Fd(file), heritage.owner, heritage.group);
    ::fchmod(Fd(file), heritage.bits);
}

}  // namespace

File CreateUnnamedIn(const std::u16string& folder, const Heritage& heritage) {
#ifdef O_TMPFILE
    File file(::open(ToFileName(folder).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (file.Valid()) TakeHeritage(file, heritage);
    return file;
#else
    (void)folder;
    (void)heritage;
    return File();
#endif
}

Error CreateNew(const std::u16string& path, const Heritage& heritage, File& file) {
    file = File(::open(ToFileName(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.Valid()) return errno;
    TakeHeritage(file, heritage);
    return 0;
}

std::size_t WriteSome(const File& file, const std::uint8_t* from, std::size_t count) {
    for (;;) {
        const ssize_t written = ::write(Fd(file), from, count);
        if (written < 0 && errno == EINTR) continue;
        return written > 0 ? std::size_t(written) : 0;
    }
}

std::size_t WriteSomeAt(const File& file, std::uint64_t offset, const std::uint8_t* from,
                        std::size_t count) {
    for (;;) {
        const ssize_t written = ::pwrite(Fd(file), from, count, off_t(offset));
        if (written < 0 && errno == EINTR) continue;
        return written > 0 ? std::size_t(written) : 0;
    }
}

std::size_t ReadSomeAt(const File& file, std::uint64_t offset, std::uint8_t* into,
                       std::size_t count) {
    for (;;) {
        const ssize_t got = ::pread(Fd(file), into, count, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? std::size_t(got) : 0;
    }
}

bool Flush(const File& file) {
    return ::fsync(Fd(file)) == 0;
}

bool Reveal(const File&, const Heritage&) {
    return true;
}

Error LinkOpenFile(const File& file, const std::u16string& path) {
#ifdef AT_EMPTY_PATH
    // Through /proc when it is mounted, otherwise through AT_EMPTY_PATH, which the kernel
    // allows only to privileged processes.
    const std::string name = ToFileName(path);
    const std::string self = "/proc/self/fd/" + std::to_string(Fd(file));
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    return ::linkat(Fd(file), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
#else
    (void)file;
    (void)path;
    return ENOTSUP;
#endif
}

Error Rename(const std::u16string& from, const std::u16string& to) {
    return ::rename(ToFileName(from).c_str(), ToFileName(to).c_str()) == 0 ? 0 : errno;
}

void Remove(const std::u16string& path) {
    ::unlink(ToFileName(path).c_str());
}

}  // namespace zandrel::os
