#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ConvertImageFile.h"
#include "DecodeNotes.h"
#include "WorkerPool.h"

namespace zandrel {

class MemoryBudget;

// A file a sequential run will reach: its place in the list, the path the list names there
// and where the run will write it.
struct UpcomingFile {
    UpcomingFile(int index, std::u16string source, Destination destination)
        : index(index), source(std::move(source)), destination(std::move(destination)) {}
    UpcomingFile(int index, std::u16string source, std::u16string destination)
        : UpcomingFile(index, std::move(source), Destination(std::move(destination))) {}

    int index;
    std::u16string source;
    Destination destination;
};

// The files after place `index` of a list of `count` that a pass may read ahead: at most
// `depth` of them, fileAt(place) giving each.
template <typename FileAt>
std::vector<UpcomingFile> FilesAfter(int index, int count, int depth, const FileAt& fileAt) {
    std::vector<UpcomingFile> upcoming;
    for (int next = index + 1; next < count && next <= index + depth; ++next)
        upcoming.push_back(fileAt(next));
    return upcoming;
}

// One file being converted, or converted, into memory ahead of its pass.
class PendingRead;

// The next files of a sequential run, read, decoded and encoded into memory on the worker pool
// while the current one is written. Work ahead starts only while its estimated memory fits in
// the budget beside everything in flight, and never for more files than the pool has threads.
// Nothing is written ahead of its pass, and nothing done ahead counts until its pass takes it:
// the pass checks that the list still names the same file with the same destination and that
// the file is unchanged since it was read, and otherwise converts it again. A failure met ahead
// is not kept: the pass converts the file itself and raises what that raises, so every error
// comes at its own file's pass with its own text. The costs are estimated by the thread that
// calls Claim, Expect or BeginPass, which opens the files: a window calls them from the job that
// converts the pass's file, not from its own thread.
class PictureReadAhead {
public:
    PictureReadAhead(WorkerPool& pool, std::shared_ptr<MemoryBudget> budget);
    // Reads not started are cancelled, and reads under way are waited for: a run may be the
    // last thing the process does, and a thread still converting while the process ends may
    // meet objects already destroyed (or, on Windows, wait for the lock the exiting thread
    // holds, so that the process never ends).
    ~PictureReadAhead();
    PictureReadAhead(const PictureReadAhead&) = delete;
    PictureReadAhead& operator=(const PictureReadAhead&) = delete;

    // Takes the work started for this place in the list, or starts none and returns an empty
    // one when the place names another file or destination now; either way the file's memory
    // is counted until the returned object is gone.
    std::shared_ptr<PendingRead> Claim(const UpcomingFile& file);
    // Drops all work not for these files (the list or the destinations changed, or they were
    // passed by) and starts work for those of them that fit, in list order.
    void Expect(const std::vector<UpcomingFile>& upcoming);
    // A pass: Claim for the file it converts, then Expect for the files after it.
    std::shared_ptr<PendingRead> BeginPass(const UpcomingFile& current,
                                           const std::vector<UpcomingFile>& upcoming);

    // How many files are converted ahead at the most.
    int Depth() const { return depth_; }
    // The places in the list whose files are being converted, or were converted, ahead.
    std::vector<int> Pending() const;

private:
    WorkerPool& pool_;
    std::shared_ptr<MemoryBudget> budget_;
    const int depth_;
    std::map<int, std::shared_ptr<PendingRead>> reads_;

    std::shared_ptr<PendingRead> Start(const UpcomingFile& file, std::uint64_t cost);
};

// Returns once the work has ended, running it on the calling thread if it has not started.
void FinishRead(PendingRead& read);

// The pass: writes the destination with the bytes converted ahead when that succeeded and the
// source is unchanged since, otherwise with the file converted now. The notes of the conversion
// whose bytes are written go to `notes`. Throws what ConvertImageFile throws.
void SaveConverted(PendingRead& read, DecodeNotes& notes);

}  // namespace zandrel
