#include "FileMapping.h"

#include <algorithm>
#include <cstdint>

#include "Errors.h"
#include "SystemFiles.h"

namespace zandrel {

FileMapping::FileMapping(const std::u16string& path) {
    os::File file;
    std::uint64_t size = 0;
    if (os::OpenToRead(path, file, size) != 0 || size == 0 || size > SIZE_MAX) return;
    const std::uint8_t* base = os::MapToRead(file, std::size_t(size));
    if (!base) return;
    // A mapping that cannot be watched is not read: a file shortened under it would end the
    // process. Those who map see an empty one, as for a file that cannot be mapped.
    if (!os::WatchMapping(base, std::size_t(size))) {
        os::Unmap(base, std::size_t(size));
        return;
    }
    bytes_ = ByteView(base, std::size_t(size));
}

FileMapping::~FileMapping() {
    if (bytes_.empty()) return;
    os::UnwatchMapping(bytes_.data());
    os::Unmap(bytes_.data(), bytes_.size());
}

bool FileMapping::CutShort() const {
    return !bytes_.empty() && os::MappingCutShort(bytes_.data());
}

void FileMapping::CheckWhole() const {
    if (CutShort()) throw EReadError();
}

void FileMapping::Release(std::size_t begin, std::size_t end) const {
    end = std::min(end, bytes_.size());
    if (begin < end) os::ReleaseMapped(bytes_.data() + begin, end - begin);
}

}  // namespace zandrel
