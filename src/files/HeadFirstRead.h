#pragma once

#include <algorithm>
#include <functional>

#include "Bytes.h"

namespace zandrel {

// Reads a file of `size` bytes: first its head, which checkHead sees before room for the
// rest is taken (a damaged header ends the read before a large allocation), then the rest.
// readInto(bytes, from) fills bytes from `from` on, the platform's way.
template <class ReadInto>
Bytes ReadHeadFirst(std::size_t size, std::size_t headBytes,
                    const std::function<void(ByteView head)>& checkHead, ReadInto&& readInto) {
    Bytes bytes(std::min(size, headBytes));
    readInto(bytes, 0);
    checkHead(bytes);
    const std::size_t headSize = bytes.size();
    bytes.resize(size);
    readInto(bytes, headSize);
    return bytes;
}

}  // namespace zandrel
