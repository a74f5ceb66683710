#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zandrel {

// Converts the source to the destination a strip of rows at a time, where the source's container
// reads this file in strips, the destination's container writes in strips (or takes the source's
// bytes), and nothing needs the whole picture: no orientation to turn, no palette to choose. The
// source is mapped, not read, and its pages let go behind the reading; the destination is written
// as the strips come, and replaces the old file only once complete. Memory then follows the
// picture's width, not its height, and a picture beyond the whole-frame pixel limit converts.
// The destination's bytes, and the errors with their texts, are those of the whole-picture path;
// as there, a damaged source is reported before a destination that cannot be written.
// Returns false, having written nothing, for a conversion that needs the whole picture, and for
// a picture whose decoded frame is smaller than fromFrameBytes and within the pixel limit.
// Throws what ConvertImageFile throws.
bool ConvertInStrips(const std::u16string& source, const std::u16string& destination,
                     std::uint64_t fromFrameBytes = 0);

// Pictures smaller than this, decoded, are converted whole where the conversion is chosen: a
// photograph then goes through the whole-frame decoders and the read-ahead as it always has,
// and only pictures that would weigh on memory are converted in strips.
inline constexpr std::uint64_t kStripsFromFrameBytes = std::uint64_t(256) << 20;

// The memory ConvertInStrips holds at its peak for these files, estimated from the source's
// headers alone; nullopt when it would not convert them in strips as far as the headers tell,
// with kStripsFromFrameBytes as its threshold.
std::optional<std::uint64_t> StripConversionBytes(const std::u16string& source,
                                                  const std::u16string& destination);

}  // namespace zandrel
