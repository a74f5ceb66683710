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

std::u16string DestinationOf(BatchHost& host, const std::u16string& source) {
    return DestinationPath(source, host.FolderText(), host.ExtensionText());
}

void ConvertLine(BatchHost& host, PictureReadAhead& readAhead, int index) {
    const std::u16string source = host.Line(index);
    const std::u16string destination = DestinationOf(host, source);
    const auto lineAt = [&host](int line) {
        std::u16string lineSource = host.Line(line);
        std::u16string lineDestination = DestinationOf(host, lineSource);
        return UpcomingFile{line, std::move(lineSource), std::move(lineDestination)};
    };
    std::shared_ptr<PendingRead> read =
        readAhead.BeginPass({index, source, destination},
                            FilesAfter(index, host.LineCount(), readAhead.Depth(), lineAt));
    host.ConvertFile(source, destination, [&] { SaveConverted(*read); });
    read.reset();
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
