// The verdict lines that every benchmark prints, one for each goal (bench/README.md):
//
//   PASS         what: 0.61x (goal >= 0.50x): 41000 vs 67000 lines/s
//   BELOW TARGET what: 3.81x (goal >= 5.00x): 32874 vs 8638 lines/s
#pragma once

#include <string>

#include <fmt/format.h>

// Whether every goal checked so far was met; a benchmark ends with 1 when not.
inline bool& Verdict_AllMet() {
    static bool met = true;
    return met;
}

// One verdict line: `ratio` against `goal` (at least, or with `atMost` at most), and both
// figures. A ratio that could not be measured (negative) misses every goal.
inline void Verdict(const char* what, double ratio, double goal, const std::string& figures,
                    bool atMost = false) {
    const bool met = ratio >= 0 && (atMost ? ratio <= goal : ratio >= goal);
    Verdict_AllMet() = Verdict_AllMet() && met;
    fmt::print("{:<12} {}: {:.2f}x (goal {} {:.2f}x): {}\n", met ? "PASS" : "BELOW TARGET", what,
               ratio, atMost ? "<=" : ">=", goal, figures);
}
