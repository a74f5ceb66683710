#include "Console.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

#include "BatchRun.h"
#include "ErrorText.h"
#include "Errors.h"
#include "Interruption.h"
#include "Terminal.h"
#include "TextColumns.h"
#include "Utf16.h"

namespace zandrel::cli {

namespace {

// A bar redrawn more often than this only costs time: thousands of small files a second
// would otherwise mean thousands of redraws.
constexpr auto kBarRedrawInterval = std::chrono::milliseconds(100);

#ifdef _WIN32
// A console shows UTF-16 as it is, whatever its code page; a redirected stream gets UTF-8.
bool WriteToConsole(std::string_view text, bool endLine) {
    void* console = StandardErrorConsole();
    if (!console) return false;
    const std::u16string wide = FromUtf8(text) + (endLine ? u"\r\n" : u"");
    DWORD written = 0;
    return ::WriteConsoleW(console, wide.data(), DWORD(wide.size()), &written, nullptr);
}
#else
bool WriteToConsole(std::string_view, bool) {
    return false;
}
#endif

void Write(std::string_view text, bool endLine) {
    if (WriteToConsole(text, endLine)) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (endLine) std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void Console::RunStarts(int total) {
    if (!progressBar_) return;
    const std::lock_guard lock(mutex_);
    bar_.emplace(total, ProgressBar::Clock::now());
}

void Console::FileStarts(std::u16string_view source) {
    const std::lock_guard lock(mutex_);
    if (!bar_) return;
    bar_->Starting(source);
    DrawBarLocked(false);
}

void Console::FileConverted(int converted, int total, std::u16string_view source) {
    if (quiet_) return;
    const std::lock_guard lock(mutex_);
    if (!bar_) return LineLocked(ToUtf8(ProgressCaption(converted, total, source)));
    bar_->Converted();
    DrawBarLocked(converted == total);
}

void Console::Failure(std::string_view text) {
    const std::lock_guard lock(mutex_);
    if (bar_) bar_->Failed();
    LineLocked(text);
}

void Console::RunEnds(const RunSummary& summary, bool keepGoing) {
    {
        const std::lock_guard lock(mutex_);
        if (bar_) {
            ClearBarLocked();
            const std::string text = bar_->Summary(summary, ProgressBar::Clock::now());
            bar_.reset();
            return LineLocked(text);
        }
    }
    if (summary.interrupted) return;
    if (keepGoing)
        Line(std::to_string(summary.converted) + " converted, " + std::to_string(summary.failed) +
             " failed");
    else if (summary.failed == 0 && !quiet_)
        Line(ToUtf8(kAllDoneCaption));
}

void Console::Warning(std::string_view text) {
    if (!quiet_) Line("zandrel-convert: warning: " + std::string(text));
}

void Console::Line(std::string_view text) {
    const std::lock_guard lock(mutex_);
    LineLocked(text);
}

void Console::LineLocked(std::string_view text) {
    ClearBarLocked();
    Write(text, true);
    if (bar_) DrawBarLocked(true);
}

void Console::DrawBarLocked(bool now) {
    const auto time = ProgressBar::Clock::now();
    if (!now && barColumns_ > 0 && time - barDrawn_ < kBarRedrawInterval) return;
    const std::u16string line = bar_->Line(time, StandardErrorColumns());
    const int columns = TextColumns(line);
    // Blanks over what is left of a longer line drawn before.
    Write("\r" + ToUtf8(line) + std::string(std::size_t(std::max(barColumns_ - columns, 0)), ' '),
          false);
    barColumns_ = std::max(columns, 1);
    barDrawn_ = time;
}

void Console::ClearBarLocked() {
    if (barColumns_ == 0) return;
    Write("\r" + std::string(std::size_t(barColumns_), ' ') + "\r", false);
    barColumns_ = 0;
}

std::string Console::FailureText(const std::exception& error) const {
    std::string text = ErrorBoxText(error.what());
    const auto* conversion = dynamic_cast<const EConversionError*>(&error);
    if (verbose_ && conversion && *conversion->Reason())
        text += std::string(" (") + conversion->Reason() + ")";
    return text;
}

void Console::FileNotes(std::u16string_view source, const std::vector<std::string>& notes) {
    if (!verbose_) return;
    for (const std::string& note : notes) Line(ToUtf8(source) + ": " + note);
}

bool Console::StopRequested() {
    return Interrupted();
}

}  // namespace zandrel::cli
