#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "ConvertImageFile.h"

namespace zandrel {

// What a batch conversion run reads and writes: the window's controls, or any stand-in
// for them. The run consults each operation at fixed moments, so a host whose answers
// change while the run processes messages sees those changes in the later passes.
class BatchHost {
public:
    virtual ~BatchHost() = default;

    // Index of the selected target format; negative when none is selected.
    virtual int FormatSelectionIndex() = 0;
    // The output folder as typed or chosen.
    virtual std::u16string FolderText() = 0;
    // The target extension as displayed (the text, not the selected item).
    virtual std::u16string ExtensionText() = 0;
    virtual int LineCount() = 0;
    // Source path at a line; throws EListIndexError at or past the end.
    virtual std::u16string Line(int index) = 0;
    virtual void SetProgressCaption(const std::u16string& caption) = 0;
    // Runs `convert`, the work of one pass on files (taking up what was done ahead, estimating
    // costs, starting the next files ahead, converting this one), and returns when the
    // destination is written, raising what it raises. A host may run it elsewhere (a window
    // runs it off its own thread to stay painted and to open no file itself) as long as it
    // returns only once the file is done.
    virtual void ConvertFile(const std::u16string& /*source*/,
                             const std::u16string& /*destination*/,
                             const std::function<void()>& convert) {
        convert();
    }
    // Handles everything pending (input, repaints) and returns.
    virtual void ProcessMessages() = 0;
    // A modal notice that returns when the user has closed it.
    virtual void ShowInfo(const std::u16string& text) = 0;
};

// Reading a list line that does not exist.
class EListIndexError : public std::out_of_range {
public:
    explicit EListIndexError(int index)
        : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

}  // namespace zandrel
