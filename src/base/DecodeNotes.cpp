#include "DecodeNotes.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "PerThread.h"

namespace zandrel {

namespace {

std::atomic<bool> gKeep{false};

// The notes of the calling thread's decodes since they were last taken.
struct ThreadNotes {
    std::vector<std::string> notes;
};

}  // namespace

void KeepDecodeNotes(bool keep) {
    gKeep.store(keep, std::memory_order_relaxed);
}

void NoteDecode(std::string_view note) {
    if (gKeep.load(std::memory_order_relaxed)) {
        PerThread<ThreadNotes>().notes.emplace_back(note);
        return;
    }
#ifndef NDEBUG
    std::fprintf(stderr, "zandrel: %.*s\n", int(note.size()), note.data());
#endif
}

std::vector<std::string> TakeDecodeNotes() {
    return std::exchange(PerThread<ThreadNotes>().notes, {});
}

}  // namespace zandrel
