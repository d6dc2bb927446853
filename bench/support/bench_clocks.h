// The clocks and memory figures that the benches read.
#pragma once

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

// CPU time of the calling thread, in seconds.
inline double threadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The monotonic clock, in seconds.
inline double wallSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A figure in KiB of /proc/<process>/status ("VmHWM:", the peak memory, "VmRSS:", the
// memory held now); -1 when the field is not there.
inline long statusKiB(const std::string &field = "VmHWM:", const std::string &process = "self")
{
    std::ifstream in("/proc/" + process + "/status");
    std::string l;
    while (std::getline(in, l))
        if (l.rfind(field, 0) == 0)
            return std::strtol(l.c_str() + field.size(), nullptr, 10);
    return -1;
}
