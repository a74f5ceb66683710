/*
 * Runs ConvertImageFile on fixture pictures and checks what arrives on disk: the bytes, the
 * decoded frame, the error text and the folder's listing. A typical test makes its own TempDir,
 * converts into it through Convert, then reads the result back with ReadFileBytes or Load. Failing
 * conversions go through MessageOf, which checks the exception's type and returns its text for
 * comparison. The expected system texts are chosen per platform in the constants near the top, so
 * the tests themselves hold no wording of the operating system.
 */
#include "ConvertImageFile.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>

#include "CodecTable.h"
#include "Errors.h"
#include "FileAccess.h"
#include "FixturePath.h"
#include "FrameCompare.h"
#include "Pam.h"
#include "Picture.h"
#include "TempDir.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::u16string U16(const std::string& text) {
    return FromUtf8(text);
}

// The system's own texts for the errors these tests meet: POSIX's wording on Linux, the
// text Windows gives in the user's language there.
#ifdef _WIN32
const std::string kNoSuchFile = SystemErrorText(ERROR_FILE_NOT_FOUND);
// Windows tells a missing folder from a missing file, so the two texts differ here; POSIX reports
// both with the same error.
const std::string kNoSuchFolder = SystemErrorText(ERROR_PATH_NOT_FOUND);
// Windows answers an attempt to open a folder as a file with "access denied", hence the same code
// as for kAccessDenied.
const std::string kIsAFolder = SystemErrorText(ERROR_ACCESS_DENIED);
const std::string kAccessDenied = SystemErrorText(ERROR_ACCESS_DENIED);
#else
const std::string kNoSuchFile = "No such file or directory";
const std::string kNoSuchFolder = kNoSuchFile;
const std::string kIsAFolder = "Is a directory";
const std::string kAccessDenied = "Permission denied";
#endif

// A path written with "/" in the host's own form.
std::string Native(const std::string& path) {
    return std::filesystem::path(path).make_preferred().string();
}

// Only for fixtures under convert/; those of other folders, such as ico/ and webp/, are named
// through FixturePath directly.
std::string Fixture(const std::string& name) {
    return FixturePath("convert/" + name);
}

void Convert(const std::string& source, const std::string& destination) {
    ConvertImageFile(U16(source), U16(destination));
}

Picture Load(const std::string& path) {
    Picture picture;
    picture.LoadFromFile(U16(path));
    return picture;
}

// The template argument is part of the check: an exception that is not an Error passes through
// uncaught, and GoogleTest fails the test for it.
template <typename Error>
std::string MessageOf(const std::string& source, const std::string& destination) {
    try {
        Convert(source, destination);
    } catch (const Error& error) {
        return error.what();
    }
    // Reached only when the conversion succeeded. ADD_FAILURE does not leave the function, so an
    // empty text is returned and the caller's comparison runs as well.
    ADD_FAILURE() << "no error converting " << source << " to " << destination;
    return {};
}

TEST(ConvertImageFile, CopiesTheBytesWhenTheContainerStaysOrTheExtensionNamesNone) {
    // The container is judged by content: png-content.jpg holds a PNG, so going to out.png is a
    // copy. Extensions such as .tif and .jpe name no codec, so a PNG sent to out.tif keeps its PNG
    // bytes. sideways.jpg shows that a copy leaves the orientation to the file's Exif data, and
    // the last case that neither dots in a folder nor a trailing dot count as an extension.
    const struct {
        const char* source;
        const char* destination;
    } cases[] = {
        {"photo.jpg", "out.jpg"},    {"alpha.png", "out.png"},
        {"bitmap.bmp", "out.bmp"},   {"palette.gif", "out.gif"},
        {"anim.gif", "out.GIF"},     {"photo.jpg", "out.jpeg"},
        {"alpha.png", "out.tif"},    {"bitmap.bmp", "out.tiff"},
        {"anim.gif", "noextension"}, {"pages.tiff", "out.tiff"},
        {"pages.tiff", "out.jpe"},   {"png-content.jpg", "out.png"},
        {"sideways.jpg", "out.jpg"}, {"scan.tiff", "out.dir.x/name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
        TempDir dir;
        // Needed for the case with a folder in its name; for the others the parent is the
        // temporary folder, which exists, and the call does nothing.
        std::filesystem::create_directories(
            std::filesystem::path(dir / c.destination).parent_path());
        Convert(Fixture(c.source), dir / c.destination);
        EXPECT_EQ(ReadFileBytes(dir / c.destination), ReadFileBytes(Fixture(c.source)));
    }
}

// The reference rendering with its alpha blended over white, as a picture without alpha
// shows it.
test::Rgba16Image OverWhite(test::Rgba16Image image) {
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        // 32-bit unsigned on purpose: the blend's sum is at most 65535 * 65535 = 4294836225, which
        // just fits, while a product of two 16-bit values would be computed as int and could
        // overflow. Alpha 0 gives 65535 (white), alpha 65535 leaves the colour, and black at alpha
        // 32768 becomes 32767.
        const std::uint32_t alpha = image.rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            image.rgba[i + c] =
                std::uint16_t((image.rgba[i + c] * alpha + 65535u * (65535u - alpha)) / 65535u);
        image.rgba[i + 3] = 65535;
    }
    return image;
}

TEST(ConvertImageFile, ReencodesTheFirstFrameIntoTheContainerTheExtensionNames) {
    const struct {
        const char* source;
        const char* destination;
        TWICImageFormat container;
        PixelFormat format;
        const char* reference;
        // Set where a picture with alpha goes to JPEG, which stores none; the reference is then
        // blended before the comparison.
        bool overWhite;
        // 0 for lossless containers. JPEG's 4:2:0 chroma smears a sharp yellow-on-black
        // edge by up to 130 levels in blue (ImageMagick's encoder gives the same pixel).
        double meanTolerance;
        // The limit for a single value, where meanTolerance bounds the average. JPEG targets get
        // 160 to leave room above the 130 levels named above; GIF gets 40 because a photo must be
        // reduced to at most 256 colours.
        int peakTolerance;
    } cases[] = {
        {"photo.jpg", "a.png", wifPng, PixelFormat::Rgb8, "photo.pam", false, 1, 2},
        {"photo.jpg", "a.bmp", wifBmp, PixelFormat::Rgb8, "photo.pam", false, 1, 2},
        {"photo.jpg", "a.gif", wifGif, PixelFormat::Indexed, "photo.pam", false, 4, 40},
        {"alpha.png", "a.bmp", wifBmp, PixelFormat::Rgba8, "alpha.pam", false, 0, 0},
        {"alpha.png", "a.jpg", wifJpeg, PixelFormat::Rgb8, "alpha.pam", true, 3, 160},
        {"bitmap.bmp", "a.png", wifPng, PixelFormat::Rgb8, "bitmap.pam", false, 0, 0},
        {"bitmap.bmp", "a.Jpg", wifJpeg, PixelFormat::Rgb8, "bitmap.pam", false, 3, 160},
        {"palette.gif", "a.png", wifPng, PixelFormat::Indexed, "palette.pam", false, 0, 0},
        {"palette.gif", "a.bmp", wifBmp, PixelFormat::Indexed, "palette.pam", false, 0, 0},
        {"scan.tiff", "a.png", wifPng, PixelFormat::Rgb8, "scan.pam", false, 0, 0},
        {"scan.tiff", "a.jpG", wifJpeg, PixelFormat::Rgb8, "scan.pam", false, 3, 160},
        {"anim.gif", "a.png", wifPng, PixelFormat::Indexed, "anim.pam", false, 0, 0},
        {"pages.tiff", "a.bmp", wifBmp, PixelFormat::Rgb8, "pages.pam", false, 0, 0},
        {"png-content.jpg", "a.JPG", wifJpeg, PixelFormat::Rgb8, "photo.pam", false, 3, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
        TempDir dir;
        Convert(Fixture(c.source), dir / c.destination);
        // The output must be the sole entry, so a temporary file left behind by the conversion
        // fails here.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.destination});
        const Picture output = Load(dir / c.destination);
        EXPECT_EQ(output.ImageFormat(), c.container);
        EXPECT_EQ(output.DecodedFrame().format, c.format);
        test::Rgba16Image reference = test::ReadPam(Fixture(c.reference));
        if (c.overWhite) reference = OverWhite(reference);
        EXPECT_TRUE(test::FrameResembles(output.DecodedFrame(), reference, c.meanTolerance,
                                         c.peakTolerance));
    }
}

TEST(ConvertImageFile, TransparentPixelsBecomeTheGifsTransparentIndex) {
    TempDir dir;
    Convert(Fixture("alpha.png"), dir / "a.gif");
    const Picture output = Load(dir / "a.gif");
    const Frame& frame = output.DecodedFrame();
    const test::Rgba16Image reference = test::ReadPam(Fixture("alpha.pam"));
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        // The reference has 16 bits a channel, where an 8-bit value v is v * 257. The limit is
        // thus 8-bit alpha 128: 127 (32639) must come out transparent, 128 (32896) opaque.
        const bool transparent = reference.rgba[i * 4 + 3] < 128 * 257;
        EXPECT_EQ(frame.palette.at(frame.pixels[i]).a == 0, transparent) << "pixel " << i;
    }
}

TEST(ConvertImageFile, TurnsAPictureUprightWhenItsExifOrientationSaysSo) {
    TempDir dir;
    Convert(Fixture("sideways.jpg"), dir / "upright.png");
    const Picture output = Load(dir / "upright.png");
    const Frame& frame = output.DecodedFrame();
    // ASSERT, because the lambdas below index with a fixed width of 16 and would read wrong
    // pixels, or past the end, in a frame of another size.
    ASSERT_EQ(frame.width, 16u);
    ASSERT_EQ(frame.height, 24u);
    const std::vector<std::uint16_t> rgba = test::ExpandToRgba16(frame);
    // Four values a pixel, so (8, 4) starts at (4 * 16 + 8) * 4 = 288. Dividing by 257 brings 16
    // bits back to 0..255.
    auto red = [&](std::uint32_t x, std::uint32_t y) { return rgba[(y * 16 + x) * 4] / 257; };
    auto blue = [&](std::uint32_t x, std::uint32_t y) { return rgba[(y * 16 + x) * 4 + 2] / 257; };
    // Red must be above and blue below. A turn in the wrong direction gives the same size with the
    // colours exchanged, so the size check alone would miss it. The wide limits allow for JPEG's
    // losses.
    EXPECT_GT(red(8, 4), 200);
    EXPECT_LT(blue(8, 4), 60);
    EXPECT_LT(red(8, 20), 60);
    EXPECT_GT(blue(8, 20), 200);
}

TEST(ConvertImageFile, ADestinationEqualToItsSourceIsRewritten) {
    TempDir dir;
    const std::string path = dir / "self.png";
    std::filesystem::copy_file(Fixture("alpha.png"), path);
    Convert(path, path);
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(Fixture("alpha.png")));

    // PNG content under a .jpg name: this one is really re-encoded onto itself, so the source must
    // be read completely before its file is replaced.
    const std::string misnamed = dir / "misnamed.jpg";
    std::filesystem::copy_file(Fixture("png-content.jpg"), misnamed);
    Convert(misnamed, misnamed);
    EXPECT_EQ(Load(misnamed).ImageFormat(), wifJpeg);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"misnamed.jpg", "self.png"}));
}

TEST(ConvertImageFile, AnExistingDestinationIsReplaced) {
    TempDir dir;
    WriteFileBytes(dir / "out.png", Bytes{'o', 'l', 'd'});
    Convert(Fixture("bitmap.bmp"), dir / "out.png");
    EXPECT_EQ(Load(dir / "out.png").ImageFormat(), wifPng);
}

// Icons, cursors and WebP pictures load as "other" containers: an extension of the table
// re-encodes them, any other copies their bytes.
TEST(ConvertImageFile, OtherContainersAreReencodedOrCopied) {
    const struct {
        const char* source;
        const char* reference;
    } sources[] = {
        {"ico/rgba32.ico", "ico/rgba32.pam"},
        {"ico/cursor.cur", "ico/cursor.pam"},
        {"webp/lossless-alpha.webp", "webp/lossless-alpha.pam"},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.source);
        const std::string path = FixturePath(source.source);
        EXPECT_EQ(Load(path).ImageFormat(), wifOther);
        TempDir dir;
        // No codec goes by .ico, so this is a plain copy for each source; the WebP picture keeps
        // its WebP bytes under that name.
        Convert(path, dir / "copy.ico");
        EXPECT_EQ(ReadFileBytes(dir / "copy.ico"), ReadFileBytes(path));
        Convert(path, dir / "out.png");
        const Picture output = Load(dir / "out.png");
        EXPECT_EQ(output.ImageFormat(), wifPng);
        EXPECT_EQ(output.DecodedFrame().format, PixelFormat::Rgba8);
        EXPECT_TRUE(test::FrameMatchesPam(output.DecodedFrame(), source.reference, 0));
    }
}

// Sources that fail the load; the destination must stay as it was.
TEST(ConvertImageFile, AnUnreadableSourceLeavesTheDestinationUntouched) {
    TempDir dir;
    WriteFileBytes(dir / "empty.png", {});
    std::filesystem::create_directory(dir / "folder.png");
    // Begins with "II" like a little-endian TIFF but has 0xBC where TIFF has 42, so it must not be
    // taken for one.
    WriteFileBytes(dir / "jpegxr.jxr", Bytes{'I', 'I', 0xBC, 0x01, 0x20, 0, 0, 0, 0, 0, 0, 0});
    Bytes truncated = ReadFileBytes(Fixture("photo.jpg"));
    truncated.resize(truncated.size() / 2);
    WriteFileBytes(dir / "truncated.jpg", truncated);
    const Bytes old = {'k', 'e', 'e', 'p'};
    // The fields are std::string because the paths are built at run time from the temporary
    // folder.
    const struct {
        std::string source;
        std::string message;
    } cases[] = {
        {dir / "missing.png", "Cannot open file \"" + dir / "missing.png" + "\". " + kNoSuchFile},
        {dir / "folder.png", "Cannot open file \"" + dir / "folder.png" + "\". " + kIsAFolder},
        {dir / "empty.png", "Invalid image"},
        {Fixture("text.txt"), "Invalid image"},
        {dir / "jpegxr.jxr", "Invalid image"},
        {dir / "truncated.jpg", "Invalid image"},
    };
    for (const auto& c : cases) {
        // One name that re-encodes and one that copies: even a plain copy must decode the source
        // first, or the truncated JPEG would be copied without an error.
        for (const char* destination : {"out.png", "out.dat"}) {
            SCOPED_TRACE(c.source + " -> " + destination);
            WriteFileBytes(dir / destination, old);
            // Caught as EConversionError so that one table can hold both the open errors and the
            // refused pictures.
            EXPECT_EQ(MessageOf<EConversionError>(c.source, dir / destination), c.message);
            EXPECT_EQ(ReadFileBytes(dir / destination), old);
        }
    }
}

TEST(ConvertImageFile, AMissingSourceIsNamedByItsFullPath) {
    // The folder "gone" need not exist: the path is made full and its ".." resolved as text, so
    // from /work the message names /work/nothing-here.png.
    TempDir dir;
    const std::string cwd = std::filesystem::current_path().make_preferred().string();
    EXPECT_EQ(MessageOf<EFOpenError>("gone/../nothing-here.png", dir / "out.png"),
              "Cannot open file \"" + Native(cwd + "/nothing-here.png") + "\". " + kNoSuchFile);
    EXPECT_TRUE(dir.Entries().empty());
}

// Makes a file read-only the host's way: its permission bits, or the read-only attribute.
void MakeReadOnly(const std::string& path) {
#ifdef _WIN32
    ::SetFileAttributesW(std::filesystem::path(path).c_str(), FILE_ATTRIBUTE_READONLY);
#else
    ::chmod(path.c_str(), 0444);
#endif
}

TEST(ConvertImageFile, ADestinationThatCannotBeCreatedIsACreateError) {
    TempDir dir;
    // In the host's own separators, because the message is expected to repeat the path exactly as
    // it was passed.
    const std::string inMissingFolder = dir / Native("no/such/folder/out.png");
    EXPECT_EQ(MessageOf<EFCreateError>(Fixture("photo.jpg"), inMissingFolder),
              "Cannot create file \"" + inMissingFolder + "\". " + kNoSuchFolder);
    const std::string readOnly = dir / "locked.bmp";
    WriteFileBytes(readOnly, Bytes{'o', 'l', 'd'});
    MakeReadOnly(readOnly);
    EXPECT_EQ(MessageOf<EFCreateError>(Fixture("photo.jpg"), readOnly),
              "Cannot create file \"" + readOnly + "\". " + kAccessDenied);
    // A refused destination keeps its content, and the listing below shows that nothing was left
    // beside it.
    EXPECT_EQ(ReadFileBytes(readOnly), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"locked.bmp"});
#ifdef _WIN32
    ::SetFileAttributesW(std::filesystem::path(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

#ifdef _WIN32
TEST(ConvertImageFile, AWriteThatFallsShortKeepsTheOldDestination) {
    GTEST_SKIP() << "needs a file-size limit (RLIMIT_FSIZE) in a forked child, which Windows "
                    "has not; the imaging tests check Windows' own refusals";
}
#else
TEST(ConvertImageFile, AWriteThatFallsShortKeepsTheOldDestination) {
    TempDir dir;
    const std::string destination = dir / "big.bmp";
    WriteFileBytes(destination, Bytes{'o', 'l', 'd'});
    // The size limit holds for the whole process and, with its hard value lowered too, cannot
    // normally be raised again, so it is set in a child and the test program stays unlimited.
    const pid_t child = ::fork();
    if (child == 0) {
        // By default this signal kills a process that writes past the limit; ignored, the write
        // fails with an error the converter can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Its pixels alone take 48 * 3 * 32 = 4608 bytes.
        const rlimit small{1024, 1024};  // the BMP of a 48 x 32 picture needs more
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The exit code carries the result: 3 for the expected error, 4 for another message, 5 for
        // another exception, 0 for no error. _exit skips destructors and exit handlers, so the
        // child neither cleans up the parent's TempDir nor goes on running tests.
        try {
            Convert(Fixture("photo.jpg"), destination);
        } catch (const EWriteError& error) {
            ::_exit(std::string(error.what()) == "Stream write error" ? 3 : 4);
        } catch (...) {
            ::_exit(5);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked first because the exit code means something only if the child ended by itself and
    // not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadFileBytes(destination), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"big.bmp"});
}
#endif

// The codec table decides on an extension (CodecTableTest); a destination takes the
// extension of its file's name, not a dot in its folders.
TEST(Destination, TakesTheCodecOfItsFileNamesExtension) {
    // A null codec stands for a copy. Case does not matter, and only the last extension counts:
    // cat.png.txt is no PNG.
    const struct {
        std::u16string path;
        const Codec* codec;
    } cases[] = {
        {u"/out/cat.PNG", &CodecFor(Container::Png)},
        {u"/out.gif/cat.jpg", &CodecFor(Container::Jpeg)},
        {u"/out.gif/cat", nullptr},
        {u"/out/cat.tif", nullptr},
        {u"/out/cat.png.txt", nullptr},
    };
    // Compares addresses: the destination must point at the very object CodecFor returns, not at
    // an equal one.
    for (const auto& c : cases) EXPECT_EQ(Destination(c.path).codec, c.codec) << ToUtf8(c.path);
}

}  // namespace
}  // namespace zandrel
