/*
 * Turns the raw bytes of a path list into UTF-16 paths: Decode picks the encoding from the leading
 * bytes and drops the mark, then PathsFromUnicodeText splits the text at line feeds.
 */
#include "PathList.h"

#include "Utf16.h"

namespace zandrel::cli {

namespace {

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    // Comparing i + 1 avoids a wrap on empty input and drops an odd last byte.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Unsigned, or bytes from 0x80 up would sign-extend over the other half of the unit.
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text += bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    }
    return text;
}

std::u16string Decode(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return Utf16Units(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return Utf16Units(bytes.substr(2), true);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return FromUtf8(bytes);
}

}  // namespace

std::vector<std::u16string> PathsFromUnicodeText(std::string_view bytes) {
    const std::u16string text = Decode(bytes);
    std::vector<std::u16string> paths;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        // The CR goes before the test for emptiness, so "a\r\n\r\nb" gives just "a" and "b".
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        if (!line.empty()) paths.push_back(std::move(line));
        start = end + 1;
    }
    return paths;
}

}  // namespace zandrel::cli
