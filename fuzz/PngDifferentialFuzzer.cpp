// The fast PNG reader against libspng on the same bytes: whatever the fast reader decodes,
// libspng must decode to the same frame (size, format, palette, pixels, orientation, profile);
// where the fast reader refuses a size beyond the limits, libspng must refuse the file too.
// Files the fast reader hands over are libspng's alone to judge. Both read the same index of
// the file's chunks, as the codec has them do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "Errors.h"
#include "Frame.h"
#include "FuzzReport.h"
#include "png/PngChunkIndex.h"
#include "png/PngFastDecoder.h"
#include "png/PngLibspngReader.h"

namespace {

constexpr zandrel::FrameLimits kFuzzLimits{1024, std::uint64_t(1) << 12};

bool SameFrame(const zandrel::Frame& a, const zandrel::Frame& b) {
    return a.width == b.width && a.height == b.height && a.format == b.format &&
           a.palette == b.palette && a.pixels == b.pixels && a.orientation == b.orientation &&
           a.iccProfile == b.iccProfile &&
           (a.format != zandrel::PixelFormat::Indexed || a.indexBits == b.indexBits);
}

std::optional<zandrel::Frame> DecodeWithLibspng(zandrel::ByteView bytes,
                                                const zandrel::PngChunkIndex& index) {
    try {
        return zandrel::DecodePngWithLibspng(bytes, index);
    } catch (const zandrel::EInvalidGraphic& error) {
        if (gReportRefusal) gReportRefusal(error.Reason());
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zandrel::SetFrameLimits(kFuzzLimits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zandrel::ByteView bytes(data, size);
    const zandrel::PngChunkIndex index(bytes);
    std::variant<zandrel::Frame, zandrel::PngHandOver> fast;
    try {
        fast = zandrel::DecodePngFast(bytes, index);
    } catch (const zandrel::EInvalidGraphic&) {
        if (DecodeWithLibspng(bytes, index)) __builtin_trap();
        return 0;
    }
    const zandrel::Frame* frame = std::get_if<zandrel::Frame>(&fast);
    if (!frame) return 0;
    const std::optional<zandrel::Frame> general = DecodeWithLibspng(bytes, index);
    if (!general || !SameFrame(*frame, *general)) __builtin_trap();
    return 0;
}
