// Pictures a batch may meet that cannot be read: cut short, or small files declaring a huge
// picture. Each fails the load with "Invalid image", fast and without a large allocation, and
// leaves the destination as it was.

#include <gtest/gtest.h>
#include <tiffio.h>
#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "CodecTable.h"
#include "ConvertImageFile.h"
#include "Errors.h"
#include "FixturePath.h"
#include "GifLayout.h"
#include "LargestAllocation.h"
#include "TempDir.h"
#include "Utf16.h"

namespace zandrel {
namespace {

using test::AllFixtures;
using test::FixturePath;
using test::GifFirstImageEnd;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const char* const kPictureExtensions[] = {".bmp",  ".png", ".jpg", ".gif", ".tif",
                                          ".tiff", ".ico", ".cur", ".webp"};

// Every fixture picture, named as FixturePath takes them.
std::vector<std::string> FixturePictures() {
    std::vector<std::string> pictures;
    for (const std::string& fixture : AllFixtures()) {
        const std::string extension = std::filesystem::path(fixture).extension().string();
        for (const char* known : kPictureExtensions)
            if (extension == known) pictures.push_back(fixture);
    }
    return pictures;
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}

// The end of a TIFF's first page: its directory and the last byte of its strips or tiles.
std::size_t TiffFirstPageEnd(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return 0;
    std::uint64_t end = TIFFCurrentDirOffset(tiff) + 2 + 12 * 4;
    std::uint64_t *offsets = nullptr, *counts = nullptr;
    const bool tiled = TIFFIsTiled(tiff);
    TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts);
    const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (std::uint32_t i = 0; offsets && counts && i < blocks; ++i)
        end = std::max(end, offsets[i] + counts[i]);
    TIFFClose(tiff);
    return std::size_t(end);
}

// How much of a fixture the decoder needs: the first image of the containers that hold
// several, a BMP up to the colour profile it embeds after its pixels (a profile cut short is
// ignored), the whole file otherwise.
std::size_t NeededLength(const std::string& fixture, const Bytes& bytes) {
    const std::string extension = std::filesystem::path(fixture).extension().string();
    constexpr std::uint32_t kProfileEmbedded = 0x4D424544, kV5HeaderSize = 124;
    if (extension == ".bmp" && Le32(bytes, 14) == kV5HeaderSize &&
        Le32(bytes, 14 + 56) == kProfileEmbedded)
        return 14 + Le32(bytes, 14 + 112);
    if (extension == ".gif") return GifFirstImageEnd(bytes);
    if (extension == ".ico" || extension == ".cur") return Le32(bytes, 18) + Le32(bytes, 14);
    if (extension == ".tif" || extension == ".tiff")
        return std::min(bytes.size(), TiffFirstPageEnd(FixturePath(fixture)));
    return bytes.size();
}

// The error's message; a refused picture must also say why.
std::string ConversionError(const std::string& source, const std::string& destination) {
    try {
        ConvertImageFile(FromUtf8(source), FromUtf8(destination));
    } catch (const EInvalidGraphic& error) {
        return error.what() + std::string(*error.Reason() ? "" : " without a reason");
    } catch (const EConversionError& error) {
        return error.what();
    }
    return "no error";
}

TEST(HostileInput, EveryFixtureCutShortIsInvalidAndLeavesTheDestinationAlone) {
    const std::vector<std::string> fixtures = FixturePictures();
    ASSERT_GT(fixtures.size(), 100u);
    const Bytes old = {'k', 'e', 'e', 'p'};
    for (const std::string& fixture : fixtures) {
        const Bytes whole = ReadFileBytes(FixturePath(fixture));
        const std::size_t needed = NeededLength(fixture, whole);
        ASSERT_GT(needed, 16u) << fixture;
        ASSERT_LE(needed, whole.size()) << fixture;
        for (const std::size_t cut :
             {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(16), needed / 4,
              needed / 2, needed * 3 / 4, needed * 7 / 8}) {
            SCOPED_TRACE(fixture + " cut to " + std::to_string(cut) + " of " +
                         std::to_string(whole.size()) + " bytes");
            TempDir dir;
            WriteFileBytes(dir / "source",
                           Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
            for (const char* destination : {"out.png", "out.gif", "out.dat"}) {
                WriteFileBytes(dir / destination, old);
                EXPECT_EQ(ConversionError(dir / "source", dir / destination), "Invalid image");
                EXPECT_EQ(ReadFileBytes(dir / destination), old);
            }
            EXPECT_EQ(dir.Entries(),
                      (std::vector<std::string>{"out.dat", "out.gif", "out.png", "source"}));
        }
    }
}

// ---- Bombs ---------------------------------------------------------------------------------

void PutLe16(Bytes& b, std::size_t at, std::uint32_t v) {
    b.at(at) = std::uint8_t(v), b.at(at + 1) = std::uint8_t(v >> 8);
}

void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    PutLe16(b, at, v & 0xFFFF), PutLe16(b, at + 2, v >> 16);
}

void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = std::uint8_t(v >> (24 - 8 * i));
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The side every bomb declares: within the limits (30000 x 30000 is 9 * 10^8 pixels), so only
// a check of the data against the declared size stops it before the frame is allocated.
constexpr std::uint32_t kSide = 30000;

Bytes BmpBomb() {
    Bytes b(54 + 100, 0);
    b[0] = 'B', b[1] = 'M';
    PutLe32(b, 10, 54), PutLe32(b, 14, 40), PutLe32(b, 18, kSide), PutLe32(b, 22, kSide);
    PutLe16(b, 26, 1), PutLe16(b, 28, 24);
    return b;
}

Bytes PngBomb() {
    Bytes png = ReadFileBytes(FixturePath("png/rgb8.png"));
    PutBe32(png, 16, kSide), PutBe32(png, 20, kSide);
    PutBe32(png, 29, Crc32(&png[12], 17));
    return png;
}

Bytes JpegBomb() {
    Bytes jpeg = ReadFileBytes(FixturePath("jpeg/baseline-420.jpg"));
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            jpeg[at + 5] = kSide >> 8, jpeg[at + 6] = kSide & 0xFF;  // height
            jpeg[at + 7] = kSide >> 8, jpeg[at + 8] = kSide & 0xFF;  // width
            return jpeg;
        }
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}

Bytes GifBomb() {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    PutLe16(gif, 6, kSide), PutLe16(gif, 8, kSide);
    Bytes image = {0x2c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b};
    PutLe16(image, 5, kSide), PutLe16(image, 7, kSide);
    gif.insert(gif.end(), image.begin(), image.end());
    return gif;
}

// An uncompressed 8-bit grey TIFF with one strip of 100 bytes.
Bytes TiffBomb() {
    const std::uint16_t tags[][3] = {{256, 4, 0}, {257, 4, 0}, {258, 3, 8},
                                     {259, 3, 1}, {262, 3, 1}, {273, 4, 0},
                                     {277, 3, 1}, {278, 4, 0}, {279, 4, 100}};
    Bytes b(8 + 2 + 12 * std::size(tags) + 4 + 100, 0);
    b[0] = 'I', b[1] = 'I', b[2] = 42;
    PutLe32(b, 4, 8);
    PutLe16(b, 8, std::uint32_t(std::size(tags)));
    const std::uint32_t stripOffset = 8 + 2 + 12 * std::uint32_t(std::size(tags)) + 4;
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        const std::size_t at = 10 + 12 * i;
        PutLe16(b, at, tags[i][0]), PutLe16(b, at + 2, tags[i][1]), PutLe32(b, at + 4, 1);
        std::uint32_t value = tags[i][2];
        if (tags[i][0] == 256 || tags[i][0] == 257 || tags[i][0] == 278) value = kSide;
        if (tags[i][0] == 273) value = stripOffset;
        PutLe32(b, at + 8, value);
    }
    return b;
}

Bytes IcoWith(const Bytes& image) {
    Bytes ico = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    PutLe32(ico, 14, std::uint32_t(image.size()));
    ico.insert(ico.end(), image.begin(), image.end());
    return ico;
}

Bytes IcoBitmapBomb() {
    Bytes dib(40 + 100, 0);
    PutLe32(dib, 0, 40), PutLe32(dib, 4, kSide), PutLe32(dib, 8, 2 * kSide);
    PutLe16(dib, 12, 1), PutLe16(dib, 14, 32);
    return IcoWith(dib);
}

// WebP: a lossless bitstream may describe a whole picture of one colour in a few bytes, so
// a small file declaring a large picture can be a real one; the bomb is an extended header
// whose canvas lies beyond the limits.
Bytes WebpBomb() {
    Bytes webp = ReadFileBytes(FixturePath("webp/lossy-alpha.webp"));
    const std::uint32_t side = 100000 - 1;
    webp[24] = std::uint8_t(side), webp[25] = std::uint8_t(side >> 8),
    webp[26] = std::uint8_t(side >> 16);
    webp[27] = std::uint8_t(side), webp[28] = std::uint8_t(side >> 8),
    webp[29] = std::uint8_t(side >> 16);
    return webp;
}

enum Outcome { kRefused = 0, kAllocationFailed = 1, kOtherError = 2, kDecoded = 3 };

// What decoding the bytes comes to.
Outcome Load(const Bytes& bytes) {
    try {
        const Codec* codec = FindCodecByContent(bytes);
        if (!codec) return kRefused;
        codec->decode(bytes);
        return kDecoded;
    } catch (const EInvalidGraphic&) {
        return kRefused;
    } catch (const std::bad_alloc&) {
        return kAllocationFailed;
    } catch (...) {
        return kOtherError;
    }
}

// The memory a check may take beyond what the process holds when it starts.
constexpr std::uint64_t kSpareMemory = std::uint64_t(256) << 20;

#ifdef _WIN32
// Windows has neither fork nor an address-space limit for one thread's work: the check runs
// here, and a request to operator new beyond the spare memory counts as the allocation that
// would have failed.
Outcome LoadInSmallAddressSpace(const Bytes& bytes) {
    test::LargestAllocation largest;
    const Outcome outcome = Load(bytes);
    return largest.Bytes() > kSpareMemory ? kAllocationFailed : outcome;
}

bool HoldsInSmallAddressSpace(const std::function<bool()>& check) {
    test::LargestAllocation largest;
    return check() && largest.Bytes() <= kSpareMemory;
}

// A file of the given size whose content past its head takes no disk: NTFS allocates the
// clusters of a grown file unless it is marked sparse first.
void GrowSparse(const std::string& path, std::uintmax_t size) {
    const HANDLE file = ::CreateFileW(std::filesystem::path(path).c_str(), GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD returned = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    ::CloseHandle(file);
    std::filesystem::resize_file(path, size);
}
#else
// Virtual memory the process holds now, in bytes.
std::uint64_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * std::uint64_t(sysconf(_SC_PAGESIZE));
}

// Allows the process the spare memory beyond what it holds now, so that a large allocation
// fails.
void LimitAddressSpace() {
    const rlim_t limit = AddressSpaceInUse() + kSpareMemory;
    const rlimit space{limit, limit};
    setrlimit(RLIMIT_AS, &space);
}

// Decodes the bytes in a child process with little address space to spare, so that a large
// allocation fails there (as std::bad_alloc, which the picture would otherwise turn into the
// same "Invalid image").
Outcome LoadInSmallAddressSpace(const Bytes& bytes) {
    const pid_t child = fork();
    if (child == 0) {
        LimitAddressSpace();
        _exit(Load(bytes));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? Outcome(WEXITSTATUS(status)) : kOtherError;
}

// Whether `check` returns true in a child process with little address space to spare.
bool HoldsInSmallAddressSpace(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        LimitAddressSpace();
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sparse: no disk taken.
void GrowSparse(const std::string& path, std::uintmax_t size) {
    std::filesystem::resize_file(path, size);
}
#endif

TEST(HostileInput, ABombFailsFastWithoutALargeAllocation) {
    const struct {
        const char* container;
        std::function<Bytes()> make;
    } bombs[] = {
        {"BMP", BmpBomb},
        {"PNG", PngBomb},
        {"JPEG", JpegBomb},
        {"GIF", GifBomb},
        {"TIFF", TiffBomb},
        {"ICO bitmap", IcoBitmapBomb},
        {"ICO PNG", [] { return IcoWith(PngBomb()); }},
        {"WebP", WebpBomb},
    };
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.container);
        const Bytes bytes = bomb.make();
        ASSERT_LT(bytes.size(), 4096u);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadInSmallAddressSpace(bytes), kRefused);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

        TempDir dir;
        WriteFileBytes(dir / "bomb", bytes);
        EXPECT_EQ(ConversionError(dir / "bomb", dir / "out.png"), "Invalid image");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bomb"});
    }
}

// A source larger than the memory the process may take is a read error, never an abort.
TEST(HostileInput, ASourceTooLargeToHoldIsAReadError) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a forked child with a limit on its address space; Windows has no "
                    "fork, and there the whole file is allocated and then read";
#endif
    TempDir dir;
    const std::string huge = dir / "huge.bmp";
    WriteFileBytes(huge, BmpBomb());
    GrowSparse(huge, std::uintmax_t(1) << 30);
    EXPECT_TRUE(HoldsInSmallAddressSpace(
        [&] { return ConversionError(huge, dir / "out.png") == "Stream read error"; }));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"huge.bmp"});
}

// A file no container recognises is refused from its first bytes: nothing the size of the
// file is read or allocated, so a child with little address space still gets the same error.
TEST(HostileInput, AHugeFileThatIsNoPictureIsRefusedFromItsFirstBytes) {
    const struct {
        const char* name;
        Bytes head;
    } files[] = {
        {"zeros.png", {}},
        {"video.jpg", {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}},
        {"archive.gif", {'P', 'K', 3, 4, 20, 0}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        TempDir dir;
        const std::string huge = dir / file.name;
        WriteFileBytes(huge, file.head);
        GrowSparse(huge, std::uintmax_t(3) << 30);
        EXPECT_TRUE(HoldsInSmallAddressSpace(
            [&] { return ConversionError(huge, dir / "out.png") == "Invalid image"; }));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{file.name});
    }
}

// The refusal above looks at only the first kProbeBytes, so every probe must decide there.
TEST(HostileInput, EveryContainerIsRecognisedFromItsFirstBytes) {
    for (const std::string& path : FixturePictures()) {
        SCOPED_TRACE(path);
        const Bytes bytes = ReadFileBytes(FixturePath(path));
        const ByteView head = ByteView(bytes).first(std::min(bytes.size(), kProbeBytes));
        EXPECT_EQ(FindCodecByContent(head), FindCodecByContent(bytes));
    }
}

}  // namespace
}  // namespace zandrel
