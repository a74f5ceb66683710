#include "BatchRun.h"

#include <memory>
#include <vector>

#include "MemoryBudget.h"
#include "Naming.h"
#include "ReadAhead.h"

namespace zandrel {

namespace {

std::u16string Decimal(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

UpcomingFile LineOf(BatchHost& host, int index) {
    std::u16string source = host.Line(index);
    std::u16string destination = DestinationPath(source, host.FolderText(), host.ExtensionText());
    return {index, std::move(source), std::move(destination)};
}

// The host's controls are read on its own thread; everything that opens files (the costs, the
// work ahead, the conversion) runs inside the conversion it hands to the host, which a window
// runs off its own thread. The memory of the file is counted until its pass ends.
void ConvertLine(BatchHost& host, PictureReadAhead& readAhead, int index) {
    const UpcomingFile line = LineOf(host, index);
    const std::vector<UpcomingFile> upcoming =
        FilesAfter(index, host.LineCount(), readAhead.Depth(),
                   [&host](int next) { return LineOf(host, next); });
    const std::u16string& source = line.source;
    host.ConvertFile(source, line.destination.path, [&] {
        DecodeNotes notes;
        SaveConverted(*readAhead.BeginPass(line, upcoming), notes);
    });
    const int total = host.LineCount();
    host.SetProgressCaption(ProgressCaption(index + 1, total, source));
    host.ProcessMessages();
}

}  // namespace

std::u16string ProgressCaption(int done, int total, std::u16string_view source) {
    return u"进度:(完成" + Decimal(done) + u"/" + Decimal(total) + u")已转换" +
           ShortenPathForDisplay(source, kProgressPathLimit);
}

void RunBatchConversion(BatchHost& host, std::uint64_t memoryBudget) {
    if (host.FormatSelectionIndex() < 0) {
        host.ShowInfo(kNoFormatMessage);
        return;
    }
    if (host.FolderText().empty()) {
        host.ShowInfo(kNoFolderMessage);
        return;
    }
    PictureReadAhead readAhead(SharedWorkers(), std::make_shared<MemoryBudget>(memoryBudget));
    const int count = host.LineCount();
    for (int index = 0; index < count; ++index) ConvertLine(host, readAhead, index);
    host.SetProgressCaption(kAllDoneCaption);
}

}  // namespace zandrel
