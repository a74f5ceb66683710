#include "TextColumns.h"

#include <gtest/gtest.h>

#include "Utf16.h"

namespace zandrel::cli {
namespace {

TEST(TextColumns, CountsWideCharactersTwiceAndMarksNever) {
    const struct {
        std::u16string text;
        int columns;
    } cases[] = {
        {u"", 0},
        {u"photo.jpg", 9},
        {u"扫描件.tiff", 11},     // three Chinese characters, two columns each
        {u"ｆｕｌｌ", 8},         // full-width Latin letters
        {u"한글", 4},             // Hangul syllables
        {u"e\u0301te\u0301", 3},  // "été" with combining acute accents
        {u"\U0001F600.png", 6},   // an emoji, one character in two UTF-16 units
        {u"\U00020000", 2},       // CJK extension B, beyond the first plane
        {u"a\xDC80"
         u"b",
         3},  // a byte that is not UTF-8, shown as one U+FFFD
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(TextColumns(c.text), c.columns);
    }
}

TEST(TextColumns, FitKeepsTheEndAndNeverCutsACharacter) {
    const struct {
        std::u16string text;
        int columns;
        std::u16string fitted;
    } cases[] = {
        {u"/pictures/photo.jpg", 19, u"/pictures/photo.jpg"},  // fits exactly
        {u"/pictures/photo.jpg", 12, u"...photo.jpg"},
        {u"/pictures/photo.jpg", 3, u"..."},
        {u"/pictures/photo.jpg", 2, u".."},
        {u"/pictures/photo.jpg", 0, u""},
        {u"/照片/扫描件.tiff", 14, u"...扫描件.tiff"},              // 3 + 6 + 5 columns
        {u"/照片/扫描件.tiff", 13, u"...描件.tiff"},                // half of 扫 does not fit
        {u"/a/\U0001F600\U0001F600.png", 9, u"...\U0001F600.png"},  // the pair stays whole
        {u"/a/e\u0301te\u0301", 5, u"...te\u0301"},                 // no accent on its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text) + " in " + std::to_string(c.columns));
        const std::u16string fitted = FitEndInColumns(c.text, c.columns);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_LE(TextColumns(fitted), std::max(c.columns, 0));
    }
}

TEST(TextColumns, PrintableTextKeepsALineALine) {
    EXPECT_EQ(PrintableText(u"a\nb\tc\x7F.jpg"), u"a?b?c?.jpg");
    EXPECT_EQ(PrintableText(u"照片\xDC80\U0001F600"), u"照片\uFFFD\U0001F600");
}

}  // namespace
}  // namespace zandrel::cli
