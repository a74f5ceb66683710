#pragma once

#include <string>
#include <string_view>

namespace zandrel::cli {

// How many columns of a terminal a character takes: 2 for the wide characters of East Asian
// scripts (Chinese, Japanese, Korean, full-width forms) and for emoji, 0 for combining marks
// and other characters drawn on the one before, 1 for the rest.
int CharacterColumns(char32_t character);

// The columns a text takes, its characters read from UTF-16; an unpaired surrogate (a file
// name's byte that is not UTF-8) is shown as U+FFFD and takes one.
int TextColumns(std::u16string_view text);

// The text as it can be shown on one line: control characters (a line break or a tab in a
// file name) become "?", unpaired surrogates U+FFFD.
std::u16string PrintableText(std::u16string_view text);

// The text when it fits in the columns; otherwise "..." and as much of its end as fits, so a
// path keeps its file name. A character is never cut in two, and the result may be one
// column short of the limit where a wide character does not fit.
std::u16string FitEndInColumns(std::u16string_view text, int columns);

}  // namespace zandrel::cli
