#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ConversionTask.h"

namespace zandrel::cli {

// What a user should know before a run starts, one line each, without changing what is
// converted: an extension that names none of the four picture formats (the files are copied
// unchanged under it), and different sources that share a destination (the last in the list
// wins).
std::vector<std::string> RunWarnings(const std::vector<ConversionTask>& tasks,
                                     std::u16string_view extension);

}  // namespace zandrel::cli
