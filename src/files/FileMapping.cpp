#include "FileMapping.h"

#if defined(_WIN32)
#include "FileAccess.h"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Utf16.h"
#endif

namespace zandrel {

#if defined(_WIN32)

FileMapping::FileMapping(const std::u16string& path) {
    try {
        copy_ = ReadWholeFile(path);
        bytes_ = copy_;
    } catch (const std::exception&) {
    }
}

FileMapping::~FileMapping() = default;

#else

FileMapping::FileMapping(const std::u16string& path) {
    const int fd = ::open(ToFileName(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void* base = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (base != MAP_FAILED)
            bytes_ = ByteView(static_cast<const std::uint8_t*>(base), std::size_t(info.st_size));
    }
    ::close(fd);
}

FileMapping::~FileMapping() {
    if (!bytes_.empty()) ::munmap(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size());
}

#endif

}  // namespace zandrel
