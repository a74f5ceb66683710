#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "DecodeNotes.h"

namespace zandrel {

struct WorkerPool::Batch {
    // The items are parts of the caller's work, which waits for them: their notes are its.
    Batch(WorkerPool& pool, unsigned count, const std::function<void(unsigned)>& item, Items kind)
        : pool(pool),
          count(count),
          mayBlock(kind == Items::MayBlock),
          item(item),
          notes(CurrentDecodeNotes()) {}
    // A batch that keeps its work, for a job whose caller returns before it has run. The job
    // outlives the caller's scope, so it starts outside every scope of notes.
    Batch(WorkerPool& pool, std::function<void()> work)
        : pool(pool),
          count(1),
          mayBlock(false),
          ownedItem([work = std::move(work)](unsigned) { work(); }),
          item(ownedItem) {}

    // Runs items nobody has taken yet until none is left.
    void Help() {
        const DecodeNotesScope scope(notes);
        for (unsigned i; (i = next.fetch_add(1)) < count;) {
            std::exception_ptr failure;
            try {
                item(i);
            } catch (...) {
                failure = std::current_exception();
            }
            Finish(i, failure);
        }
    }

    void Finish(unsigned i, const std::exception_ptr& failure) {
        {
            const std::lock_guard lock(mutex);
            if (failure && i < firstFailedItem) firstFailure = failure, firstFailedItem = i;
            if (++finished < count) return;
        }
        // A job's work lets go of what it holds as soon as it has run (or been cancelled), not
        // when the last thread that took the job lets go of it.
        ownedItem = nullptr;
        ended = true;
        pool.BatchEnded();
    }

    void Rethrow() {
        const std::lock_guard lock(mutex);
        if (firstFailure) std::rethrow_exception(firstFailure);
    }

    // Takes every item nobody has started, so that none of them runs; false when some had.
    bool Claim() {
        const unsigned first = next.exchange(count);
        for (unsigned i = first; i < count; ++i) Finish(i, nullptr);
        return first == 0;
    }

    WorkerPool& pool;
    const unsigned count;
    const bool mayBlock;
    std::function<void(unsigned)> ownedItem;
    const std::function<void(unsigned)>& item;
    DecodeNotes* const notes = nullptr;
    std::atomic<unsigned> next{0};
    std::atomic<bool> ended{false};
    std::mutex mutex;
    unsigned finished = 0;
    std::exception_ptr firstFailure;
    unsigned firstFailedItem = ~0u;
};

WorkerPool::WorkerPool(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::RunItems(unsigned count, const std::function<void(unsigned)>& item, Items kind) {
    if (count == 0) return;
    const auto batch = std::make_shared<Batch>(*this, count, item, kind);
    const std::size_t helpers = std::min<std::size_t>(count - 1, workers_.size());
    if (helpers > 0) {
        {
            const std::lock_guard lock(mutex_);
            tickets_.insert(tickets_.end(), helpers, batch);
        }
        wake_.notify_all();
    }
    batch->Help();
    if (helpers > 0) Withdraw(batch);
    HelpUntilEnded(*batch);
    batch->Rethrow();
}

// Tickets no worker took before every item had started are of no more use.
void WorkerPool::Withdraw(const std::shared_ptr<Batch>& batch) {
    const std::lock_guard lock(mutex_);
    std::erase(tickets_, batch);
}

WorkerPool::Job WorkerPool::Start(std::function<void()> work) {
    const auto batch = std::make_shared<Batch>(*this, std::move(work));
    {
        const std::lock_guard lock(mutex_);
        tickets_.push_back(batch);
    }
    wake_.notify_all();
    return Job(batch);
}

void WorkerPool::Join(const Job& job) {
    job.batch_->Help();
    Withdraw(job.batch_);
    HelpUntilEnded(*job.batch_);
    job.batch_->Rethrow();
}

void WorkerPool::HelpUntilEnded(Batch& batch) {
    const auto helpable = [](const std::shared_ptr<Batch>& queued) { return !queued->mayBlock; };
    for (;;) {
        std::shared_ptr<Batch> other;
        {
            std::unique_lock lock(mutex_);
            auto found = tickets_.end();
            wake_.wait(lock, [&] {
                found = std::ranges::find_if(tickets_, helpable);
                return batch.ended || found != tickets_.end();
            });
            if (batch.ended) return;
            other = std::move(*found);
            tickets_.erase(found);
        }
        other->Help();
    }
}

// The lock orders the notice after a waiter's look at the batch, so none sleeps through it.
void WorkerPool::BatchEnded() {
    { const std::lock_guard lock(mutex_); }
    wake_.notify_all();
}

bool WorkerPool::Cancel(const Job& job) {
    const bool cancelled = job.batch_->Claim();
    Withdraw(job.batch_);
    return cancelled;
}

bool WorkerPool::Ended(const Job& job) const {
    return job.batch_->ended;
}

std::shared_ptr<WorkerPool::Batch> WorkerPool::NextTicket() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return stopping_ || !tickets_.empty(); });
    if (stopping_) return nullptr;
    std::shared_ptr<Batch> batch = std::move(tickets_.front());
    tickets_.pop_front();
    return batch;
}

void WorkerPool::Work() {
    while (const std::shared_ptr<Batch> batch = NextTicket()) batch->Help();
}

namespace {

std::atomic<unsigned> threadBudget{0};

}  // namespace

void SetThreadBudget(unsigned threads) {
    threadBudget = std::max(1u, threads);
}

WorkerPool& SharedWorkers() {
    static WorkerPool pool(threadBudget ? threadBudget.load()
                                        : std::max(1u, std::thread::hardware_concurrency()));
    return pool;
}

}  // namespace zandrel
