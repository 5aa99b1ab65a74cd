// The one main of every benchmark in bench/: repetitions, their minimum and
// median, and the ratios against the references, printed the same way for all.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kt::bench {

/// What a benchmark program adds to the shared main. Every member may be empty.
struct Hooks {
    /// Runs first, with the command line: a value ends the program at once
    /// with that status (a child mode of the program, such as a measuring
    /// process it spawns itself).
    std::function<std::optional<int>(int argc, char** argv)> instead;
    /// Runs after the command line is read and before the first benchmark:
    /// fixtures made outside the clock, benchmarks registered at run time.
    std::function<void()> before;
    /// A line printed under the summary (the machine, the fixture's size).
    std::function<std::string()> note;
    /// Runs last: fixtures removed.
    std::function<void()> after;
};

/// Registers hooks; returns true so that a file can register from a static
/// initialiser: `const bool kRegistered = kt::bench::addHooks({...});`.
bool addHooks(Hooks hooks);

/// Registers a ratio printed after the runs: `engine` against `reference`, by
/// the minimum and by the median of their repetitions. Both are benchmark
/// names without the suffixes the library adds ("BM_DeletePage_Engine",
/// "PlainWrite/Sync", "BM_KthostCalls/10000"); `aim` says what the ratio
/// should be. Returns true, like addHooks.
bool addRatio(std::string what, std::string engine, std::string reference, std::string aim);

/// Repetitions of each benchmark unless the command line or the benchmark
/// itself says otherwise (--benchmark_repetitions=N, ->Repetitions(N)).
constexpr int kDefaultRepetitions = 5;

}  // namespace kt::bench
