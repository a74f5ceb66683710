#include "Exif.h"

#include "Signature.h"

namespace zandrel {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

class TiffReader {
public:
    TiffReader(ByteView bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    bool Has(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::uint16_t U16(std::size_t offset) const {
        const std::uint8_t* p = bytes_.data() + offset;
        return bigEndian_ ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
    }
    std::uint32_t U32(std::size_t offset) const {
        const std::uint32_t a = U16(offset), b = U16(offset + 2);
        return bigEndian_ ? a << 16 | b : b << 16 | a;
    }

private:
    ByteView bytes_;
    bool bigEndian_;
};

}  // namespace

int ExifOrientation(ByteView exif) {
    if (StartsWith(exif, "Exif\0\0")) exif = exif.subspan(6);
    const bool little = StartsWith(exif, "II*\0");
    if (!little && !StartsWith(exif, "MM\0*")) return 1;
    const TiffReader tiff(exif, !little);
    if (!tiff.Has(4, 4)) return 1;
    const std::size_t ifd = tiff.U32(4);
    if (!tiff.Has(ifd, 2)) return 1;
    const std::size_t count = tiff.U16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + i * 12;
        if (!tiff.Has(entry, 12)) return 1;
        if (tiff.U16(entry) != kOrientationTag) continue;
        if (tiff.U16(entry + 2) != kShortType || tiff.U32(entry + 4) != 1) return 1;
        const int value = tiff.U16(entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

}  // namespace zandrel
