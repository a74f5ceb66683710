#include "PngIccp.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Errors.h"
#include "IccProfile.h"
#include "PngChunks.h"

namespace zandrel {

namespace {

constexpr std::size_t kMaxPngKeyword = 79;

// Printable Latin-1 (space to tilde, no-break space to y-umlaut) with every run of spaces
// made one and none left at either end.
std::string PngKeyword(const std::string& text) {
    std::string keyword;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool printable = (byte >= 0x20 && byte <= 0x7E) || byte >= 0xA1;
        if (!printable) continue;
        if (byte == ' ' && (keyword.empty() || keyword.back() == ' ')) continue;
        keyword.push_back(c);
    }
    if (keyword.size() > kMaxPngKeyword) keyword.resize(kMaxPngKeyword);
    while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
    return keyword;
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::vector<std::uint8_t> InflateIccpChunk(ByteView data) {
    const auto nul = std::find(
        data.begin(), data.begin() + std::min(data.size(), kMaxPngKeyword + 1), std::uint8_t(0));
    const std::size_t nameBytes = std::size_t(nul - data.begin());
    if (nameBytes == 0 || nameBytes > kMaxPngKeyword || data.size() < nameBytes + 2 ||
        data[nameBytes + 1] != 0)
        return {};
    const ByteView stream = data.subspan(nameBytes + 2);
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) return {};
    // Profiles compress a few times at most, so room for 16 times the stream nearly always
    // holds one. When it does not, the profile's header, inflated by then, declares its size:
    // one more pass inflates exactly that much, up to the bound.
    std::size_t room = std::clamp<std::size_t>(stream.size() * 16, 64 << 10, kMaxIccProfileBytes);
    for (int pass = 0; pass < 2; ++pass) {
        const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(room);
        std::size_t size = 0;
        const libdeflate_result result = libdeflate_zlib_decompress(
            decompressor.get(), stream.data(), stream.size(), out.get(), room, &size);
        if (result == LIBDEFLATE_SUCCESS)
            return std::vector<std::uint8_t>(out.get(), out.get() + size);
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE) return {};
        const std::size_t declared = ReadBigEndian32(out.get());
        if (declared <= room || declared > kMaxIccProfileBytes) return {};
        room = declared;
    }
    return {};
}

std::vector<std::uint8_t> MakeIccpChunk(ByteView profile) {
    std::string name = PngKeyword(ProfileDescription(profile));
    if (name.empty()) name = "ICC Profile";
    std::vector<std::uint8_t> chunk(name.begin(), name.end());
    chunk.insert(chunk.end(), {0, 0});  // end of the name, compression method 0 (zlib)
    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(9));
    if (!compressor) throw EWriteError();
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), profile.size());
    const std::size_t start = chunk.size();
    chunk.resize(start + bound);
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), profile.data(),
                                                      profile.size(), &chunk[start], bound);
    if (size == 0) throw EWriteError();
    chunk.resize(start + size);
    return chunk;
}

}  // namespace zandrel
