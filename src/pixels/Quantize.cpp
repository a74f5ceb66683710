#include "Quantize.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "PerThread.h"

namespace zandrel {

namespace {

constexpr std::uint32_t kTransparent = 0xFFFFFFFF;
constexpr std::size_t kMaxColours = 256;

// Each pixel as 0x00RRGGBB, or kTransparent when its alpha is under half.
template <typename Visit>
void ForEachColour(const Frame& frame, Visit visit) {
    const bool alpha = frame.format == PixelFormat::Rgba8;
    const std::size_t bpp = alpha ? 4 : 3;
    const std::uint8_t* p = frame.pixels.data();
    const std::size_t count = std::size_t(frame.width) * frame.height;
    for (std::size_t i = 0; i < count; ++i, p += bpp) {
        if (alpha && p[3] < 128)
            visit(i, kTransparent);
        else
            visit(i, std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
}

PaletteEntry ToEntry(std::uint32_t colour) {
    if (colour == kTransparent) return {0, 0, 0, 0};
    return {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour), 255};
}

Frame IndexedLike(const Frame& frame) {
    Frame indexed = MakeFrame(frame.width, frame.height, PixelFormat::Indexed);
    indexed.orientation = frame.orientation;
    return indexed;
}

int BitsFor(std::size_t entries) {
    int bits = 1;
    while ((std::size_t(1) << bits) < entries) bits *= 2;
    return bits;
}

// The exact palette when the frame has at most 256 distinct colours; false otherwise.
bool TryExactPalette(const Frame& frame, Frame& indexed) {
    std::unordered_map<std::uint32_t, std::uint8_t> slots;
    bool tooMany = false;
    std::uint32_t lastColour = 0x01000000;
    std::uint8_t lastSlot = 0;
    ForEachColour(frame, [&](std::size_t i, std::uint32_t colour) {
        if (tooMany) return;
        if (colour != lastColour) {
            auto [it, added] = slots.try_emplace(colour, std::uint8_t(slots.size()));
            if (added && slots.size() > kMaxColours) {
                tooMany = true;
                return;
            }
            lastColour = colour;
            lastSlot = it->second;
        }
        indexed.pixels[i] = lastSlot;
    });
    if (tooMany) return false;
    indexed.palette.resize(slots.size());
    for (const auto& [colour, slot] : slots) indexed.palette[slot] = ToEntry(colour);
    indexed.indexBits = BitsFor(slots.size());
    return true;
}

// Median cut over a histogram of 5 bits per channel.
constexpr int kBins = 32 * 32 * 32;

int BinOf(std::uint32_t colour) {
    return int((colour >> 19 & 31) << 10 | (colour >> 11 & 31) << 5 | (colour >> 3 & 31));
}

struct Bin {
    std::uint64_t count = 0;
    std::uint64_t sum[3] = {0, 0, 0};
    std::uint8_t slot = 0;  // palette entry of the box the bin ends in
};

// The histogram and the list of bins in use. A fresh 1 MiB table per call would cost more
// than quantising a small picture does, so each thread keeps one and a call clears only the
// bins it touched, on the way out whether it finished or threw.
struct Histogram {
    std::vector<Bin> bins = std::vector<Bin>(kBins);
    std::vector<int> occupied;
};

class BorrowedHistogram {
public:
    BorrowedHistogram() : histogram_(ThreadHistogram()) {}
    ~BorrowedHistogram() {
        for (int b : histogram_.occupied) histogram_.bins[b] = Bin{};
        histogram_.occupied.clear();
    }
    BorrowedHistogram(const BorrowedHistogram&) = delete;
    BorrowedHistogram& operator=(const BorrowedHistogram&) = delete;

    Histogram& operator*() { return histogram_; }

private:
    static Histogram& ThreadHistogram() { return PerThread<Histogram>(); }
    Histogram& histogram_;
};

struct Box {
    std::vector<int> bins;
    std::uint64_t pixels = 0;
};

int Axis(int bin, int channel) {
    return bin >> (10 - 5 * channel) & 31;
}

// The channel with the widest range in the box, and that range.
std::pair<int, int> WidestChannel(const Box& box) {
    int best = 0, bestRange = -1;
    for (int c = 0; c < 3; ++c) {
        int lo = 31, hi = 0;
        for (int bin : box.bins) lo = std::min(lo, Axis(bin, c)), hi = std::max(hi, Axis(bin, c));
        if (hi - lo > bestRange) best = c, bestRange = hi - lo;
    }
    return {best, bestRange};
}

std::vector<Box> MedianCut(const Histogram& histogram, std::size_t wanted) {
    Box all;
    all.bins = histogram.occupied;
    std::sort(all.bins.begin(), all.bins.end());
    for (int b : all.bins) all.pixels += histogram.bins[b].count;
    std::vector<Box> boxes{std::move(all)};
    while (boxes.size() < wanted) {
        // Split the most populous box that still spans more than one bin.
        auto target = boxes.end();
        for (auto it = boxes.begin(); it != boxes.end(); ++it)
            if (it->bins.size() > 1 && (target == boxes.end() || it->pixels > target->pixels))
                target = it;
        if (target == boxes.end()) break;
        const int channel = WidestChannel(*target).first;
        std::sort(target->bins.begin(), target->bins.end(),
                  [&](int a, int b) { return Axis(a, channel) < Axis(b, channel); });
        std::uint64_t half = 0;
        std::size_t split = 0;
        while (split + 1 < target->bins.size() && half * 2 < target->pixels)
            half += histogram.bins[target->bins[split++]].count;
        split = std::max<std::size_t>(split, 1);
        Box upper;
        upper.bins.assign(target->bins.begin() + split, target->bins.end());
        target->bins.resize(split);
        for (int b : upper.bins) upper.pixels += histogram.bins[b].count;
        target->pixels -= upper.pixels;
        boxes.push_back(std::move(upper));
    }
    return boxes;
}

void AdaptivePalette(const Frame& frame, Frame& indexed) {
    BorrowedHistogram borrowed;
    Histogram& histogram = *borrowed;
    bool transparent = false;
    ForEachColour(frame, [&](std::size_t, std::uint32_t colour) {
        if (colour == kTransparent) {
            transparent = true;
            return;
        }
        const int b = BinOf(colour);
        Bin& bin = histogram.bins[b];
        if (bin.count == 0) histogram.occupied.push_back(b);  // first, in case it throws
        ++bin.count;
        bin.sum[0] += colour >> 16 & 255, bin.sum[1] += colour >> 8 & 255,
            bin.sum[2] += colour & 255;
    });
    const std::vector<Box> boxes = MedianCut(histogram, kMaxColours - (transparent ? 1 : 0));
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0};
        for (int b : box.bins) {
            Bin& bin = histogram.bins[b];
            for (int c = 0; c < 3; ++c) sum[c] += bin.sum[c];
            bin.slot = std::uint8_t(indexed.palette.size());
        }
        const std::uint64_t n = std::max<std::uint64_t>(box.pixels, 1);
        indexed.palette.push_back({std::uint8_t((sum[0] + n / 2) / n),
                                   std::uint8_t((sum[1] + n / 2) / n),
                                   std::uint8_t((sum[2] + n / 2) / n), 255});
    }
    const std::uint8_t transparentSlot = std::uint8_t(indexed.palette.size());
    if (transparent) indexed.palette.push_back({0, 0, 0, 0});
    ForEachColour(frame, [&](std::size_t i, std::uint32_t colour) {
        indexed.pixels[i] =
            colour == kTransparent ? transparentSlot : histogram.bins[BinOf(colour)].slot;
    });
    indexed.indexBits = BitsFor(indexed.palette.size());
}

}  // namespace

Frame QuantizeToPalette(const Frame& frame) {
    Frame indexed = IndexedLike(frame);
    if (!TryExactPalette(frame, indexed)) AdaptivePalette(frame, indexed);
    return indexed;
}

}  // namespace zandrel
