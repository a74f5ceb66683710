#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace zandrel {

struct WorkerPool::Batch {
    Batch(unsigned count, const std::function<void(unsigned)>& item) : count(count), item(item) {}
    // A batch that keeps its work, for a job whose caller returns before it has run.
    explicit Batch(std::function<void()> work)
        : count(1), ownedItem([work = std::move(work)](unsigned) { work(); }), item(ownedItem) {}

    // Runs items nobody has taken yet until none is left.
    void Help() {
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
        const std::lock_guard lock(mutex);
        if (failure && i < firstFailedItem) firstFailure = failure, firstFailedItem = i;
        if (++finished == count) done.notify_all();
    }

    void WaitAndRethrow() {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished == count; });
        if (firstFailure) std::rethrow_exception(firstFailure);
    }

    bool Ended() {
        const std::lock_guard lock(mutex);
        return finished == count;
    }

    // Takes every item nobody has started, so that none of them runs; false when some had.
    bool Claim() {
        const unsigned first = next.exchange(count);
        for (unsigned i = first; i < count; ++i) Finish(i, nullptr);
        return first == 0;
    }

    const unsigned count;
    const std::function<void(unsigned)> ownedItem;
    const std::function<void(unsigned)>& item;
    std::atomic<unsigned> next{0};
    std::mutex mutex;
    std::condition_variable done;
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

void WorkerPool::RunItems(unsigned count, const std::function<void(unsigned)>& item) {
    if (count == 0) return;
    const auto batch = std::make_shared<Batch>(count, item);
    const std::size_t helpers = std::min<std::size_t>(count - 1, workers_.size());
    if (helpers > 0) {
        const std::lock_guard lock(mutex_);
        tickets_.insert(tickets_.end(), helpers, batch);
    }
    for (std::size_t i = 0; i < helpers; ++i) wake_.notify_one();
    batch->Help();
    if (helpers > 0) Withdraw(batch);
    batch->WaitAndRethrow();
}

// Tickets no worker took before every item had started are of no more use.
void WorkerPool::Withdraw(const std::shared_ptr<Batch>& batch) {
    const std::lock_guard lock(mutex_);
    std::erase(tickets_, batch);
}

WorkerPool::Job WorkerPool::Start(std::function<void()> work) {
    const auto batch = std::make_shared<Batch>(std::move(work));
    {
        const std::lock_guard lock(mutex_);
        tickets_.push_back(batch);
    }
    wake_.notify_one();
    return Job(batch);
}

void WorkerPool::Join(const Job& job) {
    Batch& batch = *job.batch_;
    batch.Help();
    Withdraw(job.batch_);
    while (!batch.Ended())
        if (const std::shared_ptr<Batch> other = QueuedTicket())
            other->Help();
        else
            break;
    batch.WaitAndRethrow();
}

bool WorkerPool::Cancel(const Job& job) {
    const bool cancelled = job.batch_->Claim();
    Withdraw(job.batch_);
    return cancelled;
}

bool WorkerPool::Ended(const Job& job) const {
    return job.batch_->Ended();
}

std::shared_ptr<WorkerPool::Batch> WorkerPool::QueuedTicket() {
    const std::lock_guard lock(mutex_);
    if (tickets_.empty()) return nullptr;
    std::shared_ptr<Batch> batch = std::move(tickets_.front());
    tickets_.pop_front();
    return batch;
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
