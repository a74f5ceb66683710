#include "ReadAhead.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ConversionCost.h"
#include "DecodeNotes.h"
#include "FileStamp.h"
#include "MemoryBudget.h"

namespace zandrel {

namespace {

// Memory counted against a budget for as long as the object lives.
class BudgetShare {
public:
    BudgetShare(std::shared_ptr<MemoryBudget> budget, std::uint64_t cost)
        : budget_(std::move(budget)), cost_(cost) {}
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    ~BudgetShare() { budget_->Release(cost_); }

private:
    std::shared_ptr<MemoryBudget> budget_;
    const std::uint64_t cost_;
};

// What a read ahead leaves for the pass. Shared with the job that fills it, so that a read
// dropped while it runs finishes without anyone waiting for it.
struct ReadResult {
    explicit ReadResult(std::unique_ptr<BudgetShare> share) : share(std::move(share)) {}

    std::unique_ptr<BudgetShare> share;
    std::optional<FileStamp> stamp;
    Picture picture;
    bool loaded = false;
    std::vector<std::string> notes;
};

void ReadInto(ReadResult& result, const std::u16string& source) {
    TakeDecodeNotes();
    // Stamped before reading: a change during the read gives the file another stamp.
    result.stamp = StampOf(source);
    try {
        result.picture.LoadFromFile(source);
        result.loaded = true;
    } catch (...) {
        // Not kept: the pass reads the file again and raises the error at its own turn.
    }
    result.notes = TakeDecodeNotes();
}

}  // namespace

class PendingRead {
public:
    PendingRead(WorkerPool& pool, std::u16string source, std::shared_ptr<ReadResult> result)
        : pool_(pool), source_(std::move(source)), result_(std::move(result)) {}
    ~PendingRead() {
        if (job_.Valid()) pool_.Cancel(job_);
    }
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;

    void StartOnPool() {
        job_ = pool_.Start([result = result_, source = source_] { ReadInto(*result, source); });
    }
    const std::u16string& Source() const { return source_; }

    void Finish() {
        if (job_.Valid()) pool_.Join(job_);
    }

    Picture Collect() {
        Finish();
        ReadResult& result = *result_;
        if (result.loaded && result.stamp && result.stamp == StampOf(source_)) {
            for (const std::string& note : result.notes) NoteDecode(note);
            result.loaded = false;
            return std::move(result.picture);
        }
        Picture picture;
        picture.LoadFromFile(source_);
        return picture;
    }

private:
    WorkerPool& pool_;
    const std::u16string source_;
    const std::shared_ptr<ReadResult> result_;
    WorkerPool::Job job_;
};

void FinishRead(PendingRead& read) {
    read.Finish();
}

Picture CollectPicture(PendingRead& read) {
    return read.Collect();
}

PictureReadAhead::PictureReadAhead(WorkerPool& pool, std::shared_ptr<MemoryBudget> budget)
    : pool_(pool), budget_(std::move(budget)), depth_(int(pool.Threads())) {}

PictureReadAhead::~PictureReadAhead() = default;

std::shared_ptr<PendingRead> PictureReadAhead::Claim(int index, const std::u16string& source,
                                                     const std::u16string& destination) {
    const auto found = reads_.find(index);
    if (found != reads_.end()) {
        std::shared_ptr<PendingRead> read = std::move(found->second);
        reads_.erase(found);
        if (read->Source() == source) return read;
    }
    const std::uint64_t cost = EstimateConversionBytes(source, destination);
    budget_->AcquireNow(cost);
    auto share = std::make_unique<BudgetShare>(budget_, cost);
    return std::make_shared<PendingRead>(pool_, source,
                                         std::make_shared<ReadResult>(std::move(share)));
}

void PictureReadAhead::Expect(const std::vector<UpcomingFile>& upcoming) {
    std::map<int, std::shared_ptr<PendingRead>> kept;
    for (const UpcomingFile& file : upcoming) {
        const auto found = reads_.find(file.index);
        if (found != reads_.end() && found->second->Source() == file.source)
            kept.emplace(file.index, std::move(found->second));
    }
    reads_ = std::move(kept);
    for (const UpcomingFile& file : upcoming) {
        if (int(reads_.size()) >= depth_) break;
        if (reads_.contains(file.index)) continue;
        const std::uint64_t cost = EstimateConversionBytes(file.source, file.destination);
        // In list order: a file that does not fit now is read at its pass, and none behind it
        // is read before it.
        if (!budget_->TryAcquire(cost)) break;
        reads_.emplace(file.index, Start(file, cost));
    }
}

std::shared_ptr<PendingRead> PictureReadAhead::BeginPass(
    const UpcomingFile& current, const std::vector<UpcomingFile>& upcoming) {
    std::shared_ptr<PendingRead> read = Claim(current.index, current.source, current.destination);
    Expect(upcoming);
    return read;
}

std::vector<int> PictureReadAhead::Pending() const {
    std::vector<int> indices;
    for (const auto& [index, read] : reads_) indices.push_back(index);
    return indices;
}

std::shared_ptr<PendingRead> PictureReadAhead::Start(const UpcomingFile& file, std::uint64_t cost) {
    auto share = std::make_unique<BudgetShare>(budget_, cost);
    auto read = std::make_shared<PendingRead>(pool_, file.source,
                                              std::make_shared<ReadResult>(std::move(share)));
    read->StartOnPool();
    return read;
}

}  // namespace zandrel
