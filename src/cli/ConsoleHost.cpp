#include "ConsoleHost.h"

#include "Interruption.h"
#include "Utf16.h"

namespace zandrel::cli {

ConsoleHost::ConsoleHost(std::u16string extension, std::u16string folder,
                         std::vector<std::u16string> sources, Console& console)
    : extension_(std::move(extension)),
      folder_(std::move(folder)),
      sources_(std::move(sources)),
      console_(console) {}

std::u16string ConsoleHost::Line(int index) {
    if (index < 0 || index >= int(sources_.size())) throw EListIndexError(index);
    return sources_[index];
}

void ConsoleHost::SetProgressCaption(const std::u16string& caption) {
    console_.Progress(caption);
}

void ConsoleHost::ConvertFile(const std::u16string& source, const std::u16string& destination) {
    try {
        ConvertImageFile(source, destination);
    } catch (...) {
        console_.DecodeNotes(source);
        throw;
    }
    console_.DecodeNotes(source);
}

void ConsoleHost::ProcessMessages() {
    if (Interrupted()) throw InterruptedRun();
}

void ConsoleHost::ShowInfo(const std::u16string& text) {
    console_.Line(ToUtf8(text));
}

}  // namespace zandrel::cli
