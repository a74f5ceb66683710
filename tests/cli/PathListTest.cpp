/*
 * Checks that one list of paths is read alike from UTF-8 and from UTF-16 in both byte orders.
 */
#include "PathList.h"

#include <gtest/gtest.h>

namespace zandrel::cli {
namespace {

using Paths = std::vector<std::u16string>;

// Writes the byte order mark and then the two bytes of each code unit, so 图 (U+56FE) becomes 56 FE
// or FE 56. A surrogate pair is simply two units in a row.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// The list mixes CRLF and LF, has a blank line that must yield no path, and ends without a line
// break. A mark with nothing after it gives no paths.
TEST(PathsFromUnicodeText, ReadsUtf8WithOrWithoutAMarkAndUtf16WithOne) {
    const std::u16string list = u"C:\\图片\\照片.jpg\r\n\r\nD:\\\U0001F600.png\n末行.gif";
    const Paths expected = {u"C:\\图片\\照片.jpg", u"D:\\\U0001F600.png", u"末行.gif"};
    const std::string utf8 =
        "C:\\\xE5\x9B\xBE\xE7\x89\x87\\\xE7\x85\xA7\xE7\x89\x87.jpg\r\n\r\n"
        "D:\\\xF0\x9F\x98\x80.png\n\xE6\x9C\xAB\xE8\xA1\x8C.gif";
    EXPECT_EQ(PathsFromUnicodeText(utf8), expected);
    EXPECT_EQ(PathsFromUnicodeText("\xEF\xBB\xBF" + utf8), expected);
    EXPECT_EQ(PathsFromUnicodeText(Utf16Bytes(list, false)), expected);
    EXPECT_EQ(PathsFromUnicodeText(Utf16Bytes(list, true)), expected);
    EXPECT_TRUE(PathsFromUnicodeText("").empty());
    EXPECT_TRUE(PathsFromUnicodeText("\xFF\xFE").empty());
}

}  // namespace
}  // namespace zandrel::cli
