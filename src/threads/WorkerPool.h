#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zandrel {

// A fixed set of threads shared by everything in the process that runs in parallel: the files
// of a command-line run and the parts of one file. Work arrives as a batch of numbered items.
// The thread that hands a batch over runs its items too, so a batch started from inside an
// item of another batch (a file's compressed parts inside the run's files) never waits for a
// free thread and the process never runs more threads than the pool was given. Once none of
// its items is left to start, that thread runs other queued work until its batch has ended:
// a thread whose files are done helps with the parts of the last file still under way.
// The decoding notes made by a batch's items go where those of the thread that handed it over
// went (DecodeNotesScope); a job queued with Start begins outside every scope.
class WorkerPool {
public:
    // Items that may block on something other than batches of their own (room in the memory
    // budget, an earlier file) are never run by a thread waiting for its own batch: they
    // could be waiting for the very item under it on that thread's stack.
    enum class Items { Compute, MayBlock };

    // `threads` counts the thread that hands a batch over: the pool starts threads - 1 workers.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Threads() const { return unsigned(workers_.size()) + 1; }

    // Runs item(i) for every i below count and returns when all have ended; rethrows the
    // failure of the lowest item that failed. Items may start batches of their own.
    void RunItems(unsigned count, const std::function<void(unsigned)>& item,
                  Items kind = Items::Compute);

    struct Batch;
    // Work handed to the pool to be collected later. Copies share the work.
    class Job {
    public:
        Job() = default;
        bool Valid() const { return batch_ != nullptr; }

    private:
        friend class WorkerPool;
        explicit Job(std::shared_ptr<Batch> batch) : batch_(std::move(batch)) {}
        std::shared_ptr<Batch> batch_;
    };

    // Queues the work for the next free worker and returns at once.
    Job Start(std::function<void()> work);
    // Returns once the job has ended and rethrows its failure. A job no worker has taken yet
    // runs on the calling thread; while a worker runs it, the calling thread runs other queued
    // work that cannot block instead of idling.
    void Join(const Job& job);
    // Makes sure the job never runs, unless it already runs or ran: then returns false.
    bool Cancel(const Job& job);
    // Whether the job has ended (run, failed or cancelled).
    bool Ended(const Job& job) const;

private:
    void Work();
    std::shared_ptr<Batch> NextTicket();
    void Withdraw(const std::shared_ptr<Batch>& batch);
    void HelpUntilEnded(Batch& batch);
    void BatchEnded();

    std::mutex mutex_;
    // Woken when work is queued and when a batch ends.
    std::condition_variable wake_;
    bool stopping_ = false;
    // One entry per worker a batch asks for; a worker takes one and runs the batch's items.
    std::deque<std::shared_ptr<Batch>> tickets_;
    // Plain threads and a flag rather than std::jthread: the process's pool is destroyed while
    // the process exits, and a stop request goes through library state that is set up on its
    // first use. Set up then, on Windows it waits for the C runtime's exit lock, which the
    // exiting thread holds while it waits for the workers: the process never ends.
    std::vector<std::thread> workers_;
};

// Sets how many threads the process's pool gets (at least 1). Only a call made before the
// pool's first use counts; without one, the pool gets one thread per processor.
void SetThreadBudget(unsigned threads);

// The process's pool, started on first use.
WorkerPool& SharedWorkers();

}  // namespace zandrel
