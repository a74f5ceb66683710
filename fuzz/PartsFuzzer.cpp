// Compression in parts: the first two bytes choose the part size (1 to 65536 bytes, small so
// that short inputs still make many parts), the rest is the data. Each part is compressed on
// its own and the parts are joined into one zlib stream, which zlib, an inflater independent
// of the compressor, must inflate to exactly the data.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ZlibPieces.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t partBytes = std::size_t(data[0] | data[1] << 8) + 1;
    const zandrel::ByteView input(data + 2, size - 2);
    std::vector<std::uint8_t> stream(zandrel::kZlibHeader,
                                     zandrel::kZlibHeader + sizeof zandrel::kZlibHeader);
    std::size_t at = 0;
    do {
        const std::size_t part = std::min(partBytes, input.size() - at);
        const std::size_t start = stream.size();
        stream.resize(start + zandrel::DeflatePartBound(part));
        stream.resize(start + zandrel::CompressDeflatePart(input.subspan(at, part),
                                                           at + part == input.size(),
                                                           stream.data() + start));
        at += part;
    } while (at < input.size());
    const uLong adler = adler32(1, input.data(), uInt(input.size()));
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(std::uint8_t(adler >> shift));
    std::vector<std::uint8_t> inflated(input.size() + 1);
    uLongf inflatedSize = inflated.size();
    if (uncompress(inflated.data(), &inflatedSize, stream.data(), stream.size()) != Z_OK ||
        inflatedSize != input.size() || !std::equal(input.begin(), input.end(), inflated.begin()))
        __builtin_trap();
    return 0;
}
