/*
 * Checks that file names of arbitrary bytes survive the trip to UTF-16 and back, and what becomes
 * of the escapes when such a name is shown.
 */
#include <gtest/gtest.h>

#include "Utf16.h"

namespace zandrel {
namespace {

// A byte that is not part of valid UTF-8 becomes the lone surrogate U+DC00 plus its value, so 0xD5
// gives U+DCD5. In the GBK case the last two bytes happen to form valid UTF-8 and decode to
// U+01AC.
TEST(FileNames, EveryByteSequenceComesBackUnchanged) {
    const struct {
        const char* what;
        std::string bytes;
        std::u16string decoded;
    } cases[] = {
        {"UTF-8", "图片/\xF0\x9F\x98\x80.png", u"图片/\U0001F600.png"},
        {"GBK 照片", "\xD5\xD5\xC6\xAC", u"\xDCD5\xDCD5\u01AC"},
        {"cut sequence at the end", "a\xE5\x9B", u"a\xDCE5\xDC9B"},
        {"encoded surrogate", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
        {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"lone continuation, 0xFF", "\x80x\xFF", u"\xDC80x\xDCFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FromFileName(c.bytes), c.decoded);
        EXPECT_EQ(ToFileName(FromFileName(c.bytes)), c.bytes);
    }
}

TEST(FileNames, ShowAnEscapedByteAsTheReplacementCharacter) {
    EXPECT_EQ(ToUtf8(FromFileName("\xD5\xD5\xC6\xAC.png")), "\uFFFD\uFFFD\u01AC.png");
    // A lone surrogate that stands for no byte, from a window's text, is no name's byte.
    EXPECT_EQ(ToFileName(u"\xD800-\xDC20"), "\uFFFD-\uFFFD");
}

}  // namespace
}  // namespace zandrel
