#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zandrel {

// Layout of one decoded pixel. Rows are packed top-down without padding.
// Indexed frames hold one byte per pixel, an index into Frame::palette.
// 16-bit formats hold each channel as a native-endian uint16_t.
enum class PixelFormat : std::uint8_t {
    Indexed,
    Gray8,
    GrayAlpha8,
    Rgb8,
    Rgba8,
    Gray16,
    GrayAlpha16,
    Rgb16,
    Rgba16,
};

int ChannelCount(PixelFormat format);
int BytesPerPixel(PixelFormat format);
bool Is16Bit(PixelFormat format);
bool HasAlpha(PixelFormat format);

struct PaletteEntry {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// Allocates like std::allocator but leaves the bytes of a resize unset where no value is given:
// a frame's buffer is set by whoever fills it, so that a decoder writing every byte does not
// pay for a pass that clears the picture first. resize(n, 0) clears; MakeFrame clears.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A frame's pixel bytes: resize(n) leaves the new bytes unset.
using PixelBytes = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;

// The first frame of a picture, decoded in full, in its own pixel format.
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelFormat format = PixelFormat::Rgb8;
    // For Indexed: the bit depth the source stored indices in (1, 2, 4 or 8).
    int indexBits = 8;
    std::vector<PaletteEntry> palette;
    PixelBytes pixels;
    // EXIF orientation (1 to 8) found in the source; 1 means upright.
    int orientation = 1;
    // The ICC profile embedded in the source, which says what the pixel values mean; empty
    // when there is none or when it cannot be used for these pixels.
    std::vector<std::uint8_t> iccProfile;

    std::size_t RowBytes() const { return std::size_t(width) * BytesPerPixel(format); }
    std::uint8_t* Row(std::uint32_t y) { return pixels.data() + y * RowBytes(); }
    const std::uint8_t* Row(std::uint32_t y) const { return pixels.data() + y * RowBytes(); }
    bool PaletteHasAlpha() const;
};

// Largest picture any decoder accepts, checked before the frame is allocated.
struct FrameLimits {
    std::uint32_t maxSide = 65535;
    std::uint64_t maxPixels = std::uint64_t(1) << 30;
};

const FrameLimits& CurrentFrameLimits();
// Test seam: lowers or restores the limits for the whole process.
void SetFrameLimits(const FrameLimits& limits);

// Throws EInvalidGraphic unless a width x height frame is non-empty and within the limits.
void CheckFrameSize(std::uint64_t width, std::uint64_t height);

// The same without the limit on pixels, for a frame converted in strips, whose memory does not
// grow with its height.
void CheckFrameSides(std::uint64_t width, std::uint64_t height);

// A frame of the given size and format with its pixel buffer allocated (zeroed);
// throws EInvalidGraphic when the size is outside the limits.
Frame MakeFrame(std::uint64_t width, std::uint64_t height, PixelFormat format);

// The same with the pixel bytes left unset, for a caller that writes every one of them before
// the frame is used (or throws it away): clearing a photograph's frame first costs a pass
// over tens of megabytes.
Frame MakeFrameForOverwrite(std::uint64_t width, std::uint64_t height, PixelFormat format);

// A cleared frame without the limits, for a frame made from one that exists (a frame or a strip of
// rows converted to another format), whose size was accepted where it was read.
Frame AllocateFrame(std::uint32_t width, std::uint32_t height, PixelFormat format);

}  // namespace zandrel
