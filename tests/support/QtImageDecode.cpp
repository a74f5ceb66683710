/*
 * Decodes through QImage and repacks the pixels as an Rgba16Image, so Qt's reading can serve as a
 * reference in the same comparisons as a PAM file.
 */
#include "QtImageDecode.h"

#include <QImage>
#include <QRgba64>

namespace zandrel::test {

Rgba16Image DecodeWithQt(const Bytes& bytes, const char* format) {
    QImage image;
    if (!image.loadFromData(bytes.data(), int(bytes.size()), format)) return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA64);
    Rgba16Image out;
    out.width = std::uint32_t(rgba.width());
    out.height = std::uint32_t(rgba.height());
    // Set whatever depth the picture had, so FrameResembles compares at 16 bits and tolerances
    // count in steps of 1/65535.
    out.maxval = 65535;
    out.rgba.reserve(std::size_t(out.width) * out.height * 4);
    for (int y = 0; y < rgba.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgba64*>(rgba.constScanLine(y));
        for (int x = 0; x < rgba.width(); ++x)
            out.rgba.insert(out.rgba.end(),
                            {line[x].red(), line[x].green(), line[x].blue(), line[x].alpha()});
    }
    return out;
}

}  // namespace zandrel::test
