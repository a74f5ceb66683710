#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "Bytes.h"
#include "Frame.h"

namespace zandrel {

// The first frame of a file read a few rows at a time, top to bottom, for a conversion whose
// memory then depends on the picture's width and not on its height.
class StripReader {
public:
    virtual ~StripReader() = default;

    // The frame's size, pixel format, palette, orientation and ICC profile, without pixels.
    const Frame& Shape() const { return shape_; }
    // The number of rows the container decodes together (a JPEG MCU row); strips of a multiple
    // of it cost no more than one.
    virtual std::uint32_t NaturalRows() const { return 1; }
    // Fills strip (of Shape()'s width and format, and as many rows as it holds) with the next
    // rows of the frame. Throws EInvalidGraphic, with the reason the whole-frame decoder gives
    // for the same damage.
    virtual void ReadRows(Frame& strip) = 0;
    // After the last row: checks what the whole-frame decoder checks after the pixels.
    virtual void Finish() {}
    // The bytes of the file, as offsets [first, second), that the reads so far have passed and
    // no later read looks at again, so that the pages holding them can be let go.
    virtual std::pair<std::size_t, std::size_t> PassedBytes() const { return {0, 0}; }

    // The frame's profile is not to be used (it does not fit the pixels).
    void DropProfile() { shape_.iccProfile.clear(); }

protected:
    Frame shape_;
};

// Where an encoder working in strips puts its bytes: appended in order, or placed at an offset
// from the start of the file (a container whose rows are stored bottom-up).
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Throws EWriteError when writing falls short.
    virtual void Append(ByteView bytes) = 0;
    virtual void WriteAt(std::uint64_t offset, ByteView bytes) = 0;
};

// An encoder fed a few rows at a time, top to bottom, writing to a sink as they come; the file
// it completes is byte for byte the one the whole-frame encoder returns for the same frame.
class StripWriter {
public:
    virtual ~StripWriter() = default;
    // The next rows, in the shape's format and palette. Throws EWriteError.
    virtual void WriteRows(const Frame& strip) = 0;
    // After the last row. Throws EWriteError.
    virtual void Finish() = 0;
};

}  // namespace zandrel
