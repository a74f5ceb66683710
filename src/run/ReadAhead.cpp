#include "ReadAhead.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ConversionCost.h"
#include "FileAccess.h"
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

// What a conversion ahead leaves for the pass. Shared with the job that fills it, so that a read
// dropped while it runs finishes without anyone waiting for it.
struct ReadResult {
    explicit ReadResult(std::unique_ptr<BudgetShare> share) : share(std::move(share)) {}

    std::unique_ptr<BudgetShare> share;
    std::optional<FileStamp> stamp;
    std::optional<ConvertedFile> converted;
    DecodeNotes notes;
};

// Most pictures are decoded and encoded on the thread that read them, so that their memory
// goes back to the allocator it came from and only the destination's bytes wait for the pass.
void ConvertInto(ReadResult& result, const std::u16string& source, const Destination& destination) {
    // Stamped before reading: a change during the read gives the file another stamp.
    result.stamp = StampOf(source);
    try {
        result.converted.emplace(source, destination, result.notes);
    } catch (...) {
        // Not kept: the pass converts the file again and raises the error at its own turn.
    }
}

}  // namespace

class PendingRead {
public:
    PendingRead(WorkerPool& pool, const UpcomingFile& file, std::shared_ptr<ReadResult> result)
        : pool_(pool),
          source_(file.source),
          destination_(file.destination),
          result_(std::move(result)) {}
    ~PendingRead() { Cancel(); }
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;

    void StartOnPool() {
        job_ = pool_.Start([result = result_, source = source_, destination = destination_] {
            ConvertInto(*result, source, destination);
        });
    }
    bool Converts(const UpcomingFile& file) const {
        return file.source == source_ && file.destination.path == destination_.path;
    }

    void Finish() {
        if (job_.Valid()) pool_.Join(job_);
    }
    // Makes sure the work never starts if it has not started yet.
    void Cancel() {
        if (job_.Valid()) pool_.Cancel(job_);
    }

    // The bytes converted ahead, or the file converted now, in strips where it can be.
    void Save(DecodeNotes& notes) {
        Finish();
        ReadResult& result = *result_;
        if (result.converted && result.stamp && result.stamp == StampOf(source_)) {
            for (const std::string& note : result.notes.Take()) notes.Add(note);
            ConvertedFile converted = std::move(*result.converted);
            result.converted.reset();
            WriteFileReplacing(destination_.path, std::move(converted).TakeBytes());
            return;
        }
        ConvertImageFile(source_, destination_, notes);
    }

private:
    WorkerPool& pool_;
    const std::u16string source_;
    const Destination destination_;
    const std::shared_ptr<ReadResult> result_;
    WorkerPool::Job job_;
};

void FinishRead(PendingRead& read) {
    read.Finish();
}

void SaveConverted(PendingRead& read, DecodeNotes& notes) {
    read.Save(notes);
}

PictureReadAhead::PictureReadAhead(WorkerPool& pool, std::shared_ptr<MemoryBudget> budget)
    : pool_(pool), budget_(std::move(budget)), depth_(int(pool.Threads())) {}

PictureReadAhead::~PictureReadAhead() {
    // All are cancelled first, so that waiting for one never starts another.
    for (auto& [index, read] : reads_) read->Cancel();
    for (auto& [index, read] : reads_) read->Finish();
}

std::shared_ptr<PendingRead> PictureReadAhead::Claim(const UpcomingFile& file) {
    const auto found = reads_.find(file.index);
    if (found != reads_.end()) {
        std::shared_ptr<PendingRead> read = std::move(found->second);
        reads_.erase(found);
        if (read->Converts(file)) return read;
    }
    const std::uint64_t cost = EstimateConversionBytes(file.source, file.destination);
    budget_->AcquireNow(cost);
    auto share = std::make_unique<BudgetShare>(budget_, cost);
    return std::make_shared<PendingRead>(pool_, file,
                                         std::make_shared<ReadResult>(std::move(share)));
}

void PictureReadAhead::Expect(const std::vector<UpcomingFile>& upcoming) {
    std::map<int, std::shared_ptr<PendingRead>> kept;
    for (const UpcomingFile& file : upcoming) {
        const auto found = reads_.find(file.index);
        if (found != reads_.end() && found->second->Converts(file))
            kept.emplace(file.index, std::move(found->second));
    }
    reads_ = std::move(kept);
    for (const UpcomingFile& file : upcoming) {
        if (int(reads_.size()) >= depth_) break;
        if (reads_.contains(file.index)) continue;
        // A conversion in strips writes its destination as it goes, at its pass; made ahead into
        // memory it would hold the whole picture.
        const ConversionCost cost = EstimateConversion(file.source, file.destination);
        if (cost.inStrips) continue;
        // In list order: a file that does not fit now is read at its pass, and none behind it
        // is read before it.
        if (!budget_->TryAcquire(cost.bytes)) break;
        reads_.emplace(file.index, Start(file, cost.bytes));
    }
}

std::shared_ptr<PendingRead> PictureReadAhead::BeginPass(
    const UpcomingFile& current, const std::vector<UpcomingFile>& upcoming) {
    std::shared_ptr<PendingRead> read = Claim(current);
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
    auto read =
        std::make_shared<PendingRead>(pool_, file, std::make_shared<ReadResult>(std::move(share)));
    read->StartOnPool();
    return read;
}

}  // namespace zandrel
