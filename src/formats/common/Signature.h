#pragma once

#include <cstring>
#include <string_view>

#include "Codec.h"

namespace zandrel {

// Whether bytes begin with the given signature (which may hold NUL characters).
template <std::size_t N>
bool StartsWith(ByteView bytes, const char (&signature)[N]) {
    constexpr std::size_t length = N - 1;
    return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

}  // namespace zandrel
