#include "JpegStrips.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <limits>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include "Errors.h"
#include "JpegIccProfile.h"
#include "JpegMarkers.h"
#include "SrgbConversion.h"
#include "common/Exif.h"

namespace zandrel {

namespace {

// libjpeg reports failures by calling error_exit, which must not return: it jumps back to the
// setjmp of the call under way with the library's own text of the failure. Every function that
// calls into libjpeg under a setjmp holds no object with a destructor.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
};

void ExitWithMessage(j_common_ptr info) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// A warning (a truncated scan, a corrupt segment) ends the decoding as an error does, as the
// whole-frame decoder asks TurboJPEG to, with the warning's text.
void StopOnWarning(j_common_ptr info, int level) {
    if (level < 0) ExitWithMessage(info);
}

void InstallErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = ExitWithMessage;
    errors.manager.emit_message = StopOnWarning;
}

// --- Reading ---

bool CreateDecompress(jpeg_decompress_struct& info, JpegErrors& errors) {
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&info);
    return true;
}

bool StartDecompress(jpeg_decompress_struct& info, JpegErrors& errors, ByteView bytes,
                     J_COLOR_SPACE output) {
    if (setjmp(errors.jump)) return false;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = output;
    jpeg_start_decompress(&info);
    return true;
}

bool ReadHeader(jpeg_decompress_struct& info, JpegErrors& errors, ByteView bytes) {
    if (setjmp(errors.jump)) return false;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    return true;
}

bool ReadScanlines(jpeg_decompress_struct& info, JpegErrors& errors, JSAMPARRAY rows,
                   JDIMENSION count) {
    if (setjmp(errors.jump)) return false;
    for (JDIMENSION done = 0; done < count;) {
        const JDIMENSION got = jpeg_read_scanlines(&info, rows + done, count - done);
        if (got == 0) ERREXIT(&info, JERR_INPUT_EMPTY);
        done += got;
    }
    return true;
}

bool FinishDecompress(jpeg_decompress_struct& info, JpegErrors& errors) {
    if (setjmp(errors.jump)) return false;
    jpeg_finish_decompress(&info);
    return true;
}

// The colour space TurboJPEG reports for the stream, as the whole-frame decoder reads it; false
// where TurboJPEG refuses the headers.
bool TurboJpegColourSpace(ByteView bytes, int& colourSpace) {
    tjhandle decoder = tjInitDecompress();
    if (!decoder) return false;
    int width = 0, height = 0, subsampling = 0;
    const bool read =
        tjDecompressHeader3(decoder, bytes.data(), static_cast<unsigned long>(bytes.size()), &width,
                            &height, &subsampling, &colourSpace) == 0;
    tjDestroy(decoder);
    return read;
}

// Four-component JPEGs hold inverted CMYK: 255 means no ink. ImageMagick and Photoshop write
// them so (with an Adobe segment), and readers take every CMYK JPEG that way. Without a usable
// profile this naive conversion is all there is. It runs in place: each 4-byte source pixel
// lies at or after the 3-byte pixel written from it.
void InvertedCmykToRgbInPlace(std::uint8_t* pixels, std::size_t pixelCount) {
    for (std::size_t i = 0; i < pixelCount; ++i) {
        const std::uint8_t* cmyk = pixels + 4 * i;
        const unsigned k = cmyk[3];
        const std::uint8_t r = std::uint8_t((cmyk[0] * k + 127) / 255);
        const std::uint8_t g = std::uint8_t((cmyk[1] * k + 127) / 255);
        const std::uint8_t b = std::uint8_t((cmyk[2] * k + 127) / 255);
        std::uint8_t* rgb = pixels + 3 * i;
        rgb[0] = r, rgb[1] = g, rgb[2] = b;
    }
}

// What libjpeg is asked to decode to, and what the strips hold.
enum class JpegOutput { Gray, Rgb, Cmyk };

class JpegStripReader final : public StripReader {
public:
    JpegStripReader() { InstallErrors(errors_); }
    ~JpegStripReader() override {
        if (created_) jpeg_destroy_decompress(&info_);
    }

    // False when libjpeg refuses the headers or cannot start.
    bool Start(ByteView bytes, JpegOutput output) {
        static constexpr J_COLOR_SPACE kSpaces[] = {JCS_GRAYSCALE, JCS_EXT_RGB, JCS_CMYK};
        static constexpr int kComponents[] = {1, 3, 4};
        info_.err = &errors_.manager;
        created_ = CreateDecompress(info_, errors_);
        bytes_ = bytes;
        output_ = output;
        if (!created_ || !StartDecompress(info_, errors_, bytes, kSpaces[int(output)]) ||
            info_.output_components != kComponents[int(output)])
            return false;
        shape_.width = info_.output_width;
        shape_.height = info_.output_height;
        shape_.format = output == JpegOutput::Gray ? PixelFormat::Gray8 : PixelFormat::Rgb8;
        return true;
    }

    // A CMYK stream's profile converts its strips; the frame then carries none, as the
    // whole-frame decoder's does not.
    void SetDetails(std::vector<std::uint8_t> profile, int orientation) {
        if (output_ == JpegOutput::Cmyk)
            cmykProfile_ = std::move(profile);
        else
            shape_.iccProfile = std::move(profile);
        shape_.orientation = orientation;
    }

    std::uint32_t NaturalRows() const override {
        return std::uint32_t(info_.max_v_samp_factor) * DCTSIZE;
    }

    void ReadRows(Frame& strip) override {
        if (output_ == JpegOutput::Cmyk) return ReadCmykRows(strip);
        rows_.resize(strip.height);
        for (std::uint32_t y = 0; y < strip.height; ++y) rows_[y] = strip.Row(y);
        if (!ReadScanlines(info_, errors_, rows_.data(), strip.height)) ThrowDecodeError();
    }

    void Finish() override {
        if (!FinishDecompress(info_, errors_)) ThrowDecodeError();
    }

    std::pair<std::size_t, std::size_t> PassedBytes() const override {
        return {0, std::size_t(info_.src->next_input_byte - bytes_.data())};
    }

private:
    // Four bytes a pixel, decoded packed from the start of a buffer of the strip's frame and
    // turned into its RGB rows there, as the whole-frame decoder turns the whole frame.
    void ReadCmykRows(Frame& strip) {
        const std::size_t cmykRowBytes = std::size_t(strip.width) * 4;
        cmyk_.width = strip.width;
        cmyk_.height = strip.height;
        cmyk_.format = PixelFormat::Rgb8;
        cmyk_.pixels.resize(cmykRowBytes * strip.height);
        rows_.resize(strip.height);
        for (std::uint32_t y = 0; y < strip.height; ++y)
            rows_[y] = cmyk_.pixels.data() + y * cmykRowBytes;
        if (!ReadScanlines(info_, errors_, rows_.data(), strip.height)) ThrowDecodeError();
        ConvertDecodedCmyk(cmykProfile_, cmyk_);
        std::copy_n(cmyk_.pixels.begin(), strip.RowBytes() * strip.height, strip.pixels.begin());
    }

    [[noreturn]] void ThrowDecodeError() const {
        throw EInvalidGraphic(std::string("JPEG: ") + errors_.message);
    }

    jpeg_decompress_struct info_{};
    JpegErrors errors_;
    bool created_ = false;
    ByteView bytes_;
    std::vector<JSAMPROW> rows_;
    JpegOutput output_ = JpegOutput::Rgb;
    std::vector<std::uint8_t> cmykProfile_;
    Frame cmyk_;
};

// --- Writing ---

// Hands libjpeg's output to the sink a buffer at a time. A failure of the sink is kept, not
// thrown through libjpeg, and raised once libjpeg has returned.
struct SinkDestination {
    jpeg_destination_mgr manager;
    ByteSink* sink = nullptr;
    std::exception_ptr failure;
    JOCTET buffer[16384];

    void Deliver(std::size_t count) {
        if (failure || count == 0) return;
        try {
            sink->Append(ByteView(buffer, count));
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

SinkDestination& DestinationOf(j_compress_ptr info) {
    return *reinterpret_cast<SinkDestination*>(info->dest);
}

void InitDestination(j_compress_ptr info) {
    SinkDestination& destination = DestinationOf(info);
    destination.manager.next_output_byte = destination.buffer;
    destination.manager.free_in_buffer = sizeof destination.buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
    SinkDestination& destination = DestinationOf(info);
    destination.Deliver(sizeof destination.buffer);
    InitDestination(info);
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    SinkDestination& destination = DestinationOf(info);
    destination.Deliver(sizeof destination.buffer - destination.manager.free_in_buffer);
}

bool CreateCompress(jpeg_compress_struct& info, JpegErrors& errors) {
    if (setjmp(errors.jump)) return false;
    jpeg_create_compress(&info);
    return true;
}

// The settings TurboJPEG's tjCompress2 makes for the whole-frame encoder: quality 90 with the
// fast integer transform, 4:2:0 for colour, Huffman tables not optimised.
bool StartCompress(jpeg_compress_struct& info, JpegErrors& errors, const Frame& shape,
                   const std::vector<Bytes>& icc) {
    if (setjmp(errors.jump)) return false;
    const bool gray = shape.format == PixelFormat::Gray8;
    info.image_width = shape.width;
    info.image_height = shape.height;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_RGB;
    info.input_components = gray ? 1 : 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegEncodeQuality, TRUE);
    info.dct_method = JDCT_FASTEST;
    jpeg_set_colorspace(&info, gray ? JCS_GRAYSCALE : JCS_YCbCr);
    info.comp_info[0].h_samp_factor = gray ? 1 : 2;
    info.comp_info[0].v_samp_factor = gray ? 1 : 2;
    if (!gray) {
        for (int c = 1; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    for (const Bytes& segment : icc)
        jpeg_write_marker(&info, JPEG_APP0 + 2, segment.data(), unsigned(segment.size()));
    return true;
}

bool WriteScanlines(jpeg_compress_struct& info, JpegErrors& errors, JSAMPARRAY rows,
                    JDIMENSION count) {
    if (setjmp(errors.jump)) return false;
    for (JDIMENSION done = 0; done < count;) {
        const JDIMENSION put = jpeg_write_scanlines(&info, rows + done, count - done);
        if (put == 0) ERREXIT(&info, JERR_OUT_OF_MEMORY);
        done += put;
    }
    return true;
}

bool FinishCompress(jpeg_compress_struct& info, JpegErrors& errors) {
    if (setjmp(errors.jump)) return false;
    jpeg_finish_compress(&info);
    return true;
}

class JpegStripWriter final : public StripWriter {
public:
    JpegStripWriter(const Frame& shape, ByteSink& out) {
        InstallErrors(errors_);
        destination_.sink = &out;
        destination_.manager.init_destination = InitDestination;
        destination_.manager.empty_output_buffer = EmptyOutputBuffer;
        destination_.manager.term_destination = TermDestination;
        const std::vector<Bytes> icc =
            shape.iccProfile.empty() ? std::vector<Bytes>() : JpegIccPayloads(shape.iccProfile);
        info_.err = &errors_.manager;
        created_ = CreateCompress(info_, errors_);
        if (!created_) throw EWriteError();
        info_.dest = &destination_.manager;
        Check(StartCompress(info_, errors_, shape, icc));
    }
    ~JpegStripWriter() override {
        if (created_) jpeg_destroy_compress(&info_);
    }

    void WriteRows(const Frame& strip) override {
        rows_.resize(strip.height);
        for (std::uint32_t y = 0; y < strip.height; ++y)
            rows_[y] = const_cast<JSAMPROW>(strip.Row(y));
        Check(WriteScanlines(info_, errors_, rows_.data(), strip.height));
    }

    void Finish() override { Check(FinishCompress(info_, errors_)); }

private:
    void Check(bool done) const {
        if (destination_.failure) std::rethrow_exception(destination_.failure);
        if (!done) throw EWriteError();
    }

    jpeg_compress_struct info_{};
    JpegErrors errors_;
    SinkDestination destination_;
    bool created_ = false;
    std::vector<JSAMPROW> rows_;
};

}  // namespace

bool JpegHasOneScan(ByteView bytes) {
    if (bytes.size() > std::numeric_limits<unsigned long>::max()) return false;
    jpeg_decompress_struct info{};
    JpegErrors errors;
    InstallErrors(errors);
    info.err = &errors.manager;
    if (!CreateDecompress(info, errors)) return false;
    const bool one = ReadHeader(info, errors, bytes) && !info.progressive_mode &&
                     info.comps_in_scan == info.num_components;
    jpeg_destroy_decompress(&info);
    return one;
}

std::unique_ptr<StripReader> ReadJpegStrips(ByteView bytes) {
    if (bytes.size() > std::numeric_limits<unsigned long>::max()) return nullptr;
    // Several scans (progressive or not) make libjpeg buffer every coefficient of the picture;
    // such a stream, and one the whole-frame decoder refuses at once, is left to that decoder.
    const JpegStreamSurvey survey = SurveyJpegStream(bytes);
    if (!survey.hasFrame || survey.scans != 1 || survey.progressive) return nullptr;
    if (!survey.arithmetic && survey.entropyBytes < (survey.Blocks() + 7) / 8) return nullptr;
    try {
        CheckFrameSides(survey.width, survey.height);
    } catch (const EInvalidGraphic&) {
        return nullptr;
    }
    int colourSpace = TJCS_RGB;
    if (!TurboJpegColourSpace(bytes, colourSpace)) return nullptr;
    // TurboJPEG decodes YCCK to CMYK as libjpeg does when asked for CMYK.
    const JpegOutput output = colourSpace == TJCS_GRAY ? JpegOutput::Gray
                              : colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK
                                  ? JpegOutput::Cmyk
                                  : JpegOutput::Rgb;
    auto reader = std::make_unique<JpegStripReader>();
    if (!reader->Start(bytes, output)) return nullptr;
    reader->SetDetails(ReadJpegIccProfile(bytes), ExifOrientation(FirstExifSegment(bytes)));
    return reader;
}

void ConvertDecodedCmyk(ByteView profile, Frame& frame) {
    if (profile.empty() || !ConvertCmykToSrgbInPlace(profile, frame))
        InvertedCmykToRgbInPlace(frame.pixels.data(), std::size_t(frame.width) * frame.height);
}

std::unique_ptr<StripWriter> WriteJpegStrips(const Frame& shape, ByteSink& out) {
    const bool gray = shape.format == PixelFormat::Gray8;
    if (!gray && shape.format != PixelFormat::Rgb8) throw EWriteError();
    if (shape.width == 0 || shape.height == 0 || shape.width > 65535 || shape.height > 65535)
        throw EWriteError();
    return std::make_unique<JpegStripWriter>(shape, out);
}

}  // namespace zandrel
