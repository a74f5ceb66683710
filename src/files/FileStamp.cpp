#include "FileStamp.h"

#ifdef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <sys/stat.h>

#include "Utf16.h"
#endif

namespace zandrel {

#ifdef _WIN32

// Windows gives no file number through the standard library; the size and the last write time
// (to 100 ns) tell a changed file, and a file put in the old one's place carries the time of
// its own writing.
std::optional<FileStamp> StampOf(const std::u16string& path) {
    std::error_code error;
    const std::filesystem::path name(path);
    const auto size = std::filesystem::file_size(name, error);
    if (error) return std::nullopt;
    const auto written = std::filesystem::last_write_time(name, error);
    if (error) return std::nullopt;
    FileStamp stamp;
    stamp.size = size;
    stamp.modifiedNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
    return stamp;
}

#else

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::u16string& path) {
    struct stat info;
    if (::stat(ToFileName(path).c_str(), &info) != 0) return std::nullopt;
    return FileStamp{.device = std::uint64_t(info.st_dev),
                     .file = std::uint64_t(info.st_ino),
                     .size = std::uint64_t(info.st_size),
                     .modifiedNanoseconds = Nanoseconds(info.st_mtim),
                     .changedNanoseconds = Nanoseconds(info.st_ctim)};
}

#endif

}  // namespace zandrel
