#include "BmpRle.h"

#include <algorithm>

#include "common/LittleEndianReader.h"

namespace zandrel {

namespace {

enum Escape : std::uint8_t { kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2 };

// The write position in a bottom-up picture of width x height; pixels outside it are dropped.
// Without a frame the position moves as it would and nothing is written.
class RleCanvas {
public:
    RleCanvas(std::uint32_t width, std::uint32_t height, Frame* frame, int bitCount)
        : width_(width), height_(height), frame_(frame), bitCount_(bitCount) {}

    bool Finished() const { return y_ >= height_; }
    void NextLine() { x_ = 0, ++y_; }
    void Move(std::uint32_t dx, std::uint32_t dy) {
        x_ = std::min(x_ + dx, width_);
        y_ += dy;
    }

    // count pixels alternating between the two nibbles of value (RLE4) or all value (RLE8).
    void Run(std::uint32_t count, std::uint8_t value) {
        const std::uint8_t first = bitCount_ == 8 ? value : value >> 4;
        const std::uint8_t second = bitCount_ == 8 ? value : value & 0x0F;
        std::uint8_t* row = Row();
        const std::uint32_t end = std::min(x_ + count, width_);
        if (row)
            for (std::uint32_t x = x_; x < end; ++x) row[x] = (x - x_) % 2 == 0 ? first : second;
        x_ = end;
    }

    // count pixels stored one per byte (RLE8) or two per byte, high nibble first (RLE4).
    void Literal(std::uint32_t count, ByteView packed) {
        std::uint8_t* row = Row();
        const std::uint32_t end = std::min(x_ + count, width_);
        if (row)
            for (std::uint32_t i = 0; x_ + i < end; ++i)
                row[x_ + i] = bitCount_ == 8
                                  ? packed[i]
                                  : (i % 2 == 0 ? packed[i / 2] >> 4 : packed[i / 2] & 0x0F);
        x_ = end;
    }

private:
    std::uint8_t* Row() { return frame_ && y_ < height_ ? frame_->Row(height_ - 1 - y_) : nullptr; }

    std::uint32_t width_;
    std::uint32_t height_;
    Frame* frame_;
    int bitCount_;
    std::uint32_t x_ = 0;
    std::uint32_t y_ = 0;
};

void WalkRle(ByteView stream, int bitCount, RleCanvas& canvas) {
    LittleEndianReader in("BMP RLE", stream);
    while (!canvas.Finished()) {
        const std::uint8_t count = in.U8();
        const std::uint8_t code = in.U8();
        if (count != 0) {
            canvas.Run(count, code);
            continue;
        }
        switch (code) {
            case kEndOfLine:
                canvas.NextLine();
                break;
            case kEndOfBitmap:
                return;
            case kDelta: {
                const std::uint8_t dx = in.U8();
                const std::uint8_t dy = in.U8();
                canvas.Move(dx, dy);
                break;
            }
            default: {
                const std::size_t bytes = bitCount == 8 ? code : (code + 1) / 2;
                canvas.Literal(code, in.Take(bytes));
                in.Skip(bytes % 2);  // literal runs end on a 16-bit boundary
            }
        }
    }
}

}  // namespace

void CheckBmpRle(ByteView stream, int bitCount, std::uint32_t width, std::uint32_t height) {
    RleCanvas canvas(width, height, nullptr, bitCount);
    WalkRle(stream, bitCount, canvas);
}

void ExpandBmpRle(ByteView stream, int bitCount, Frame& frame) {
    RleCanvas canvas(frame.width, frame.height, &frame, bitCount);
    WalkRle(stream, bitCount, canvas);
}

}  // namespace zandrel
