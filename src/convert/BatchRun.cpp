/*
 * Runs a batch one line at a time through a BatchHost, which supplies the settings and does the
 * converting. A missing format or folder ends the run with a message before any line is touched.
 */
#include "BatchRun.h"

#include "Naming.h"

namespace zandrel {

namespace {

std::u16string Decimal(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

void ConvertLine(BatchHost& host, int index) {
    // Line, folder and extension are asked for afresh on each call, so a change made while
    // ProcessMessages runs applies from the next line on.
    const std::u16string source = host.Line(index);
    const std::u16string folder = host.FolderText();
    const std::u16string extension = host.ExtensionText();
    host.ConvertFile(source, DestinationPath(source, folder, extension));
    const int total = host.LineCount();
    host.SetProgressCaption(ProgressCaption(index + 1, total, source));
    host.ProcessMessages();
}

}  // namespace

std::u16string ProgressCaption(int done, int total, std::u16string_view source) {
    return u"进度:(完成" + Decimal(done) + u"/" + Decimal(total) + u")已转换" +
           ShortenPathForDisplay(source, kProgressPathLimit);
}

void RunBatchConversion(BatchHost& host) {
    if (host.FormatSelectionIndex() < 0) {
        host.ShowInfo(kNoFormatMessage);
        return;
    }
    if (host.FolderText().empty()) {
        host.ShowInfo(kNoFolderMessage);
        return;
    }
    // The number of passes is fixed here, while the total in the caption follows LineCount.
    const int count = host.LineCount();
    for (int index = 0; index < count; ++index) ConvertLine(host, index);
    host.SetProgressCaption(kAllDoneCaption);
}

}  // namespace zandrel
