#include "DecodeNotes.h"

#include <atomic>
#include <cstdio>
#include <utility>

namespace zandrel {

namespace {

std::atomic<bool> gKeep{false};
thread_local std::vector<std::string> tNotes;

}  // namespace

void KeepDecodeNotes(bool keep) {
    gKeep.store(keep, std::memory_order_relaxed);
}

void NoteDecode(std::string_view note) {
    if (gKeep.load(std::memory_order_relaxed)) {
        tNotes.emplace_back(note);
        return;
    }
#ifndef NDEBUG
    std::fprintf(stderr, "zandrel: %.*s\n", int(note.size()), note.data());
#endif
}

std::vector<std::string> TakeDecodeNotes() {
    return std::exchange(tNotes, {});
}

}  // namespace zandrel
