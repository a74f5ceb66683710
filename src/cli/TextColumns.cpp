/*
 * Measures and shortens UTF-16 text by the terminal columns it takes. Characters splits the text
 * into code points that remember their place in it; CharacterColumns looks each value up in the
 * range tables, and the other functions add up, replace or cut on that basis. Cuts fall between
 * entries of Characters, so a surrogate pair stays whole.
 */
#include "TextColumns.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace zandrel::cli {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// East Asian Wide and Fullwidth characters, and the emoji blocks terminals draw wide.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x18CFF},
    {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Combining marks, zero-width spaces and joiners, variation selectors.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},   {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF},   {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0x302A, 0x302F},   {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Binary search over inclusive ranges, which must be sorted and must not overlap within a table.
// For 0x2616 in kWide it finds the range starting at 0x2648, steps back to 0x2614-0x2615 and
// answers no. A character below the first range has nothing to step back to.
template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t character) {
    const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), character,
                                        [](char32_t c, const Range& r) { return c < r.first; });
    return after != std::begin(ranges) && character <= std::prev(after)->last;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One character of a UTF-16 text: where it starts, how many units it takes, what it is.
struct Character {
    std::size_t start;
    std::size_t units;
    char32_t value;
};

std::vector<Character> Characters(std::u16string_view text) {
    std::vector<Character> characters;
    for (std::size_t i = 0; i < text.size();) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t value =
                0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            characters.push_back({i, 2, value});
            i += 2;
        } else {
            const bool unpaired = IsHighSurrogate(unit) || IsLowSurrogate(unit);
            // Only the value is replaced; start and units still describe the original text.
            characters.push_back({i, 1, unpaired ? char32_t(0xFFFD) : char32_t(unit)});
            ++i;
        }
    }
    return characters;
}

}  // namespace

int CharacterColumns(char32_t character) {
    // Zero width is tested first because kWide covers some of these marks, such as 0x302A-0x302F
    // and 0x3099-0x309A.
    if (InRanges(kZeroWidth, character)) return 0;
    return InRanges(kWide, character) ? 2 : 1;
}

int TextColumns(std::u16string_view text) {
    int columns = 0;
    for (const Character& character : Characters(text))
        columns += CharacterColumns(character.value);
    return columns;
}

std::u16string PrintableText(std::u16string_view text) {
    std::u16string printable;
    printable.reserve(text.size());
    for (const Character& character : Characters(text)) {
        if (character.value < 0x20 || character.value == 0x7F)
            printable += u'?';
        else if (character.value == 0xFFFD)
            printable += u'\uFFFD';
        else
            printable.append(text.substr(character.start, character.units));
    }
    return printable;
}

// Three wide characters followed by ".png" take 10 columns. With a limit of 8, room is 5: ".png"
// uses 4 and the next wide character would make 6, so the result is "....png", 7 columns.
std::u16string FitEndInColumns(std::u16string_view text, int columns) {
    if (TextColumns(text) <= columns) return std::u16string(text);
    constexpr std::u16string_view kEllipsis = u"...";
    const int room = columns - int(kEllipsis.size());
    // Too narrow for the whole ellipsis: 2 columns give "..", zero or fewer give nothing.
    if (room < 0) return std::u16string(kEllipsis.substr(0, std::max(columns, 0)));
    const std::vector<Character> characters = Characters(text);
    std::size_t kept = characters.size();  // index of the first character kept
    int used = 0;
    // Walks back from the end. Marks cost nothing, so they are taken even when room is used up,
    // which the next loop corrects.
    while (kept > 0 && used + CharacterColumns(characters[kept - 1].value) <= room)
        used += CharacterColumns(characters[--kept].value);
    // A mark drawn on a character that was cut away goes with it.
    while (kept < characters.size() && CharacterColumns(characters[kept].value) == 0) ++kept;
    // If nothing was kept, start is the end of the text and the ellipsis stands alone.
    const std::size_t start = kept < characters.size() ? characters[kept].start : text.size();
    return std::u16string(kEllipsis) + std::u16string(text.substr(start));
}

}  // namespace zandrel::cli
