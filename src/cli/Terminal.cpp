/*
 * Tells whether standard error is a terminal and how wide it is, through the console functions on
 * Windows and through isatty and ioctl elsewhere. Both width functions fall back on
 * ColumnsFromEnvironment.
 */
#include "Terminal.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace zandrel::cli {

namespace {

constexpr int kDefaultColumns = 80;

int ColumnsFromEnvironment() {
    const char* columns = std::getenv("COLUMNS");
    // atoi gives 0 for text that is no number, so that ends at the default as well.
    const int value = columns ? std::atoi(columns) : 0;
    return value > 0 ? value : kDefaultColumns;
}

}  // namespace

#ifdef _WIN32
void* StandardErrorConsole() {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr)));
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which makes it the test for a console.
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

bool StandardErrorIsTerminal() {
    return StandardErrorConsole() != nullptr;
}

int StandardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (void* console = StandardErrorConsole();
        console && ::GetConsoleScreenBufferInfo(console, &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return ColumnsFromEnvironment();
}
#else
bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

int StandardErrorColumns() {
    winsize size{};
    // The call can succeed with a width of 0 where no size was set.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return ColumnsFromEnvironment();
}
#endif

}  // namespace zandrel::cli
