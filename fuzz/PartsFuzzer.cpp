// Compression in parts: the first two bytes choose the part size (1 to 65536 bytes, small so
// that short inputs still make many parts), the rest is the data. zlib, an inflater
// independent of the compressor, must inflate the joined stream to exactly the data, and the
// stream must be the same on one thread as on three.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "WorkerPool.h"
#include "common/ZlibPieces.h"

namespace {

zandrel::WorkerPool& OneThread() {
    static zandrel::WorkerPool pool(1);
    return pool;
}

zandrel::WorkerPool& ThreeThreads() {
    static zandrel::WorkerPool pool(3);
    return pool;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t partBytes = std::size_t(data[0] | data[1] << 8) + 1;
    const zandrel::ByteView input(data + 2, size - 2);
    const zandrel::ZlibStream stream = zandrel::CompressInParts(input, partBytes, OneThread());
    std::vector<std::uint8_t> inflated(input.size() + 1);
    uLongf inflatedSize = inflated.size();
    if (uncompress(inflated.data(), &inflatedSize, stream.data.get(), stream.size) != Z_OK ||
        inflatedSize != input.size() || !std::equal(input.begin(), input.end(), inflated.begin()))
        __builtin_trap();
    const zandrel::ZlibStream again = zandrel::CompressInParts(input, partBytes, ThreeThreads());
    if (again.size != stream.size ||
        !std::equal(stream.data.get(), stream.data.get() + stream.size, again.data.get()))
        __builtin_trap();
    return 0;
}
