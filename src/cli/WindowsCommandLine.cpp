/*
 * Adapts the Windows command line, path separators and standard streams to what the program works
 * with. UseBinaryStandardStreams belongs before the first read or write on those streams.
 */
#include "WindowsCommandLine.h"

#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

#include "Utf16.h"

namespace zandrel::cli {

std::vector<std::string> WindowsArguments() {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // On failure wide is null and the list stays empty. The strings share one block with the
    // array, so they are converted before the single LocalFree.
    for (int i = 1; wide && i < count; ++i)
        arguments.push_back(ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
    ::LocalFree(wide);
    return arguments;
}

std::u16string WithBackslashes(std::u16string path) {
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
}

void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace zandrel::cli
