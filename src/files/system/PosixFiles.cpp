// The file calls on POSIX systems: names are the bytes ToFileName gives back.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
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

namespace {

// The mappings watched for a file shortened under them. A slot is claimed through `taken`; its
// range is set begin first and cleared end first, so that the signal handler, which reads it
// at any moment, never sees a range larger than the mapping.
struct WatchedMapping {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
};
// More than the mappings a run holds at once: one for each file being converted or estimated.
constexpr std::size_t kWatchedMappings = 256;
WatchedMapping gWatched[kWatchedMappings];
std::uintptr_t gPageBytes = 0;
struct sigaction gPreviousBusAction;

// A page read past the end of a watched mapping's file becomes a page of zeros, mapped over it,
// and the mapping is marked as cut short; the read that faulted is then repeated and sees
// zeros. Any other SIGBUS goes to the handler that was there before, or has its default effect.
void OnBusError(int signal, siginfo_t* info, void* context) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR) {
        for (WatchedMapping& watched : gWatched) {
            const std::uintptr_t begin = watched.begin.load(std::memory_order_acquire);
            const std::uintptr_t end = watched.end.load(std::memory_order_acquire);
            if (address < begin || address >= end) continue;
            void* page = reinterpret_cast<void*>(address / gPageBytes * gPageBytes);
            if (::mmap(page, gPageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                       0) == MAP_FAILED)
                break;
            watched.cut.store(true, std::memory_order_release);
            return;
        }
    }
    if ((gPreviousBusAction.sa_flags & SA_SIGINFO) != 0) {
        gPreviousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (gPreviousBusAction.sa_handler != SIG_DFL && gPreviousBusAction.sa_handler != SIG_IGN) {
        gPreviousBusAction.sa_handler(signal);
        return;
    }
    // A fault repeats once the handler returns and now ends the process; a signal sent by a
    // process is raised again, and arrives once the handler has returned.
    ::signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0) ::raise(SIGBUS);
}

bool InstallBusHandler() {
    gPageBytes = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &gPreviousBusAction) == 0;
}

WatchedMapping* FindWatched(const std::uint8_t* bytes) {
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(bytes);
    for (WatchedMapping& watched : gWatched)
        if (watched.taken.load() && watched.begin.load() == begin) return &watched;
    return nullptr;
}

}  // namespace

bool WatchMapping(const std::uint8_t* bytes, std::size_t size) {
    static const bool installed = InstallBusHandler();
    if (!installed) return false;
    for (WatchedMapping& watched : gWatched) {
        bool free = false;
        if (!watched.taken.compare_exchange_strong(free, true)) continue;
        watched.cut.store(false);
        watched.begin.store(reinterpret_cast<std::uintptr_t>(bytes), std::memory_order_release);
        watched.end.store(reinterpret_cast<std::uintptr_t>(bytes) + size,
                          std::memory_order_release);
        return true;
    }
    return false;
}

bool MappingCutShort(const std::uint8_t* bytes) {
    const WatchedMapping* watched = FindWatched(bytes);
    return watched && watched->cut.load(std::memory_order_acquire);
}

void UnwatchMapping(const std::uint8_t* bytes) {
    WatchedMapping* watched = FindWatched(bytes);
    if (!watched) return;
    watched->end.store(0, std::memory_order_release);
    watched->begin.store(0, std::memory_order_release);
    watched->taken.store(false);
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
