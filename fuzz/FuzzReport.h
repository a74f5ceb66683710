#pragma once

// Set by the replay to print why the harness found an input no picture; libFuzzer leaves it
// unset, so fuzzing prints nothing.
inline void (*gReportRefusal)(const char* reason) = nullptr;
