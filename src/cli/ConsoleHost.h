#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "BatchHost.h"
#include "Console.h"

namespace zandrel::cli {

// Raised between two files of a sequential run once Ctrl-C has been pressed.
struct InterruptedRun : std::runtime_error {
    InterruptedRun() : std::runtime_error("interrupted") {}
};

// The batch run's host on a terminal: fixed format, folder and list from the command line,
// progress captions printed as lines.
class ConsoleHost : public BatchHost {
public:
    ConsoleHost(std::u16string extension, std::u16string folder,
                std::vector<std::u16string> sources, Console& console);

    int FormatSelectionIndex() override { return 0; }
    std::u16string FolderText() override { return folder_; }
    std::u16string ExtensionText() override { return extension_; }
    int LineCount() override { return int(sources_.size()); }
    std::u16string Line(int index) override;
    void SetProgressCaption(const std::u16string& caption) override;
    void ConvertFile(const std::u16string& source, const std::u16string& destination) override;
    void ProcessMessages() override;
    void ShowInfo(const std::u16string& text) override;

private:
    std::u16string extension_;
    std::u16string folder_;
    std::vector<std::u16string> sources_;
    Console& console_;
};

}  // namespace zandrel::cli
