#include "Naming.h"

#include <gtest/gtest.h>

#include <string>

namespace zandrel {
namespace {

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

std::string Utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

struct ComponentCase {
    std::u16string path, folder, name, extension;
    PathStyle style;
};

TEST(PathComponents, SplitAtTheLastSeparator) {
    const ComponentCase cases[] = {
        {u"C:\\in.dir\\cat.tar.png", u"C:\\in.dir\\", u"cat.tar.png", u".png", W},
        {u"D:\\my.pics\\cat", u"D:\\my.pics\\", u"cat", u"", W},
        {u"C:cat.png", u"C:", u"cat.png", u".png", W},
        {u"cat", u"", u"cat", u"", W},
        {u"D:\\out\\.hidden", u"D:\\out\\", u".hidden", u".hidden", W},
        {u"D:\\out\\cat.", u"D:\\out\\", u"cat.", u".", W},
        {u"D:/a.b/cat", u"D:", u"/a.b/cat", u".b/cat", W},
        {u"/in.dir/cat.tar.png", u"/in.dir/", u"cat.tar.png", u".png", P},
        {u"/my.pics/cat", u"/my.pics/", u"cat", u"", P},
        {u"C:cat.png", u"", u"C:cat.png", u".png", P},
        {u"/out/.hidden", u"/out/", u".hidden", u".hidden", P},
        {u"/out/cat.", u"/out/", u"cat.", u".", P},
        {u"/a\\b.c\\d", u"/", u"a\\b.c\\d", u".c\\d", P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(FolderPart(c.path, c.style), c.folder);
        EXPECT_EQ(NamePart(c.path, c.style), c.name);
        EXPECT_EQ(ExtensionPart(c.path, c.style), c.extension);
    }
}

struct RuleCase {
    std::u16string a, b, expected;
    PathStyle style;
};

TEST(WithTrailingSeparator, AddsOneSeparatorToANonEmptyFolder) {
    const RuleCase cases[] = {
        {u"", u"", u"", W},
        {u"D:\\out", u"", u"D:\\out\\", W},
        {u"D:\\out\\", u"", u"D:\\out\\", W},
        {u"D:\\out\\\\", u"", u"D:\\out\\\\", W},
        {u"D:", u"", u"D:\\", W},
        {u"D:/out/", u"", u"D:/out/\\", W},
        {u"", u"", u"", P},
        {u"/out", u"", u"/out/", P},
        {u"/out/", u"", u"/out/", P},
        {u"/out//", u"", u"/out//", P},
        {u"out\\", u"", u"out\\/", P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.a));
        EXPECT_EQ(WithTrailingSeparator(c.a, c.style), c.expected);
    }
}

TEST(BuildTargetPath, PutsTheSourceNameIntoTheFolder) {
    const RuleCase cases[] = {
        {u"C:\\in\\cat.png", u"D:\\out", u"D:\\out\\cat.png", W},
        {u"C:\\in\\cat.png", u"D:\\out\\", u"D:\\out\\cat.png", W},
        {u"C:\\in\\cat.png", u"", u"cat.png", W},
        {u"C:\\in\\cat.png", u"D:", u"D:\\cat.png", W},
        {u"C:cat.png", u"out", u"out\\cat.png", W},
        {u"/in/cat.png", u"/out", u"/out/cat.png", P},
        {u"/in/cat.png", u"/out/", u"/out/cat.png", P},
        {u"/in/cat.png", u"", u"cat.png", P},
        {u"cat.png", u"out", u"out/cat.png", P},
        {u"/in/C:cat.png", u"/out", u"/out/C:cat.png", P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.a + u" + " + c.b));
        EXPECT_EQ(BuildTargetPath(c.a, c.b, c.style), c.expected);
    }
}

TEST(ReplaceExtension, ReplacesOnlyTheNamesLastDotOn) {
    const RuleCase cases[] = {
        {u"D:\\out\\cat.png", u".jpg", u"D:\\out\\cat.jpg", W},
        {u"D:\\out\\cat", u".png", u"D:\\out\\cat.png", W},
        {u"D:\\out\\cat.tar.gz", u"jpg", u"D:\\out\\cat.tar.jpg", W},
        {u"D:\\my.pics\\cat", u".jpg", u"D:\\my.pics\\cat.jpg", W},
        {u"D:\\out\\.hidden", u".jpg", u"D:\\out\\.jpg", W},
        {u"D:\\out\\cat.", u".jpg", u"D:\\out\\cat.jpg", W},
        {u"D:\\out\\CAT.PNG", u".JPG", u"D:\\out\\CAT.JPG", W},
        {u"D:\\out\\cat.png", u"..jpg", u"D:\\out\\cat..jpg", W},
        {u"D:\\out\\cat.png", u"", u"D:\\out\\cat.png", W},
        {u"/out/cat.png", u".jpg", u"/out/cat.jpg", P},
        {u"/out/cat", u".png", u"/out/cat.png", P},
        {u"/out/cat.tar.gz", u"jpg", u"/out/cat.tar.jpg", P},
        {u"/my.pics/cat", u".jpg", u"/my.pics/cat.jpg", P},
        {u"/out/.hidden", u".jpg", u"/out/.jpg", P},
        {u"/out/cat.", u".jpg", u"/out/cat.jpg", P},
        {u"/out/CAT.PNG", u".JPG", u"/out/CAT.JPG", P},
        {u"/out/cat.png", u"", u"/out/cat.png", P},
        {u"/out/a.b\\cat", u".jpg", u"/out/a.jpg", P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.a + u" + " + c.b));
        EXPECT_EQ(ReplaceExtension(c.a, c.b, c.style), c.expected);
    }
}

TEST(DestinationPath, IsTheFolderWithTheSourcesNameAndTheNewExtension) {
    const struct {
        std::u16string source, folder, extension, expected;
        PathStyle style;
    } cases[] = {
        {u"C:\\in\\cat.png", u"D:\\out", u".jpg", u"D:\\out\\cat.jpg", W},
        {u"C:\\in\\cat.tar.gz", u"D:", u"bmp", u"D:\\cat.tar.bmp", W},
        {u"C:\\in\\cat.png", u"", u"", u"cat.png", W},
        {u"/in/cat.png", u"/out/", u".gif", u"/out/cat.gif", P},
        {u"/in/a.b\\cat", u"/out", u".jpg", u"/out/a.jpg", P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.source + u" + " + c.folder + u" + " + c.extension));
        EXPECT_EQ(DestinationPath(c.source, c.folder, c.extension, c.style), c.expected);
    }
}

struct ShortenCase {
    std::u16string path;
    int limit;
    std::u16string expected;
    PathStyle style;
};

const std::u16string kName34 = u"abcdefghijklmnopqrstuvwxyz01234567";

TEST(ShortenPathForDisplay, KeepsTheNameAndCutsTheFolderOrCutsTheNamesHead) {
    const ShortenCase cases[] = {
        {u"C:\\Users\\Public\\Pictures\\Trips\\lake1.jpg", 40,
         u"C:\\Users\\Public\\Pictures\\Trips\\lake1.jpg", W},
        {u"C:\\Users\\Public\\Pictures\\Trips\\lake_at_dawn.jpg", 40,
         u"C:\\Users\\Public\\Pict...\\lake_at_dawn.jpg", W},
        {u"C:\\Users\\Public\\Pictures\\Family Trips\\lake.jpg", 40,
         u"C:\\Users\\Public\\Pictures\\Fam...\\lake.jpg", W},
        {u"E:\\pictures\\" + kName34, 40, u"E:...\\" + kName34, W},
        {u"E:\\pictures\\" + kName34 + u"8", 40, u"E:\\..." + kName34.substr(1) + u"8", W},
        {u"D:\\photos\\holiday\\IMG_beach_sunset_with_friends_and_family.png", 40,
         u"D:\\...sunset_with_friends_and_family.png", W},
        {u"\\\\server\\share\\scans\\a_very_long_scanned_document_page_final.bmp", 40,
         u"\\\\s...ng_scanned_document_page_final.bmp", W},
        {u"photos\\holiday\\summer\\IMG_beach_sunset_with_friends_and_family.png", 40,
         u"pho...sunset_with_friends_and_family.png", W},
        {u"C:IMG_beach_sunset_with_friends_and_family_all.png", 40,
         u"C:...et_with_friends_and_family_all.png", W},
        {u"a_name_without_any_folder_that_is_much_longer_than_forty.jpg", 40,
         u"...that_is_much_longer_than_forty.jpg", W},
        {u"C:\\abcdefgh.jpg", 6, u"C:\\...", W},
        {u"/home/public/Pictures/Trips/lake1.jpg", 40, u"/home/public/Pictures/Trips/lake1.jpg", P},
        {u"/home/public/Pictures/Family Trips/lake/lake.jpg", 40,
         u"/home/public/Pictures/Family.../lake.jpg", P},
        {u"/pictures/" + kName34 + u"8", 40, u"/pi..." + kName34.substr(1) + u"8", P},
        {u"/photos/holiday/IMG_beach_sunset_with_friends_and_family.png", 40,
         u"/ph...sunset_with_friends_and_family.png", P},
        {u"a_name_without_any_folder_that_is_much_longer_than_forty.jpg", 40,
         u"...that_is_much_longer_than_forty.jpg", P},
        {u"C:\\dir\\" + kName34, 40, u"..." + kName34, P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        const std::u16string shown = ShortenPathForDisplay(c.path, c.limit, c.style);
        EXPECT_EQ(shown, c.expected);
        EXPECT_LE(shown.size(), std::size_t(c.limit));
    }
}

TEST(ShortenPathForDisplay, ResultLengthAtTheLimitBoundary) {
    for (PathStyle style : {W, P}) {
        const std::u16string folder = style == W ? u"C:\\dir\\" : u"/dir/a/";
        const std::u16string exact = folder + std::u16string(40 - folder.size(), u'x');
        EXPECT_EQ(ShortenPathForDisplay(exact, 40, style), exact);
        const std::u16string longer = exact + u"y";
        EXPECT_EQ(ShortenPathForDisplay(longer, 40, style).size(), 40u);
    }
}

TEST(ShortenPathForDisplay, CountsSurrogatePairsAsTwoAndMayCutBetweenThem) {
    // U+1F600 is stored as the pair D83D DE00.
    const std::u16string smile = u"\U0001F600";
    ASSERT_EQ(smile.size(), 2u);
    // 20 smileys = 40 code units: exactly the limit.
    std::u16string name;
    for (int i = 0; i < 20; ++i) name += smile;
    EXPECT_EQ(ShortenPathForDisplay(name, 40, P), name);
    // 41 code units: step 3 keeps the last 34 code units, which start with a low surrogate.
    const std::u16string longer = u"x" + name;
    const std::u16string shown = ShortenPathForDisplay(longer, 40, P);
    EXPECT_EQ(shown.size(), 37u);
    EXPECT_EQ(shown.substr(0, 3), u"...");
    EXPECT_EQ(shown.substr(3), name.substr(6));
    // A 3-code-unit folder head cut inside a pair.
    const std::u16string folder = u"/" + smile + smile + u"/";
    const std::u16string path = folder + u"long_name_" + std::u16string(30, u'n');
    EXPECT_EQ(ShortenPathForDisplay(path, 40, P).substr(0, 3), folder.substr(0, 3));
}

}  // namespace
}  // namespace zandrel
