#pragma once

#include <cstdint>
#include <string>

#include "ConvertImageFile.h"

namespace zandrel {

// The memory converting a file holds at its peak, estimated from what the file's headers
// declare, without reading the file in full or decoding it: the file's bytes, its decoded
// frame and, when it is re-encoded, a converted copy of the frame and the encoded output.
// A file that is no picture, or whose headers cannot be read or exceed the frame limits, is
// refused by the decoder early; it costs its bytes only. A conversion in strips costs a few strips.
struct ConversionCost {
    std::uint64_t bytes = 0;
    bool inStrips = false;  // converted in strips, writing its destination as it goes
};
ConversionCost EstimateConversion(const std::u16string& source, const Destination& destination);

inline std::uint64_t EstimateConversionBytes(const std::u16string& source,
                                             const Destination& destination) {
    return EstimateConversion(source, destination).bytes;
}

}  // namespace zandrel
