#include "Console.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include "DecodeNotes.h"
#include "ErrorText.h"
#include "Errors.h"
#include "Utf16.h"

namespace zandrel::cli {

namespace {

#ifdef _WIN32
// A console shows UTF-16 as it is, whatever its code page; a redirected stream gets UTF-8.
bool WriteToConsole(std::string_view text) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
    const std::u16string wide = FromUtf8(text) + u"\r\n";
    DWORD written = 0;
    return ::WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
}
#else
bool WriteToConsole(std::string_view) {
    return false;
}
#endif

}  // namespace

void Console::Progress(std::u16string_view text) {
    if (!quiet_) Line(ToUtf8(text));
}

void Console::Line(std::string_view text) {
    const std::lock_guard lock(mutex_);
    if (WriteToConsole(text)) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string Console::FailureText(const std::exception& error) const {
    std::string text = ErrorBoxText(error.what());
    const auto* conversion = dynamic_cast<const EConversionError*>(&error);
    if (verbose_ && conversion && *conversion->Reason())
        text += std::string(" (") + conversion->Reason() + ")";
    return text;
}

void Console::DecodeNotes(std::u16string_view source) {
    if (!verbose_) return;
    for (const std::string& note : TakeDecodeNotes()) Line(ToUtf8(source) + ": " + note);
}

}  // namespace zandrel::cli
