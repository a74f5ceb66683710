#pragma once

namespace zandrel {

// How a one-job or parallel run ended.
struct RunSummary {
    int converted = 0;
    int failed = 0;
    bool interrupted = false;
};

}  // namespace zandrel
