/*
 * Routes notes to the collector set for the current thread. A DecodeNotesScope sets it and puts
 * the previous one back when it ends, so nested scopes must end in reverse order.
 */
#include "DecodeNotes.h"

#include <cstdio>
#include <utility>

namespace zandrel {

namespace {

// A plain pointer: per-thread storage with nothing to destroy when the thread ends.
thread_local DecodeNotes* tCurrent = nullptr;

}  // namespace

void DecodeNotes::Add(std::string_view note) {
    const std::lock_guard lock(mutex_);
    notes_.emplace_back(note);
}

// Empties the list under the lock, so no note is handed out twice.
std::vector<std::string> DecodeNotes::Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(notes_, {});
}

DecodeNotesScope::DecodeNotesScope(DecodeNotes* notes) : outer_(std::exchange(tCurrent, notes)) {}

DecodeNotesScope::~DecodeNotesScope() {
    tCurrent = outer_;
}

DecodeNotes* CurrentDecodeNotes() {
    return tCurrent;
}

void NoteDecode(std::string_view note) {
    if (tCurrent) {
        tCurrent->Add(note);
        return;
    }
#ifndef NDEBUG
    // The length is passed because a string_view need not end in a null.
    std::fprintf(stderr, "zandrel: %.*s\n", int(note.size()), note.data());
#endif
}

}  // namespace zandrel
