#include <gtest/gtest.h>

#include "common/Exif.h"

namespace zandrel {
namespace {

// One IFD entry: tag, type, count and the 4-byte value field as raw bytes.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;
};

class ExifBuilder {
public:
    explicit ExifBuilder(bool bigEndian) : big_(bigEndian) {
        const std::uint8_t order = big_ ? 'M' : 'I';
        bytes_ = {order, order};
        U16(42);
        U32(8);
    }
    ExifBuilder& Ifd(std::initializer_list<Entry> entries) {
        U16(std::uint16_t(entries.size()));
        for (const Entry& e : entries) {
            U16(e.tag), U16(e.type), U32(e.count);
            // A SHORT value sits in the first two bytes of the value field.
            if (e.type == 3)
                U16(std::uint16_t(e.value)), U16(0);
            else
                U32(e.value);
        }
        U32(0);
        return *this;
    }
    Bytes Tiff() const { return bytes_; }
    Bytes WithMarker() const {
        Bytes out = {'E', 'x', 'i', 'f', 0, 0};
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    void U16(std::uint16_t v) {
        if (big_) bytes_.push_back(std::uint8_t(v >> 8));
        bytes_.push_back(std::uint8_t(v));
        if (!big_) bytes_.push_back(std::uint8_t(v >> 8));
    }
    void U32(std::uint32_t v) {
        if (big_)
            U16(std::uint16_t(v >> 16)), U16(std::uint16_t(v));
        else
            U16(std::uint16_t(v)), U16(std::uint16_t(v >> 16));
    }

    bool big_;
    Bytes bytes_;
};

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr Entry kMake = {0x010F, 2, 4, 0x006E615A};  // "Zan\0", inline

TEST(ExifOrientationTest, ReadsEveryValueInBothByteOrders) {
    for (const bool big : {false, true})
        for (std::uint32_t value = 1; value <= 8; ++value) {
            const ExifBuilder exif =
                ExifBuilder(big).Ifd({kMake, {kOrientation, kShort, 1, value}});
            EXPECT_EQ(ExifOrientation(exif.WithMarker()), int(value)) << big << " " << value;
            EXPECT_EQ(ExifOrientation(exif.Tiff()), int(value)) << big << " " << value;
        }
}

TEST(ExifOrientationTest, InvalidEntriesReadAsUpright) {
    const struct {
        const char* what;
        Entry entry;
    } cases[] = {
        {"value 0", {kOrientation, kShort, 1, 0}},  {"value 9", {kOrientation, kShort, 1, 9}},
        {"LONG type", {kOrientation, kLong, 1, 6}}, {"two values", {kOrientation, kShort, 2, 6}},
        {"other tag", {0x0110, kShort, 1, 6}},
    };
    for (const auto& c : cases)
        for (const bool big : {false, true})
            EXPECT_EQ(ExifOrientation(ExifBuilder(big).Ifd({c.entry}).WithMarker()), 1) << c.what;
}

TEST(ExifOrientationTest, MalformedBlocksReadAsUpright) {
    const Bytes good = ExifBuilder(false).Ifd({kMake, {kOrientation, kShort, 1, 6}}).Tiff();
    ASSERT_EQ(ExifOrientation(good), 6);
    // Cut anywhere before the end of the orientation entry.
    const std::size_t entryEnd = 8 + 2 + 2 * 12;
    for (std::size_t length = 0; length < entryEnd; ++length)
        EXPECT_EQ(ExifOrientation(ByteView(good).first(length)), 1) << "cut at " << length;

    Bytes farIfd = good;
    farIfd[4] = 0xF0;  // IFD offset beyond the block
    EXPECT_EQ(ExifOrientation(farIfd), 1);

    // More entries declared than the block holds, none of them the orientation.
    Bytes hugeCount = ExifBuilder(false).Ifd({kMake}).Tiff();
    hugeCount[8] = 0xFF, hugeCount[9] = 0xFF;
    EXPECT_EQ(ExifOrientation(hugeCount), 1);

    Bytes notTiff = good;
    notTiff[2] = 43;
    EXPECT_EQ(ExifOrientation(notTiff), 1);

    Bytes wrongMarker = ExifBuilder(false).Ifd({{kOrientation, kShort, 1, 6}}).WithMarker();
    wrongMarker[4] = 'x';
    EXPECT_EQ(ExifOrientation(wrongMarker), 1);
}

}  // namespace
}  // namespace zandrel
