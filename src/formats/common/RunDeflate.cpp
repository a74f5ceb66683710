#include "RunDeflate.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zandrel {

namespace {

// Deflate's limits: the longest match, the farthest distance, the longest codes.
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMaxDistance = 32768;
constexpr int kMaxCodeLength = 15;
constexpr int kMaxCodeLengthCodeLength = 7;
constexpr int kEndOfBlock = 256;

// The shortest match deflate codes.
constexpr std::size_t kMinMatch = 3;

// Symbols (literals and matches) in a block: a part of 512 KiB of a photograph's rows makes one
// to three blocks. On the benchmark's 40 photos, blocks of 16384 symbols (zlib's default) made
// the files 0.2% larger than these and took 2.5% more instructions (the tables followed the
// residuals' spread down the part no better than they cost).
constexpr std::size_t kBlockSymbols = 131072;

// The order in which the code-length code's lengths are written.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

struct LengthSymbol {
    std::uint16_t symbol;
    std::uint8_t extraBits;
    std::uint8_t extra;
};

// The length symbol of a match length (3 to 258) and its extra bits.
constexpr LengthSymbol LengthSymbolOf(std::size_t length) {
    if (length == 258) return {285, 0, 0};
    const std::size_t x = length - 3;
    if (x < 8) return {std::uint16_t(257 + x), 0, 0};
    const int extraBits = std::bit_width(x) - 3;
    return {std::uint16_t(257 + 4 * (extraBits + 1) + ((x >> extraBits) & 3)),
            std::uint8_t(extraBits), std::uint8_t(x & ((1u << extraBits) - 1))};
}

constexpr auto kLengthSymbols = [] {
    std::array<LengthSymbol, kMaxMatch + 1> table{};
    for (std::size_t length = 3; length <= kMaxMatch; ++length)
        table[length] = LengthSymbolOf(length);
    return table;
}();

struct DistanceSymbol {
    int symbol;
    int extraBits;
    std::uint32_t extra;
};

// The distance symbol of a distance (1 to 32768) and its extra bits.
DistanceSymbol DistanceSymbolOf(std::size_t distance) {
    const std::size_t x = distance - 1;
    if (x < 4) return {int(x), 0, 0};
    const int extraBits = std::bit_width(x) - 2;
    return {2 * (extraBits + 1) + int((x >> extraBits) & 1), extraBits,
            std::uint32_t(x & ((std::size_t(1) << extraBits) - 1))};
}

// Huffman code lengths for `count` symbols of frequencies `freq`, none longer than `limit`.
// Every code made is complete: when fewer than two symbols occur, unused ones are added, as an
// inflater may refuse a code of one symbol.
void BuildLengths(const std::uint32_t* freq, int count, int limit, std::uint8_t* lengths) {
    struct Leaf {
        std::uint32_t freq;
        int symbol;
    };
    Leaf leaves[288];
    int n = 0;
    for (int s = 0; s < count; ++s)
        if (freq[s]) leaves[n++] = {freq[s], s};
    for (int s = 0; n < 2 && s < count; ++s)
        if (!freq[s]) leaves[n++] = {0, s};
    std::sort(leaves, leaves + n, [](const Leaf& a, const Leaf& b) {
        return a.freq != b.freq ? a.freq < b.freq : a.symbol < b.symbol;
    });
    // Huffman's tree by two queues: the sorted leaves, and the inner nodes, which are made in
    // order of weight. Node k's parent is made after it, so depths follow from the root down.
    std::uint64_t weight[2 * 288];
    int parent[2 * 288];
    for (int k = 0; k < n; ++k) weight[k] = leaves[k].freq;
    int nextLeaf = 0, nextInner = n;
    const auto takeSmallest = [&](int made) {
        if (nextLeaf < n && (nextInner == made || weight[nextLeaf] <= weight[nextInner]))
            return nextLeaf++;
        return nextInner++;
    };
    for (int made = n; made < 2 * n - 1; ++made) {
        const int a = takeSmallest(made);
        const int b = takeSmallest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    int depth[2 * 288];
    depth[2 * n - 2] = 0;
    int lengthCount[64] = {};
    for (int k = 2 * n - 3; k >= 0; --k) depth[k] = depth[parent[k]] + 1;
    for (int k = 0; k < n; ++k) ++lengthCount[std::min(depth[k], limit)];
    // Codes cut to the limit leave the lengths' sum of 2^-length above 1; each step moves one
    // code to the longest length and splits a shorter one, lowering the sum by 2^-limit.
    std::uint32_t total = 0;
    for (int length = 1; length <= limit; ++length)
        total += std::uint32_t(lengthCount[length]) << (limit - length);
    while (total > (1u << limit)) {
        --lengthCount[limit];
        for (int length = limit - 1; length > 0; --length) {
            if (lengthCount[length]) {
                --lengthCount[length];
                lengthCount[length + 1] += 2;
                break;
            }
        }
        --total;
    }
    // The rarest symbols take the longest codes.
    std::fill_n(lengths, count, std::uint8_t(0));
    int k = 0;
    for (int length = limit; length > 0; --length)
        for (int i = 0; i < lengthCount[length]; ++i)
            lengths[leaves[k++].symbol] = std::uint8_t(length);
}

std::uint32_t ReverseBits(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
    return reversed;
}

// Deflate's canonical codes for the lengths, bit-reversed as deflate writes them.
template <typename CodeT>
void AssignCodes(const std::uint8_t* lengths, int count, CodeT* codes) {
    int lengthCount[kMaxCodeLength + 1] = {};
    for (int s = 0; s < count; ++s) ++lengthCount[lengths[s]];
    lengthCount[0] = 0;
    std::uint32_t next[kMaxCodeLength + 2] = {};
    std::uint32_t code = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        code = (code + std::uint32_t(lengthCount[length - 1])) << 1;
        next[length] = code;
    }
    for (int s = 0; s < count; ++s) {
        codes[s].length = lengths[s];
        codes[s].bits = lengths[s] ? ReverseBits(next[lengths[s]]++, lengths[s]) : 0;
    }
}

// How many bytes at `a` equal those at `b`, up to `limit`.
std::size_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t length = 0;
    for (; length + 16 <= limit; length += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + length));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + length));
        const unsigned differ = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xffff;
        if (differ) return length + std::size_t(std::countr_zero(differ));
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

// The byte counts of a span, in four tables so that repeated bytes do not wait on each other.
void AddHistogram(const std::uint8_t* bytes, std::size_t size, std::uint32_t (&counts)[4][256]) {
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts[0][bytes[i]];
        ++counts[1][bytes[i + 1]];
        ++counts[2][bytes[i + 2]];
        ++counts[3][bytes[i + 3]];
    }
    for (; i < size; ++i) ++counts[0][bytes[i]];
}

// One store of eight bytes on little-endian processors (GCC makes a loop of byte stores of the
// portable form at -O2).
void StoreLittleEndian64(std::uint8_t* out, std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, sizeof value);
    } else {
        for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(value >> (8 * i));
    }
}

}  // namespace

// Writes bits from the lowest up, as deflate packs them. Codes are added to a 64-bit buffer
// without a test for room; Flush stores the buffer's eight bytes and moves on by its whole
// bytes, leaving at most seven bits, so that up to 57 bits can be added between flushes. The
// buffer needs eight bytes of room past the end.
class BitWriter {
public:
    static constexpr unsigned kRoom = 57;

    explicit BitWriter(std::uint8_t* out) : out_(out) {}
    // Adds `count` bits; the bits added since the last flush come to at most kRoom.
    void Add(std::uint64_t bits, unsigned count) {
        buffer_ |= bits << count_;
        count_ += count;
    }
    void Flush() {
        StoreLittleEndian64(out_, buffer_);
        out_ += count_ / 8;
        buffer_ >>= count_ & ~7u;
        count_ &= 7;
    }
    // Up to 32 bits, flushed.
    void Put(std::uint32_t bits, unsigned count) {
        Add(bits, count);
        Flush();
    }
    // Pads with zero bits to a byte boundary and writes what is left; returns the end.
    std::uint8_t* Finish() {
        StoreLittleEndian64(out_, buffer_);
        return out_ + (count_ + 7) / 8;
    }

private:
    std::uint8_t* out_;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

RunDeflate::RunDeflate(ByteView data, std::size_t pixelBytes) : data_(data) {
    distances_[distanceCount_++] = 1;
    if (pixelBytes > 1 && pixelBytes <= kMaxDistance) distances_[distanceCount_++] = pixelBytes;
    FindMatches();
    CutBlocks();
    for (Block& block : blocks_) BuildCodes(block);
}

void RunDeflate::FindMatches() {
    const std::uint8_t* p = data_.data();
    const std::size_t n = data_.size();
    matches_.clear();
    // About one match in twenty bytes on a smooth photograph; reserved so that the list is
    // seldom copied as it grows.
    matches_.reserve(n / 16);
    std::size_t at = 0;
    while (at + kMinMatch <= n) {
        // Sixteen bytes at a time: a match starts only where three bytes in a row equal those
        // at one of the distances; most of a photograph's bytes start none. The last fifteen
        // bytes are tried one by one.
        std::size_t start = at;
        if (at + 16 <= n) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            unsigned starts = 0;
            for (int k = 0; k < distanceCount_; ++k) {
                if (at < distances_[k]) continue;
                const __m128i before =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - distances_[k]));
                const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, before)));
                starts |= same & (same >> 1) & (same >> 2);
            }
            starts &= 0x3fff;
            if (!starts) {
                at += 14;
                continue;
            }
            start += std::size_t(std::countr_zero(starts));
        }
        // The longest match at `start`; the earlier distance (a shorter code) on a tie.
        const std::size_t limit = std::min(kMaxMatch, n - start);
        std::size_t best = 0;
        int which = 0;
        for (int k = 0; k < distanceCount_; ++k) {
            if (start < distances_[k]) continue;
            const std::size_t length = MatchLength(p + start, p + start - distances_[k], limit);
            if (length >= kMinMatch && length > best) best = length, which = k;
        }
        if (best)
            matches_.push_back({std::uint32_t(start), std::uint16_t(best), std::uint8_t(which)});
        at = start + (best ? best : 1);
    }
}

void RunDeflate::CutBlocks() {
    blocks_.clear();
    std::size_t start = 0, firstMatch = 0;
    std::size_t room = kBlockSymbols;  // symbols left in the block being cut
    const auto close = [&](std::size_t end, std::size_t endMatch) {
        Block& block = blocks_.emplace_back();
        block.start = start, block.end = end;
        block.firstMatch = firstMatch, block.endMatch = endMatch;
        start = end, firstMatch = endMatch, room = kBlockSymbols;
    };
    const auto literals = [&](std::size_t from, std::size_t to, std::size_t endMatch) {
        while (to - from >= room) close(from += room, endMatch);
        room -= to - from;
    };
    std::size_t at = 0;
    for (std::size_t i = 0; i < matches_.size(); ++i) {
        const Match& m = matches_[i];
        literals(at, m.position, i);
        at = m.position + m.length;
        if (--room == 0) close(at, i + 1);
    }
    literals(at, data_.size(), matches_.size());
    if (blocks_.empty() || start < data_.size()) close(data_.size(), matches_.size());
}

void RunDeflate::BuildCodes(Block& block) const {
    const std::uint8_t* p = data_.data();
    std::uint32_t literalCounts[4][256] = {};
    std::uint32_t litlenFreq[288] = {};
    std::uint32_t distanceFreq[30] = {};
    DistanceSymbol distanceSymbols[2];
    for (int k = 0; k < distanceCount_; ++k) distanceSymbols[k] = DistanceSymbolOf(distances_[k]);
    std::size_t extraBits = 0;
    std::size_t at = block.start;
    for (std::size_t i = block.firstMatch; i < block.endMatch; ++i) {
        const Match& m = matches_[i];
        AddHistogram(p + at, m.position - at, literalCounts);
        const LengthSymbol& symbol = kLengthSymbols[m.length];
        ++litlenFreq[symbol.symbol];
        ++distanceFreq[distanceSymbols[m.distance].symbol];
        extraBits += symbol.extraBits + std::size_t(distanceSymbols[m.distance].extraBits);
        at = m.position + m.length;
    }
    AddHistogram(p + at, block.end - at, literalCounts);
    for (int b = 0; b < 256; ++b)
        litlenFreq[b] =
            literalCounts[0][b] + literalCounts[1][b] + literalCounts[2][b] + literalCounts[3][b];
    litlenFreq[kEndOfBlock] = 1;

    // Code lengths: symbols 286 and 287 and distances 30 and 31 never occur.
    std::uint8_t lengths[286 + 30];
    BuildLengths(litlenFreq, 286, kMaxCodeLength, lengths);
    std::uint8_t* distanceLengths = lengths + 286;
    BuildLengths(distanceFreq, 30, kMaxCodeLength, distanceLengths);
    AssignCodes(lengths, 286, block.literal);
    Code distanceCodes[30];
    AssignCodes(distanceLengths, 30, distanceCodes);
    for (std::size_t length = 3; length <= kMaxMatch; ++length) {
        const LengthSymbol& symbol = kLengthSymbols[length];
        const Code& code = block.literal[symbol.symbol];
        block.byLength[length] = {code.bits | std::uint32_t(symbol.extra) << code.length,
                                  std::uint8_t(code.length + symbol.extraBits)};
    }
    for (int k = 0; k < distanceCount_; ++k) {
        const Code& code = distanceCodes[distanceSymbols[k].symbol];
        block.distance[k] = {code.bits | distanceSymbols[k].extra << code.length,
                             std::uint8_t(code.length + distanceSymbols[k].extraBits)};
    }
    std::size_t bits = extraBits;
    for (int s = 0; s < 286; ++s) bits += std::size_t(litlenFreq[s]) * lengths[s];
    for (int s = 0; s < 30; ++s) bits += std::size_t(distanceFreq[s]) * distanceLengths[s];

    // The lengths, run-length coded with the code-length code's symbols 16 (repeat the last
    // length 3 to 6 times), 17 (3 to 10 zeros) and 18 (11 to 138 zeros).
    int litlenCount = 286;
    while (litlenCount > 257 && !lengths[litlenCount - 1]) --litlenCount;
    int distanceCount = 30;
    while (distanceCount > 1 && !distanceLengths[distanceCount - 1]) --distanceCount;
    std::uint8_t sequence[286 + 30];
    const int total = litlenCount + distanceCount;
    std::copy_n(lengths, litlenCount, sequence);
    std::copy_n(distanceLengths, distanceCount, sequence + litlenCount);
    struct Run {
        std::uint8_t symbol, extra;
    };
    std::vector<Run> runs;
    std::uint32_t codeLengthFreq[19] = {};
    for (int i = 0; i < total;) {
        const std::uint8_t value = sequence[i];
        int run = 1;
        while (i + run < total && sequence[i + run] == value) ++run;
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min(run, 138))
                runs.push_back({18, std::uint8_t(std::min(run, 138) - 11)});
            if (run >= 3) runs.push_back({17, std::uint8_t(run - 3)}), run = 0;
        } else {
            runs.push_back({value, 0}), --run;
            for (; run >= 3; run -= std::min(run, 6))
                runs.push_back({16, std::uint8_t(std::min(run, 6) - 3)});
        }
        for (; run > 0; --run) runs.push_back({value, 0});
    }
    for (const Run& r : runs) ++codeLengthFreq[r.symbol];
    std::uint8_t codeLengthLengths[19];
    BuildLengths(codeLengthFreq, 19, kMaxCodeLengthCodeLength, codeLengthLengths);
    Code codeLengthCodes[19];
    AssignCodes(codeLengthLengths, 19, codeLengthCodes);
    int codeLengthCount = 19;
    while (codeLengthCount > 4 && !codeLengthLengths[kCodeLengthOrder[codeLengthCount - 1]])
        --codeLengthCount;

    std::vector<Code>& header = block.header;
    header.clear();
    header.push_back({std::uint32_t(litlenCount - 257), 5});
    header.push_back({std::uint32_t(distanceCount - 1), 5});
    header.push_back({std::uint32_t(codeLengthCount - 4), 4});
    for (int i = 0; i < codeLengthCount; ++i)
        header.push_back({codeLengthLengths[kCodeLengthOrder[i]], 3});
    static constexpr std::uint8_t kExtraBits[3] = {2, 3, 7};
    for (const Run& r : runs) {
        const Code& code = codeLengthCodes[r.symbol];
        if (r.symbol < 16)
            header.push_back(code);
        else
            header.push_back({code.bits | std::uint32_t(r.extra) << code.length,
                              std::uint8_t(code.length + kExtraBits[r.symbol - 16])});
    }
    for (const Code& c : header) bits += c.length;
    block.bits = bits;
}

std::size_t RunDeflate::Size(bool last) const {
    // Each block's three header bits; a part that goes on adds an empty stored block (three
    // bits, padding, four bytes).
    std::size_t bits = 0;
    for (const Block& block : blocks_) bits += 3 + block.bits;
    return last ? (bits + 7) / 8 : (bits + 3 + 7) / 8 + 4;
}

// The writer is taken and given back by value, so that it lives in registers: stores through the
// output's bytes could otherwise alias it.
BitWriter RunDeflate::WriteBlock(const Block& block, bool final, BitWriter writer) const {
    writer.Put((final ? 1u : 0u) | 2u << 1, 3);  // final mark, dynamic Huffman codes
    for (const Code& c : block.header) writer.Put(c.bits, c.length);
    const std::uint8_t* p = data_.data();
    const Code* literal = block.literal;
    // Three literals' codes of at most 15 bits, and a match's length code with its extra bits
    // (at most 20 bits) and distance code with its extra bits (at most 28), fit the room.
    static_assert(3 * kMaxCodeLength <= BitWriter::kRoom);
    static_assert(kMaxCodeLength + 5 + kMaxCodeLength + 13 <= BitWriter::kRoom);
    std::size_t at = block.start;
    // The literals before each match, then the match; after the last match, the literals up to
    // the block's end.
    for (std::size_t i = block.firstMatch;; ++i) {
        const std::size_t to = i < block.endMatch ? matches_[i].position : block.end;
        for (; at + 3 <= to; at += 3) {
            const Code& a = literal[p[at]];
            const Code& b = literal[p[at + 1]];
            const Code& c = literal[p[at + 2]];
            writer.Add(a.bits, a.length);
            writer.Add(b.bits, b.length);
            writer.Add(c.bits, c.length);
            writer.Flush();
        }
        for (; at < to; ++at) writer.Add(literal[p[at]].bits, literal[p[at]].length);
        if (i == block.endMatch) break;
        const Match& m = matches_[i];
        writer.Add(block.byLength[m.length].bits, block.byLength[m.length].length);
        writer.Add(block.distance[m.distance].bits, block.distance[m.distance].length);
        writer.Flush();
        at = m.position + m.length;
    }
    writer.Flush();
    writer.Put(literal[kEndOfBlock].bits, literal[kEndOfBlock].length);
    return writer;
}

std::size_t RunDeflate::Write(bool last, std::uint8_t* out) const {
    BitWriter writer(out);
    for (const Block& block : blocks_)
        writer = WriteBlock(block, last && &block == &blocks_.back(), writer);
    if (last) return std::size_t(writer.Finish() - out);
    writer.Put(0, 3);  // an empty stored block that goes on: its header, then the padding
    std::uint8_t* end = writer.Finish();
    const std::uint8_t emptyStored[4] = {0x00, 0x00, 0xff, 0xff};
    std::memcpy(end, emptyStored, sizeof emptyStored);
    return std::size_t(end + sizeof emptyStored - out);
}

}  // namespace zandrel
