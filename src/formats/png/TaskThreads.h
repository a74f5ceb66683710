#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace zandrel {

// Runs task(i) for every i below count, each on a thread of its own, task 0 on the calling
// thread together with any task whose thread cannot start; returns when all have ended and
// rethrows the first failure.
template <typename Task>
void RunOnThreads(unsigned count, const Task& task) {
    std::vector<std::exception_ptr> failures(count);
    {
        std::vector<std::jthread> workers;
        auto run = [&](unsigned i) {
            try {
                task(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        };
        for (unsigned i = 1; i < count; ++i) {
            try {
                workers.emplace_back(run, i);
            } catch (const std::system_error&) {
                run(i);
            }
        }
        if (count > 0) run(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace zandrel
