// Timing for the benchmarks that print a rate beside its target.
#pragma once

#include <chrono>
#include <cstdio>

namespace bench {

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One line: what, width columns wide; count / seconds in unit (the rate
// divided by scale, in a field of digits with decimals); the target in the
// same unit; "ok" or "BELOW".
inline void PrintRate(const char* what, int width, double count, double seconds, double target, double scale,
                      int digits, int decimals, const char* unit) {
    const double rate = count / seconds;
    std::printf("%-*s %*.*f %s  (target %.0f %s)  %s\n", width, what, digits, decimals, rate / scale, unit,
                target / scale, unit, rate >= target ? "ok" : "BELOW");
}

}  // namespace bench
