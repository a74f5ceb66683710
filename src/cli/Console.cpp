#include "Console.h"

#include <cstdio>

#include "Utf16.h"

namespace zandrel::cli {

void Console::Progress(std::u16string_view text) {
    if (!quiet_) Line(ToUtf8(text));
}

void Console::Line(std::string_view text) {
    const std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace zandrel::cli
