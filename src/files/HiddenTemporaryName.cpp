#include "HiddenTemporaryName.h"

#include <cstdio>
#include <random>

namespace zandrel {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string HiddenTemporaryNameBeside(const std::string& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, "/.~zandrel-%016llx.tmp",
                  static_cast<unsigned long long>(random()));
    return FolderOf(target) + name;
}

}  // namespace zandrel
