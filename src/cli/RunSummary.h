#pragma once

namespace zandrel::cli {

// How a run of zandrel-convert ended.
struct RunSummary {
    int converted = 0;
    int failed = 0;
    bool interrupted = false;
};

}  // namespace zandrel::cli
