#pragma once

#include <cstddef>
#include <cstdint>

#include "PngChunkIndex.h"

namespace zandrel {

// The limits both PNG readers hold a file to. libspng is given the bounds on the ancillary
// chunks it keeps; the fast reader takes a file only where they cannot be reached, so that
// the two readers agree on every file.

// What one compressed ancillary chunk may inflate to.
inline constexpr std::size_t kPngMaxChunkBytes = std::size_t(16) << 20;
// What the ancillary chunks kept of one file may hold together.
inline constexpr std::size_t kPngMaxChunkCacheBytes = std::size_t(64) << 20;

// Deflate expands at most 1032 times (a 258-byte match in two bits), so image data of
// fewer than pictureBytes / 1032 bytes cannot hold the picture: throws EInvalidGraphic,
// before anything the size of the picture is allocated.
void RefuseImageDataTooShort(std::uint64_t imageDataBytes, std::uint64_t pictureBytes);

// Whether what libspng keeps of the file's text, EXIF, suggested palette and profile chunks
// (their number, their bytes and what each compressed one inflates to) stays well inside its
// limits, bounded from above; false where it might not. Only the chunks up to IEND count.
bool AncillaryChunksWithinLimits(const PngChunkIndex& index);

}  // namespace zandrel
