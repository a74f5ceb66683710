#include "FileMapping.h"

#include <algorithm>
#include <cstdint>

#include "SystemFiles.h"

namespace zandrel {

FileMapping::FileMapping(const std::u16string& path) {
    os::File file;
    std::uint64_t size = 0;
    if (os::OpenToRead(path, file, size) != 0 || size == 0 || size > SIZE_MAX) return;
    if (const std::uint8_t* base = os::MapToRead(file, std::size_t(size)))
        bytes_ = ByteView(base, std::size_t(size));
}

FileMapping::~FileMapping() {
    if (!bytes_.empty()) os::Unmap(bytes_.data(), bytes_.size());
}

void FileMapping::Release(std::size_t begin, std::size_t end) const {
    end = std::min(end, bytes_.size());
    if (begin < end) os::ReleaseMapped(bytes_.data() + begin, end - begin);
}

}  // namespace zandrel
