#pragma once
// A benchmark main that prints, after the usual table, each measured operation's time as a ratio to
// the floor it is compared with, so that no reader has to divide.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

struct Comparison {
    std::string subject; // benchmark names as Google Benchmark prints them
    std::string floor;
    double goal; // the ratio aimed at; 0 when there is none
};

inline std::vector<Comparison>& Comparisons() {
    static std::vector<Comparison> list;
    return list;
}

// Registers a ratio to print: subject's time per iteration over floor's.
inline bool CompareTo(std::string subject, std::string floor, double goal = 0) {
    Comparisons().push_back({std::move(subject), std::move(floor), goal});
    return true;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // One figure per benchmark: its time per iteration, or its median over repetitions.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration && !m_medians.count(run.run_name.str()))
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
                m_medians.insert(run.run_name.str());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        for (const Comparison& c : Comparisons()) {
            auto s = m_times.find(c.subject), f = m_times.find(c.floor);
            if (s == m_times.end() || f == m_times.end() || f->second <= 0) continue;
            const double ratio = s->second / f->second;
            if (c.goal > 0)
                std::printf("ratio %s / %s = %.3g (goal at most %.3g: %s)\n", c.subject.c_str(),
                            c.floor.c_str(), ratio, c.goal, ratio <= c.goal ? "met" : "missed");
            else
                std::printf("ratio %s / %s = %.3g\n", c.subject.c_str(), c.floor.c_str(), ratio);
        }
    }

private:
    std::map<std::string, double> m_times;
    std::set<std::string> m_medians;
};

inline int RunWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
