#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zandrel::cli {

// The paths in a list read whole from standard input on Windows, one to a line (CR LF or
// LF), blank lines skipped: UTF-16 when it starts with a byte order mark (either byte
// order), UTF-8 otherwise, with or without a byte order mark.
std::vector<std::u16string> PathsFromUnicodeText(std::string_view bytes);

}  // namespace zandrel::cli
