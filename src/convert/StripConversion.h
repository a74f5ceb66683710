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
// Returns false, having written nothing, for a conversion that needs the whole picture.
// Throws what ConvertImageFile throws.
bool ConvertInStrips(const std::u16string& source, const std::u16string& destination);

// The memory ConvertInStrips holds at its peak for these files, estimated from the source's
// headers alone; nullopt when it would not convert them in strips as far as the headers tell.
std::optional<std::uint64_t> StripConversionBytes(const std::u16string& source,
                                                  const std::u16string& destination);

}  // namespace zandrel
