#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Bytes.h"

namespace zandrel {

// Where a raw deflate stream's last block lies, in bits from the start of the stream.
struct LastDeflateBlock {
    std::size_t startBit = 0;  // its header, whose first bit marks the final block
    std::size_t endBit = 0;    // just past its end-of-block code
};

// Reads the block structure of a complete raw deflate stream (decoding its Huffman codes but
// producing no output) to find its last block. Nothing for a stream that is damaged, cut
// short or whose last block is not marked final.
std::optional<LastDeflateBlock> FindLastDeflateBlock(ByteView stream);

}  // namespace zandrel
