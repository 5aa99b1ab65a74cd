// Worker threads with three levels of urgency.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kt::imaging {

/// How soon a task should run; workers take Visible tasks first (the most
/// recently posted first, since that is what the user looks at now), then
/// Soon, then Background (both in the order posted).
enum class TaskPriority { Visible = 0, Soon = 1, Background = 2 };

/// A fixed set of worker threads. Queued tasks can be made more urgent or
/// withdrawn while they wait.
class ThreadPool {
public:
    struct Task;
    using TaskHandle = std::shared_ptr<Task>;

    /// threads = 0 takes the number of cores.
    explicit ThreadPool(unsigned threads = 0);
    /// Withdraws the queued tasks (running their `cancelled` functions) and
    /// waits for the running ones.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// The pool shared by every document view of the process, sized to the cores.
    static ThreadPool& shared();

    /// Queues `run`. If the task is withdrawn before it starts, `cancelled`
    /// runs instead (on the withdrawing thread). Exceptions leaving `run` are
    /// swallowed; tasks report their own errors.
    TaskHandle post(TaskPriority priority, std::function<void()> run, std::function<void()> cancelled = {});
    /// Makes a queued task more urgent; a task that has started, or a
    /// priority that is not more urgent, changes nothing.
    void promote(const TaskHandle& task, TaskPriority priority);
    /// Withdraws a queued task and runs its `cancelled` function; false when
    /// the task has already started or finished.
    bool cancel(const TaskHandle& task);

    unsigned threadCount() const { return static_cast<unsigned>(m_threads.size()); }

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::array<std::deque<TaskHandle>, 3> m_queues;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace kt::imaging
