/*
 * Runs posted functions on a fixed set of threads that pick from one queue per priority. post()
 * adds an entry and wakes a worker; promote() adds a second entry for the same task, and cancel()
 * only changes the task's state, so a worker checks state and priority before it runs what it
 * finds. One mutex guards the queues, the stop flag and the state changes, and the posted
 * functions are called with it released.
 */
#include "imaging/threadpool.h"

#include <algorithm>

namespace kt::imaging {

// The state leaves Queued once, to Running or Withdrawn, under the pool's mutex. Whoever changes
// it calls the matching function, so at most one of the two runs.
struct ThreadPool::Task {
    enum class State { Queued, Running, Finished, Withdrawn };
    std::function<void()> run;
    std::function<void()> cancelled;
    TaskPriority priority;
    State state = State::Queued;
};

ThreadPool::ThreadPool(unsigned threads) {
    // hardware_concurrency() may return 0 when the count is unknown.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
    std::vector<TaskHandle> withdrawn;
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a worker between testing the flag and waiting cannot miss
        // the wake-up.
        m_stopping = true;
        for (auto& queue : m_queues) {
            for (auto& task : queue)
                if (task->state == Task::State::Queued) {
                    // A promoted task can sit in two queues; the changed state keeps its second
                    // entry from being withdrawn again.
                    task->state = Task::State::Withdrawn;
                    withdrawn.push_back(task);
                }
            queue.clear();
        }
    }
    m_wake.notify_all();
    for (auto& task : withdrawn)
        if (task->cancelled) task->cancelled();
    for (auto& thread : m_threads) thread.join();
}

ThreadPool& ThreadPool::shared() {
    static ThreadPool pool;
    return pool;
}

ThreadPool::TaskHandle ThreadPool::post(TaskPriority priority, std::function<void()> run,
                                        std::function<void()> cancelled) {
    auto task = std::make_shared<Task>();
    task->run = std::move(run);
    task->cancelled = std::move(cancelled);
    task->priority = priority;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            task->state = Task::State::Withdrawn;
        } else {
            m_queues[static_cast<std::size_t>(priority)].push_back(task);
        }
    }
    if (task->state == Task::State::Withdrawn) {
        if (task->cancelled) task->cancelled();
        return task;
    }
    m_wake.notify_one();
    return task;
}

void ThreadPool::promote(const TaskHandle& task, TaskPriority priority) {
    if (!task) return;
    std::lock_guard lock(m_mutex);
    if (task->state != Task::State::Queued || priority >= task->priority) return;
    // The old queue entry stays behind and is skipped when a worker meets it.
    task->priority = priority;
    // A Background task made Visible has entries in queues 2 and 0; priority 0 no longer matches
    // level 2, so it runs once.
    m_queues[static_cast<std::size_t>(priority)].push_back(task);
}

bool ThreadPool::cancel(const TaskHandle& task) {
    if (!task) return false;
    {
        std::lock_guard lock(m_mutex);
        if (task->state != Task::State::Queued) return false;
        task->state = Task::State::Withdrawn;
    }
    if (task->cancelled) task->cancelled();
    return true;
}

void ThreadPool::work() {
    for (;;) {
        TaskHandle task;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_stopping) return;
                for (std::size_t level = 0; level < m_queues.size() && !task; ++level) {
                    auto& queue = m_queues[level];
                    while (!queue.empty() && !task) {
                        TaskHandle next;
                        if (level == static_cast<std::size_t>(TaskPriority::Visible)) {
                            next = std::move(queue.back());
                            queue.pop_back();
                        } else {
                            next = std::move(queue.front());
                            queue.pop_front();
                        }
                        // Entries left behind by promote() or cancel() are skipped.
                        if (next->state == Task::State::Queued && static_cast<std::size_t>(next->priority) == level)
                            task = std::move(next);
                    }
                }
                if (task) break;
                m_wake.wait(lock);
            }
            // Still under the lock that picked the task, so a cancel() either came first or
            // returns false.
            task->state = Task::State::Running;
        }
        try {
            task->run();
        } catch (...) {
        }
        std::lock_guard lock(m_mutex);
        task->state = Task::State::Finished;
        // Callers may keep the handle; clearing the functions releases what they captured.
        task->run = nullptr;
        task->cancelled = nullptr;
    }
}

}  // namespace kt::imaging
