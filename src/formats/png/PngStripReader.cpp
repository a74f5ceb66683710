#include "PngStripReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Errors.h"
#include "PassedBytes.h"
#include "PngChunkIndex.h"
#include "PngColourTypes.h"
#include "PngFastDecoder.h"
#include "PngFilter.h"

namespace zandrel {

namespace {

// Rows are inflated this many bytes at a time, at least one row.
constexpr std::size_t kInflateBytes = std::size_t(256) << 10;

// The refusals of the fast reader for damaged image data, which the whole-frame decoder gives
// where libspng refuses the file too.
[[noreturn]] void RefuseStream() {
    throw EInvalidGraphic("PNG: image data is not a whole zlib stream with a matching checksum");
}

// The image data's rows, inflated a few at a time from the IDAT chunks in order and unfiltered
// one after the other.
class RowInflater {
public:
    RowInflater(const std::vector<ByteView>& idat, const PngFastPlan& plan)
        : idat_(idat),
          rowBytes_(plan.rowBytes),
          bytesPerPixel_(plan.bytesPerPixel),
          height_(plan.header.height),
          prior_(plan.rowBytes, 0) {
        const std::size_t rows = std::max<std::size_t>(kInflateBytes / (rowBytes_ + 1), 1);
        lines_.resize(std::min<std::size_t>(rows, height_) * (rowBytes_ + 1));
        if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
    }
    RowInflater(const RowInflater&) = delete;
    RowInflater& operator=(const RowInflater&) = delete;
    ~RowInflater() { inflateEnd(&stream_); }

    // The next row, unfiltered, as stored; valid until the next call.
    const std::uint8_t* Next() {
        if (next_ == filled_) Fill();
        std::uint8_t* line = lines_.data() + next_ * (rowBytes_ + 1);
        if (line[0] > std::uint8_t(PngFilter::Paeth))
            throw EInvalidGraphic("PNG: filter type " + std::to_string(line[0]) + " in row " +
                                  std::to_string(rowsDone_));
        UndoPngFilter(PngFilter(line[0]), line + 1, prior_.data(), rowBytes_, bytesPerPixel_,
                      line + 1);
        std::memcpy(prior_.data(), line + 1, rowBytes_);
        ++next_;
        ++rowsDone_;
        return line + 1;
    }

    // After the last row: the stream must end there with a matching checksum. Image data that
    // inflates to more than the rows, or bytes after the stream, the general reader passes
    // over, and so does this one.
    void Finish() {
        std::uint8_t more[64];
        while (true) {
            stream_.next_out = more;
            stream_.avail_out = sizeof more;
            const int result = Inflate();
            if (result == Z_STREAM_END || stream_.avail_out < sizeof more) return;
            if (result != Z_OK) RefuseStream();
        }
    }

    // How far into the file the image data has been read.
    const std::uint8_t* Reached() const {
        if (chunk_ == 0) return idat_.front().data();
        return stream_.next_in;
    }

private:
    // Inflates the next rows (as many as the buffer holds, or as remain) into the buffer.
    void Fill() {
        const std::size_t rows =
            std::min<std::size_t>(lines_.size() / (rowBytes_ + 1), height_ - rowsDone_);
        stream_.next_out = lines_.data();
        stream_.avail_out = uInt(rows * (rowBytes_ + 1));
        while (stream_.avail_out > 0) {
            const int result = Inflate();
            if (result == Z_STREAM_END && stream_.avail_out > 0) {
                const std::uint64_t produced = std::uint64_t(rowsDone_) * (rowBytes_ + 1) +
                                               rows * (rowBytes_ + 1) - stream_.avail_out;
                throw EInvalidGraphic(
                    "PNG: image data inflates to " + std::to_string(produced) + " of the " +
                    std::to_string(std::uint64_t(height_) * (rowBytes_ + 1)) + " bytes of rows");
            }
            if (result != Z_OK && result != Z_STREAM_END) RefuseStream();
        }
        next_ = 0;
        filled_ = rows;
    }

    // One step of inflating, fed from the chunks in turn; Z_BUF_ERROR once they are all used.
    int Inflate() {
        while (stream_.avail_in == 0 && chunk_ < idat_.size()) {
            passed_.Reached(idat_[chunk_].data());
            stream_.next_in = const_cast<Bytef*>(idat_[chunk_].data());
            stream_.avail_in = uInt(idat_[chunk_].size());
            ++chunk_;
        }
        if (stream_.avail_in == 0 && chunk_ == idat_.size() && ended_) return Z_STREAM_END;
        const int result = inflate(&stream_, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR) throw std::bad_alloc();
        if (result == Z_STREAM_END) ended_ = true;
        if (result == Z_BUF_ERROR && stream_.avail_in == 0 && chunk_ < idat_.size()) return Z_OK;
        return result;
    }

    const std::vector<ByteView>& idat_;
    std::size_t rowBytes_;
    int bytesPerPixel_;
    std::uint32_t height_;
    std::vector<std::uint8_t> prior_;
    std::vector<std::uint8_t> lines_;
    std::size_t next_ = 0, filled_ = 0;
    std::uint32_t rowsDone_ = 0;
    z_stream stream_{};
    std::size_t chunk_ = 0;
    bool ended_ = false;
    PassedBytesReporter passed_{idat_.front().data()};
};

class PngStripReader final : public StripReader {
public:
    PngStripReader(ByteView bytes, PngChunkIndex index, PngFastPlan plan)
        : bytes_(bytes), index_(std::move(index)), plan_(std::move(plan)) {
        shape_ = plan_.shape;
        // The palette grows, as the whole-frame decoder grows it, to the highest index the
        // pixels use: found by a pass over the image data before the strips.
        if (shape_.format == PixelFormat::Indexed &&
            shape_.palette.size() < (std::size_t(1) << plan_.header.bitDepth)) {
            RowInflater survey(index_.ImageData(), plan_);
            std::vector<std::uint8_t> row(shape_.width);
            std::uint8_t highest = 0;
            for (std::uint32_t y = 0; y < shape_.height; ++y) {
                StorePngRow(plan_, survey.Next(), row.data());
                highest = std::max(highest, *std::max_element(row.begin(), row.end()));
            }
            survey.Finish();
            if (highest >= shape_.palette.size())
                shape_.palette.resize(std::size_t(highest) + 1, {0, 0, 0, 255});
        }
        rows_.emplace(index_.ImageData(), plan_);
    }

    void ReadRows(Frame& strip) override {
        for (std::uint32_t i = 0; i < strip.height; ++i)
            StorePngRow(plan_, rows_->Next(), strip.Row(i));
    }

    void Finish() override { rows_->Finish(); }

    std::pair<std::size_t, std::size_t> PassedBytes() const override {
        const std::uint8_t* first = index_.ImageData().front().data();
        return {std::size_t(first - bytes_.data()), std::size_t(rows_->Reached() - bytes_.data())};
    }

private:
    ByteView bytes_;
    PngChunkIndex index_;
    PngFastPlan plan_;
    std::optional<RowInflater> rows_;
};

}  // namespace

std::unique_ptr<StripReader> ReadPngStrips(ByteView bytes) {
    PngChunkIndex index(bytes);
    if (!index.Header() || index.Header()->interlace != 0) return nullptr;
    std::variant<PngFastPlan, PngHandOver> planned = PlanPngFast(bytes, index, false);
    PngFastPlan* plan = std::get_if<PngFastPlan>(&planned);
    if (!plan) return nullptr;
    return std::make_unique<PngStripReader>(bytes, std::move(index), std::move(*plan));
}

}  // namespace zandrel
