#pragma once
// Measures shared by the figure programs: percentiles of samples, the
// machine's load average and this process's CPU time, taken the same way in
// every program so that their figures compare.

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace kuvobench {

// Nearest-rank percentile, p from 0 to 1 (0.5 the median, 0.99 the p99);
// 0 without samples.
inline double Percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto last = samples.size() - 1;
    return samples[std::min(last, static_cast<std::size_t>(p * static_cast<double>(last) + 0.5))];
}

// The 1, 5 and 15 minute load averages as the kernel writes them,
// "2.04 1.87 1.60"; empty when they cannot be read.
inline std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen))
        return {};
    return one + " " + five + " " + fifteen;
}

// The one-minute load average; -1 when it cannot be read.
inline double LoadAverageOneMinute()
{
    std::ifstream in("/proc/loadavg");
    double one = -1;
    if (!(in >> one))
        return -1;
    return one;
}

// User plus system CPU seconds of this process so far.
inline double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace kuvobench
