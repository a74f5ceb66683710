// The run encoder for filtered rows. The first four bytes choose the pixel's width (1 to 8
// bytes), the row's length, the rows in each part (at most 16 parts) and whether parts are
// coded by the run encoder always or as the PNG writer chooses; the rest are the rows,
// filtered as the writer filters them. Each part is coded on its own and the parts joined into
// one zlib stream with the parts' Adler-32 values combined as the writer combines them; zlib,
// an inflater independent of the encoder, must inflate it to exactly the filtered rows, and
// the combined Adler-32 must be that of all the rows.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/RunDeflate.h"
#include "common/ZlibPieces.h"
#include "png/PngFilter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    static constexpr int kPixelBytes[] = {1, 2, 3, 4, 6, 8};
    const int pixelBytes = kPixelBytes[data[0] % 6];
    const bool adaptive = data[0] & 0x80;
    const bool writersChoice = data[0] & 0x40;
    const std::size_t rowBytes = std::size_t(pixelBytes) * (1 + (data[1] | (data[2] & 7) << 8));
    const std::size_t rows = (size - 4) / rowBytes;
    if (rows == 0) return 0;
    // At most 16 parts: each part builds its tables, which costs far more than its few rows.
    const std::size_t rowsPerPart = std::max<std::size_t>(1 + data[3] % 64, (rows + 15) / 16);
    const zandrel::PngRowLayout layout{rowBytes, pixelBytes, adaptive};
    const std::vector<std::uint8_t> zeros(rowBytes, 0);
    std::vector<std::uint8_t> filtered(rows * (rowBytes + 1));
    zandrel::FilterRows(layout, zeros.data(), data + 4, std::uint32_t(rows), filtered.data());

    std::vector<std::uint8_t> stream(zandrel::kZlibHeader,
                                     zandrel::kZlibHeader + sizeof zandrel::kZlibHeader);
    uLong adler = 1;
    const std::size_t partBytes = rowsPerPart * (rowBytes + 1);
    for (std::size_t at = 0; at < filtered.size(); at += partBytes) {
        const zandrel::ByteView part =
            zandrel::ByteView(filtered).subspan(at, std::min(partBytes, filtered.size() - at));
        const bool last = at + part.size() == filtered.size();
        const std::size_t start = stream.size();
        if (writersChoice) {
            stream.resize(start + zandrel::DeflatePartBound(part.size()));
            stream.resize(start + zandrel::CompressRowsPart(part, std::size_t(pixelBytes), adaptive,
                                                            last, stream.data() + start));
        } else {
            const zandrel::RunDeflate runs(part, std::size_t(pixelBytes));
            stream.resize(start + runs.Size(last) + 8);
            if (runs.Write(last, stream.data() + start) != runs.Size(last)) __builtin_trap();
            stream.resize(start + runs.Size(last));
        }
        adler = adler32_combine(adler, adler32(1, part.data(), uInt(part.size())),
                                z_off_t(part.size()));
    }
    if (adler != adler32(1, filtered.data(), uInt(filtered.size()))) __builtin_trap();
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(std::uint8_t(adler >> shift));
    std::vector<std::uint8_t> inflated(filtered.size() + 1);
    uLongf inflatedSize = inflated.size();
    if (uncompress(inflated.data(), &inflatedSize, stream.data(), stream.size()) != Z_OK ||
        inflatedSize != filtered.size() ||
        !std::equal(filtered.begin(), filtered.end(), inflated.begin()))
        __builtin_trap();
    return 0;
}
