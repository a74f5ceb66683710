#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Picture.h"
#include "WorkerPool.h"

namespace zandrel {

class MemoryBudget;

// A file a sequential run will reach: its place in the list, the path the list names there
// and where the run will write it.
struct UpcomingFile {
    int index;
    std::u16string source;
    std::u16string destination;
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

// One picture being read, or read, ahead of its pass.
class PendingRead;

// The next files of a sequential run, read and decoded on the worker pool while the current
// one is written. A read-ahead starts only while its estimated memory fits in the budget beside
// everything in flight, and never for more files than the pool has threads. Nothing here
// writes, and nothing read ahead counts until its pass takes it: the pass checks that the list
// still names the same file and that the file is unchanged since it was read, and otherwise
// reads it again. A failure met ahead is not kept: the pass reads the file itself and raises
// what that raises, so every error comes at its own file's pass with its own text.
class PictureReadAhead {
public:
    PictureReadAhead(WorkerPool& pool, std::shared_ptr<MemoryBudget> budget);
    // Reads not started are cancelled; reads under way finish on their own and are dropped.
    ~PictureReadAhead();
    PictureReadAhead(const PictureReadAhead&) = delete;
    PictureReadAhead& operator=(const PictureReadAhead&) = delete;

    // Takes the read started for this place in the list, or starts none and returns an empty
    // one when the place names another file now; either way the file's memory is counted
    // until the pass's picture is gone.
    std::shared_ptr<PendingRead> Claim(int index, const std::u16string& source,
                                       const std::u16string& destination);
    // Drops every read not among these files (the list changed, or they were passed by) and
    // starts reads for those of them that fit, in list order.
    void Expect(const std::vector<UpcomingFile>& upcoming);
    // A pass: Claim for the file it converts, then Expect for the files after it.
    std::shared_ptr<PendingRead> BeginPass(const UpcomingFile& current,
                                           const std::vector<UpcomingFile>& upcoming);

    // How many files are read ahead at the most.
    int Depth() const { return depth_; }
    // The places in the list whose files are being read, or were read, ahead.
    std::vector<int> Pending() const;

private:
    WorkerPool& pool_;
    std::shared_ptr<MemoryBudget> budget_;
    const int depth_;
    std::map<int, std::shared_ptr<PendingRead>> reads_;

    std::shared_ptr<PendingRead> Start(const UpcomingFile& file, std::uint64_t cost);
};

// Returns once the read has ended, running it on the calling thread if it has not started.
void FinishRead(PendingRead& read);

// The picture of a pass, on the thread that converts it: the one read ahead when the read
// succeeded and the file is unchanged since, otherwise the file read now.
// Throws what Picture::LoadFromFile throws.
Picture CollectPicture(PendingRead& read);

}  // namespace zandrel
