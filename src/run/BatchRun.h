#pragma once

#include <cstdint>
#include <string>

#include "BatchHost.h"
#include "MemoryBudget.h"

namespace zandrel {

inline constexpr char16_t kNoFormatMessage[] = u"请选择要转换的图片格式";
inline constexpr char16_t kNoFolderMessage[] = u"请选择要保存到的文件夹位置";
inline constexpr char16_t kAllDoneCaption[] = u"进度:完成100%";
// Characters of the source path that the progress caption shows.
inline constexpr int kProgressPathLimit = 40;

// "进度:(完成done/total)已转换" followed by the source path shortened for display.
std::u16string ProgressCaption(int done, int total, std::u16string_view source);

// Converts every listed picture into the output folder with the chosen extension, one after
// another, writing the progress after each and processing pending messages in between.
// Shows a notice and does nothing else when no format is selected or the folder is empty.
// The first failure ends the run and leaves it as an exception.
// While a file converts, the next files of the list are read and decoded on the process's
// worker pool, as far as their estimated memory fits in memoryBudget bytes beside the file
// under way; each is used at its pass only if the list still names it and it is unchanged.
void RunBatchConversion(BatchHost& host, std::uint64_t memoryBudget = DefaultMemoryBudgetBytes());

}  // namespace zandrel
