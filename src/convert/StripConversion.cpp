#include "StripConversion.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "CodecTable.h"
#include "ColourForTarget.h"
#include "Errors.h"
#include "FileAccess.h"
#include "FileMapping.h"
#include "Naming.h"
#include "PassedBytes.h"
#include "PixelConvert.h"
#include "SrgbConversion.h"

namespace zandrel {

namespace {

// Rows are decoded in strips of about this many bytes (at least the rows the source's container
// decodes together): enough to keep the per-strip costs small, little beside a picture.
constexpr std::size_t kStripBytes = std::size_t(1) << 20;
// The largest page a mapping is let go by.
constexpr std::size_t kPageSlack = std::size_t(64) << 10;
// The source's bytes are copied this much at a time where the destination takes them as they are.
constexpr std::size_t kCopyBytes = std::size_t(4) << 20;

// The destination, opened at the first write. A failure to create or write it is kept, not
// thrown, until the source has been read to its end: the whole-picture path decodes first and
// writes after, so a damaged source is what it reports even where the destination fails too.
class DestinationSink final : public ByteSink {
public:
    explicit DestinationSink(const std::u16string& path) : path_(path) {}

    void Append(ByteView bytes) override {
        Attempt([&] { File().Append(bytes); });
    }
    void WriteAt(std::uint64_t offset, ByteView bytes) override {
        Attempt([&] { File().WriteAt(offset, bytes); });
    }
    // Raises a failure kept on the way, or puts the complete file in the old one's place.
    void Commit() {
        if (failure_) std::rethrow_exception(failure_);
        File().Commit();
    }

private:
    ReplacingFile& File() {
        if (!file_) file_ = std::make_unique<ReplacingFile>(path_);
        return *file_;
    }

    template <typename Write>
    void Attempt(const Write& write) {
        if (failure_) return;
        try {
            write();
        } catch (...) {
            failure_ = std::current_exception();
            file_.reset();
        }
    }

    const std::u16string& path_;
    std::unique_ptr<ReplacingFile> file_;
    std::exception_ptr failure_;
};

// What happens to the colour of each strip, decided once for the picture as Picture::Encode
// decides it for the whole frame.
enum class ColourStep { None, DropProfile, ConvertToSrgb };

// A frame of the shape's width, format and palette, with rows rows of pixels.
Frame StripOf(const Frame& shape, std::uint32_t rows) {
    Frame strip;
    strip.width = shape.width;
    strip.height = rows;
    strip.format = shape.format;
    strip.indexBits = shape.indexBits;
    strip.palette = shape.palette;
    strip.orientation = shape.orientation;
    strip.iccProfile = shape.iccProfile;
    strip.pixels.resize(strip.RowBytes() * rows, 0);
    return strip;
}

// The decoded strip as the target's encoder takes it: colour, then pixel format, each step one
// that works pixel by pixel, so that strips converted one by one make the frame converted whole.
Frame Prepared(Frame strip, ColourStep colour, const PixelStorage& target) {
    if (colour == ColourStep::DropProfile) strip.iccProfile.clear();
    if (colour == ColourStep::ConvertToSrgb) strip = ConvertedToSrgb(std::move(strip));
    return ToStoredFormat(std::move(strip), target);
}

// A strip's rows are counted on the widest its rows become on the way, decoded or converted
// (four bytes a pixel: CMYK before it is RGB, palette indices made RGBA), so that no buffer
// of a strip passes kStripBytes by much.
std::uint32_t StripRows(const Frame& shape, std::uint32_t naturalRows) {
    const std::size_t rowBytes =
        std::max<std::size_t>({shape.RowBytes(), std::size_t(shape.width) * 4, 1});
    const std::uint32_t natural = std::max<std::uint32_t>(naturalRows, 1);
    const std::size_t units = std::max<std::size_t>(kStripBytes / (rowBytes * natural), 1);
    return std::uint32_t(std::min<std::uint64_t>(units * natural, shape.height));
}

// One conversion in strips, once it is known to be one.
class StripRun {
public:
    StripRun(const FileMapping& source, StripReader& reader, const std::u16string& destination)
        : source_(source), reader_(reader), sink_(destination) {}

    // Starts the target's encoder; false when it cannot take this frame in strips. An encoder
    // that refuses the frame's size (beyond what its container stores) is refused at once,
    // before a pixel is read: the source's pixels could not change it.
    bool Aim(const Codec& target, const Frame& shape) {
        target_ = target.Storage();
        Frame first = Prepared(StripOf(shape, 1), colour_, target_);
        first.height = shape.height;
        first.pixels.clear();
        writer_ = target.writeStrips(first, sink_);
        return writer_ != nullptr;
    }

    void SetColour(ColourStep colour) { colour_ = colour; }

    // Reads every strip, hands each to the encoder, and completes the destination.
    void Run(bool copy) {
        const Frame& shape = reader_.Shape();
        const std::uint32_t rows = StripRows(shape, reader_.NaturalRows());
        try {
            for (std::uint32_t y = 0; y < shape.height; y += rows) {
                Frame strip = StripOf(shape, std::min(rows, shape.height - y));
                reader_.ReadRows(strip);
                source_.CheckWhole();
                Encode(std::move(strip));
                ReleasePassed();
            }
            reader_.Finish();
        } catch (const std::bad_alloc&) {
            throw EInvalidGraphic("out of memory while decoding");
        } catch (const EInvalidGraphic&) {
            // Zeros read where the file was cut short are no damage of the picture's.
            source_.CheckWhole();
            throw;
        }
        if (copy) Copy();
        if (writer_) Attempt([&] { writer_->Finish(); });
        if (encodeFailure_) std::rethrow_exception(encodeFailure_);
        source_.CheckWhole();
        sink_.Commit();
    }

private:
    void Encode(Frame strip) {
        if (writer_)
            Attempt([&] { writer_->WriteRows(Prepared(std::move(strip), colour_, target_)); });
    }

    // An encoder's failure ends the encoding, not the reading; it is raised once the source has
    // been read without fault, as the whole-picture path raises it after the decoding.
    template <typename Step>
    void Attempt(const Step& step) {
        try {
            step();
        } catch (const std::bad_alloc&) {
            encodeFailure_ = std::make_exception_ptr(EWriteError());
            writer_.reset();
        } catch (const EWriteError&) {
            encodeFailure_ = std::current_exception();
            writer_.reset();
        }
    }

    // Lets go of the source's pages the reader has newly passed.
    void ReleasePassed() {
        const auto [begin, end] = reader_.PassedBytes();
        if (begin >= end) return;
        if (released_.first == released_.second) {
            source_.Release(begin, end);
            released_ = {begin, end};
            return;
        }
        // Each release takes whole pages only, so each reaches a little into the last one,
        // and the page between two strips goes too.
        const auto [first, second] = released_;
        if (begin < first) source_.Release(begin, std::min(first + kPageSlack, second));
        if (end > second) source_.Release(second - std::min(kPageSlack, second - first), end);
        released_ = {std::min(begin, released_.first), std::max(end, released_.second)};
    }

    void Copy() {
        const ByteView bytes = source_.Bytes();
        for (std::size_t at = 0; at < bytes.size(); at += kCopyBytes) {
            const std::size_t end = std::min(bytes.size(), at + kCopyBytes);
            sink_.Append(bytes.subspan(at, end - at));
            source_.CheckWhole();
            source_.Release(at, end);
        }
    }

    const FileMapping& source_;
    StripReader& reader_;
    DestinationSink sink_;
    PixelStorage target_;
    ColourStep colour_ = ColourStep::None;
    std::unique_ptr<StripWriter> writer_;
    std::exception_ptr encodeFailure_;
    std::pair<std::size_t, std::size_t> released_{0, 0};
};

// Lets go of the source's pages that a reader's walk has passed over.
class ReleasePassedPages final : public PassedBytesListener {
public:
    explicit ReleasePassedPages(const FileMapping& mapping) : mapping_(mapping) {}

    void Passed(const std::uint8_t* begin, const std::uint8_t* end) override {
        const ByteView bytes = mapping_.Bytes();
        const std::uint8_t* first = bytes.data();
        if (begin < first || end > first + bytes.size()) return;
        mapping_.Release(std::size_t(begin - first), std::size_t(end - first));
    }

private:
    const FileMapping& mapping_;
};

// Whether a frame is large enough to be converted in strips: as large as the threshold, or
// beyond the limits of the whole-picture path.
bool WorthStrips(std::uint64_t width, std::uint64_t height, int bytesPerPixel,
                 std::uint64_t fromFrameBytes) {
    const FrameLimits& limits = CurrentFrameLimits();
    return width * height * std::uint64_t(bytesPerPixel) >= fromFrameBytes ||
           width * height > limits.maxPixels || width > limits.maxSide || height > limits.maxSide;
}

ColourStep ColourStepFor(const Frame& shape, const PixelStorage& target) {
    if (ColourReadyFor(shape, target)) return ColourStep::None;
    if (ProfileIsNearSrgb(shape.iccProfile, shape.format)) return ColourStep::DropProfile;
    return ColourStep::ConvertToSrgb;
}

}  // namespace

bool ConvertInStrips(const std::u16string& source, const std::u16string& destination,
                     std::uint64_t fromFrameBytes) {
    const FileMapping mapping(source);
    const ByteView bytes = mapping.Bytes();
    const Codec* codec = FindCodecByContent(bytes.first(std::min(bytes.size(), kProbeBytes)));
    if (!codec || !codec->readStrips) return false;
    const Codec* target = CodecWritingExtension(ExtensionPart(destination));
    const bool copy = !target || target->format == codec->format;
    // A target without an encoder in strips (GIF) needs the whole picture for its palette.
    if (!copy && !target->writeStrips) return false;

    // A small picture is left at once, on what its headers declare, before a reader looks
    // further into the file.
    if (fromFrameBytes > 0 && codec->declareFrame) {
        const std::optional<DeclaredFrame> declared = codec->declareFrame(bytes);
        if (!declared || !WorthStrips(declared->width, declared->height, declared->bytesPerPixel,
                                      fromFrameBytes))
            return false;
    }
    ReleasePassedPages releaser(mapping);
    const ListenForPassedBytes listening(releaser);
    std::unique_ptr<StripReader> reader;
    try {
        reader = codec->readStrips(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const EInvalidGraphic&) {
        mapping.CheckWhole();
        throw;
    }
    if (!reader) return false;
    // As Picture does: a profile that does not fit the pixels, or that Little CMS refuses, is
    // ignored. The reader's shape is what the strips carry.
    if (!reader->Shape().iccProfile.empty() &&
        !ProfileFitsFormat(reader->Shape().iccProfile, reader->Shape().format))
        reader->DropProfile();
    const Frame& shape = reader->Shape();
    if (!WorthStrips(shape.width, shape.height, BytesPerPixel(shape.format), fromFrameBytes))
        return false;
    // The Part's mended faults stay: a turned photo is written upright, which needs it whole.
    if (!copy && shape.orientation != 1) return false;
    // Where the pages read so far are let go, so is the walk over the headers.
    mapping.Release(0, bytes.size());

    StripRun run(mapping, *reader, destination);
    if (!copy) {
        run.SetColour(ColourStepFor(shape, target->Storage()));
        try {
            if (!run.Aim(*target, shape)) return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    run.Run(copy);
    return true;
}

std::optional<std::uint64_t> StripConversionBytes(const std::u16string& source,
                                                  const std::u16string& destination) {
    const FileMapping mapping(source);
    const ByteView bytes = mapping.Bytes();
    const Codec* codec = FindCodecByContent(bytes.first(std::min(bytes.size(), kProbeBytes)));
    if (!codec || !codec->readStrips || !codec->declareFrame) return std::nullopt;
    const Codec* target = CodecWritingExtension(ExtensionPart(destination));
    const bool copy = !target || target->format == codec->format;
    if (!copy && !target->writeStrips) return std::nullopt;
    const std::optional<DeclaredFrame> frame = codec->declareFrame(bytes);
    if (!frame || !frame->readsInStrips || (!copy && frame->orientation != 1) ||
        !WorthStrips(frame->width, frame->height, frame->bytesPerPixel, kStripsFromFrameBytes))
        return std::nullopt;
    // A decoded strip, the same strip converted, the encoder's own rows and the decoder's
    // buffers of a strip's height: a few strips in all, with the copy's buffer or pages mapped.
    // Strips hold whole units of the rows the container decodes together (a row of TIFF tiles).
    const std::uint64_t rowBytes = std::max<std::uint64_t>(frame->width * 4, 1);
    const std::uint64_t natural = std::max<std::uint32_t>(frame->naturalRows, 1);
    const std::uint64_t units = std::max<std::uint64_t>(kStripBytes / (rowBytes * natural), 1);
    const std::uint64_t rows = std::max<std::uint64_t>(units * natural, 16);
    return 6 * rows * rowBytes + kCopyBytes;
}

}  // namespace zandrel
