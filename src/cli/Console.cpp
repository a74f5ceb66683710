#include "Console.h"

#include <cstdio>

#include "DecodeNotes.h"
#include "ErrorText.h"
#include "Errors.h"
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
