#include "BmpRle.h"

#include <algorithm>

#include "common/LittleEndianReader.h"

namespace zandrel {

namespace {

enum Escape : std::uint8_t { kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2 };

// The write position in a bottom-up picture of width x height; pixels outside it are dropped.
// A frame, when there is one, holds the picture's rows from row top (counted from the top) on;
// pixels of other rows are dropped too. Without a frame the position moves as it would and
// nothing is written, and a survey, when there is one, notes where each row is entered and the
// highest index that would be written.
class RleCanvas {
public:
    RleCanvas(std::uint32_t width, std::uint32_t height, int bitCount, Frame* frame = nullptr,
              std::uint32_t top = 0, BmpRleSurvey* survey = nullptr)
        : width_(width),
          height_(height),
          bitCount_(bitCount),
          frame_(frame),
          top_(top),
          survey_(survey) {}

    // Resumes a walk where a survey's mark stands.
    void Resume(const BmpRleMark& mark) { x_ = mark.x, y_ = mark.y; }

    bool Finished() const { return y_ >= height_; }
    // Whether the walk has left the frame's rows upward, so that nothing more lands in them.
    bool PastFrame() const { return frame_ && y_ >= height_ - top_; }
    void NextLine(std::size_t offset) { x_ = 0, Enter(y_ + 1, offset); }
    void Move(std::uint32_t dx, std::uint32_t dy, std::size_t offset) {
        x_ = std::min(x_ + dx, width_);
        Enter(y_ + dy, offset);
    }

    // count pixels alternating between the two nibbles of value (RLE4) or all value (RLE8).
    void Run(std::uint32_t count, std::uint8_t value) {
        const std::uint8_t first = bitCount_ == 8 ? value : value >> 4;
        const std::uint8_t second = bitCount_ == 8 ? value : value & 0x0F;
        std::uint8_t* row = Row();
        const std::uint32_t end = std::min(x_ + count, width_);
        if (row)
            for (std::uint32_t x = x_; x < end; ++x) row[x] = (x - x_) % 2 == 0 ? first : second;
        if (survey_ && !Finished() && end > x_) {
            Note(first);
            if (end - x_ > 1) Note(second);
        }
        x_ = end;
    }

    // count pixels stored one per byte (RLE8) or two per byte, high nibble first (RLE4).
    void Literal(std::uint32_t count, ByteView packed) {
        std::uint8_t* row = Row();
        const std::uint32_t end = std::min(x_ + count, width_);
        const bool noted = survey_ && !Finished();
        if (row || noted)
            for (std::uint32_t i = 0; x_ + i < end; ++i) {
                const std::uint8_t index =
                    bitCount_ == 8 ? packed[i]
                                   : (i % 2 == 0 ? packed[i / 2] >> 4 : packed[i / 2] & 0x0F);
                if (row) row[x_ + i] = index;
                if (noted) Note(index);
            }
        x_ = end;
    }

    // The rows not entered before the end of the bitmap are entered there.
    void EndOfBitmap(std::size_t offset) {
        if (survey_) Enter(height_, offset);
    }

private:
    std::uint8_t* Row() {
        if (!frame_ || y_ >= height_) return nullptr;
        const std::uint32_t fromTop = height_ - 1 - y_;
        if (fromTop < top_ || fromTop - top_ >= frame_->height) return nullptr;
        return frame_->Row(fromTop - top_);
    }

    // Moves up to row y; a survey marks each row of its grid that the move enters or passes.
    void Enter(std::uint64_t y, std::size_t offset) {
        const std::uint32_t to = std::uint32_t(std::min<std::uint64_t>(y, height_));
        if (survey_ && y_ < height_) {
            const std::uint64_t step = survey_->rowsPerMark;
            for (std::uint64_t row = (y_ / step + 1) * step; row <= to && row < height_;
                 row += step)
                survey_->marks[row / step] = {offset, x_, to};
        }
        y_ = to;
    }

    void Note(std::uint8_t index) {
        survey_->highestIndex = std::max(survey_->highestIndex, index);
    }

    std::uint32_t width_;
    std::uint32_t height_;
    int bitCount_;
    Frame* frame_;
    std::uint32_t top_;
    BmpRleSurvey* survey_;
    std::uint32_t x_ = 0;
    std::uint32_t y_ = 0;
};

// Walks the stream from start; returns where the walk stopped.
std::size_t WalkRle(ByteView stream, int bitCount, RleCanvas& canvas, std::size_t start = 0) {
    LittleEndianReader in("BMP RLE", stream, start);
    while (!canvas.Finished() && !canvas.PastFrame()) {
        const std::size_t at = in.Position();
        const std::uint8_t count = in.U8();
        const std::uint8_t code = in.U8();
        if (count != 0) {
            canvas.Run(count, code);
            continue;
        }
        switch (code) {
            case kEndOfLine:
                canvas.NextLine(in.Position());
                break;
            case kEndOfBitmap:
                canvas.EndOfBitmap(at);
                return in.Position();
            case kDelta: {
                const std::uint8_t dx = in.U8();
                const std::uint8_t dy = in.U8();
                canvas.Move(dx, dy, in.Position());
                break;
            }
            default: {
                const std::size_t bytes = bitCount == 8 ? code : (code + 1) / 2;
                canvas.Literal(code, in.Take(bytes));
                in.Skip(bytes % 2);  // literal runs end on a 16-bit boundary
            }
        }
    }
    return in.Position();
}

}  // namespace

void CheckBmpRle(ByteView stream, int bitCount, std::uint32_t width, std::uint32_t height) {
    RleCanvas canvas(width, height, bitCount);
    WalkRle(stream, bitCount, canvas);
}

void ExpandBmpRle(ByteView stream, int bitCount, Frame& frame) {
    RleCanvas canvas(frame.width, frame.height, bitCount, &frame);
    WalkRle(stream, bitCount, canvas);
}

BmpRleSurvey SurveyBmpRle(ByteView stream, int bitCount, std::uint32_t width,
                          std::uint32_t height) {
    constexpr std::uint32_t kMostMarks = 65536;
    BmpRleSurvey survey;
    survey.rowsPerMark = std::max<std::uint32_t>(1, (height + kMostMarks - 1) / kMostMarks);
    survey.marks.resize((height + survey.rowsPerMark - 1) / survey.rowsPerMark);
    RleCanvas canvas(width, height, bitCount, nullptr, 0, &survey);
    survey.end = WalkRle(stream, bitCount, canvas);
    return survey;
}

void ExpandBmpRleRows(ByteView stream, int bitCount, std::uint32_t height, const BmpRleMark& mark,
                      std::uint32_t top, Frame& strip) {
    RleCanvas canvas(strip.width, height, bitCount, &strip, top);
    canvas.Resume(mark);
    WalkRle(stream, bitCount, canvas, mark.offset);
}

}  // namespace zandrel
