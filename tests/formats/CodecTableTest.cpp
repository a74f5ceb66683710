// The codec table: one entry per container, each found by its own identity, and the mapping
// from a destination extension to a container read from the entries themselves.

#include "CodecTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "FixturePath.h"

namespace zandrel {
namespace {

using test::FixturePath;
using test::ReadFileBytes;

TEST(CodecTable, EachContainerHasOneEntryAndWritesWhatItDeclares) {
    std::set<Container> seen;
    for (const Codec* codec : AllCodecs()) {
        SCOPED_TRACE(int(codec->container));
        EXPECT_TRUE(seen.insert(codec->container).second) << "listed twice";
        EXPECT_EQ(&CodecFor(codec->container), codec);
        EXPECT_EQ(codec->writtenExtensions.empty(), codec->encode == nullptr);
        EXPECT_EQ(codec->storedFormats.empty(), codec->encode == nullptr);
        for (const std::u16string_view extension : codec->writtenExtensions) {
            EXPECT_EQ(CodecWritingExtension(extension), codec);
            EXPECT_EQ(EncoderFor(codec->format), codec);
        }
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(CodecTable, DestinationExtensionsNameTheFourWrittenContainersIgnoringAsciiCase) {
    const struct {
        std::u16string_view extension;
        const Codec* codec;
    } cases[] = {
        {u".bmp", &CodecFor(Container::Bmp)},
        {u".PNG", &CodecFor(Container::Png)},
        {u".jPg", &CodecFor(Container::Jpeg)},
        {u".Gif", &CodecFor(Container::Gif)},
        {u".jpeg", nullptr},
        {u".tif", nullptr},
        {u".ico", nullptr},
        {u".webp", nullptr},
        {u"png", nullptr},
        {u".png ", nullptr},
        {u"", nullptr},
        {u".\u0130co", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodecWritingExtension(c.extension), c.codec)
            << std::string(c.extension.begin(), c.extension.end());
    EXPECT_EQ(EncoderFor(wifTiff), nullptr);
    EXPECT_EQ(EncoderFor(wifWMPhoto), nullptr);
    EXPECT_EQ(EncoderFor(wifOther), nullptr);
}

// ICO and WebP are told apart inside, while the picture object reports both as "other".
TEST(CodecTable, IcoAndWebpHaveTheirOwnIdentityAndReportOther) {
    const Codec* ico = FindCodecByContent(ReadFileBytes(FixturePath("ico/pal1.ico")));
    const Codec* webp = FindCodecByContent(ReadFileBytes(FixturePath("webp/lossy.webp")));
    ASSERT_TRUE(ico && webp);
    EXPECT_EQ(ico->container, Container::Ico);
    EXPECT_EQ(webp->container, Container::Webp);
    EXPECT_EQ(ico->format, wifOther);
    EXPECT_EQ(webp->format, wifOther);
}

}  // namespace
}  // namespace zandrel
