#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zandrel {

// A file's or an encoder's bytes, and a view of bytes held elsewhere.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace zandrel
