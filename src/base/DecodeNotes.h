#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// Notes on how a picture was decoded that do not change the outcome, such as a fast reader that
// handed a file to the slower general one. They belong to the conversion of one file, which
// collects them in a DecodeNotes of its own and hands them back with its outcome. Parts of that
// conversion may run on other threads at the same time, so adding is safe from any thread.
class DecodeNotes {
public:
    DecodeNotes() = default;
    DecodeNotes(const DecodeNotes&) = delete;
    DecodeNotes& operator=(const DecodeNotes&) = delete;

    void Add(std::string_view note);
    // The notes added since they were last taken, oldest first.
    std::vector<std::string> Take();

private:
    std::mutex mutex_;
    std::vector<std::string> notes_;
};

// While it lives, the notes made on the calling thread go to `notes` (nowhere for nullptr); then
// again to where they went before. A thread that, while it waits, takes up the conversion of
// another file opens that file's scope and comes back to its own, so the nested work neither
// takes nor drops the notes of the file it interrupted. The worker pool opens the scope of the
// thread that hands a batch over on every thread that runs its items.
class DecodeNotesScope {
public:
    explicit DecodeNotesScope(DecodeNotes* notes);
    ~DecodeNotesScope();
    DecodeNotesScope(const DecodeNotesScope&) = delete;
    DecodeNotesScope& operator=(const DecodeNotesScope&) = delete;

private:
    DecodeNotes* outer_;
};

// Where the calling thread's notes go now, or nullptr.
DecodeNotes* CurrentDecodeNotes();

// Adds the note to the calling thread's current notes. Outside every scope the note is dropped;
// a debug build writes it to standard error instead.
void NoteDecode(std::string_view note);

}  // namespace zandrel
