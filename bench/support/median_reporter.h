// A console reporter that also keeps each benchmark's time, for the ratios the
// programs print at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Prints as usual and keeps each run's real time in seconds: the median over repetitions
// when the library computes one, or else the median of the runs seen. A benchmark is
// named by its function, with "/" and its arguments when it has any.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Iteration)
                m_times[name].push_back(seconds);
            else if (r.aggregate_name == "median")
                m_medians[name] = seconds;
        }
    }

    // 0 when the benchmark did not run.
    double median(const std::string &name) const
    {
        if (auto m = m_medians.find(name); m != m_medians.end())
            return m->second;
        auto it = m_times.find(name);
        if (it == m_times.end() || it->second.empty())
            return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const std::size_t m = v.size() / 2;
        return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, double> m_medians;
};
