#include "UnnamedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "HiddenTemporaryName.h"

namespace zandrel {

namespace {

// Links the open file to path, through /proc when it is mounted, otherwise through
// AT_EMPTY_PATH (which the kernel allows only to privileged processes).
int LinkOpenFile(int fd, const std::string& path) {
#ifdef AT_EMPTY_PATH
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
#else
    (void)fd;
    (void)path;
    return ENOTSUP;
#endif
}

}  // namespace

int OpenUnnamedFileIn(const std::string& folder) {
#ifdef O_TMPFILE
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    errno = ENOTSUP;
    return -1;
#endif
}

int NameUnnamedFile(int fd, const std::string& target) {
    const int direct = LinkOpenFile(fd, target);
    if (direct != EEXIST) return direct;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = HiddenTemporaryNameBeside(target);
        const int linked = LinkOpenFile(fd, hidden);
        if (linked == EEXIST) continue;
        if (linked != 0) return linked;
        if (::rename(hidden.c_str(), target.c_str()) == 0) return 0;
        const int error = errno;
        ::unlink(hidden.c_str());
        return error;
    }
    return EEXIST;
}

}  // namespace zandrel
