#pragma once

#include <string>
#include <vector>

namespace zandrel::cli {

// The program's arguments as UTF-8, read from the UTF-16 command line Windows keeps (argv
// holds them in the ANSI code page, which cannot hold every name), without the program name.
std::vector<std::string> WindowsArguments();

// A path as the user gave it, with "/" turned into "\\", the separator the naming rules
// know on Windows.
std::u16string WithBackslashes(std::u16string path);

// The standard streams in binary mode: the program writes the same bytes as on Linux (no
// CR added before LF) and reads standard input's bytes unchanged.
void UseBinaryStandardStreams();

}  // namespace zandrel::cli
