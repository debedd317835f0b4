// Timings of a benchmark and its peer run one after the other in one process: each run's
// seconds kept by name, and the runs of all benchmarks interleaved at random.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

inline std::map<std::string, std::vector<double>>& Seconds()
{
    static std::map<std::string, std::vector<double>> seconds;
    return seconds;
}

// Keeps the seconds since start under name and gives them to the benchmark as its time.
inline void Record(benchmark::State& state, const std::string& name, std::chrono::steady_clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Seconds()[name].push_back(seconds);
    state.SetIterationTime(seconds);
}

// The mean of the seconds kept under name (0 when none).
inline double MeanSeconds(const std::string& name)
{
    const std::vector<double>& values = Seconds()[name];
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Runs the registered benchmarks with their repetitions interleaved at random, so that a
// change in the machine's load falls on all of them alike. False on unknown arguments.
inline bool RunInterleaved(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}
