#pragma once
// What the benchmarks share: a clock, medians, alternating pairs of a side and its floor with
// the spread of their ratios, the note of each bound for the table `make bench` ends with, and
// the bare way of writing a small file.

#include <QByteArray>

#include <string>
#include <vector>

namespace bench {

double NowUs();

// q in [0, 1], the nearest-rank value below it; Median is Quantile(v, 0.5).
double Quantile(std::vector<double> v, double q);
double Median(std::vector<double> v);

// Runs count pairs of ours(i) and floor(i), one right after the other, the first of each pair
// alternating, so that neither side always meets the state (caches, disk, load) the other left.
// Stops at the first call that returns false.
template <class Ours, class Floor> bool Alternate(int count, Ours&& ours, Floor&& floor) {
    for (int i = 0; i < count; ++i) {
        const bool ok = i % 2 == 0 ? ours(i) && floor(i) : floor(i) && ours(i);
        if (!ok) return false;
    }
    return true;
}

// The ratios ours[i] / floor[i] of the pairs: their median and spread.
struct Ratio {
    double median = 0, min = 0, q1 = 0, q3 = 0, max = 0;
    int pairs = 0;
    // "1.23 (9 pairs: min 1.01, quartiles 1.10-1.30, max 1.52)"
    std::string Text() const;
};
Ratio PairRatio(const std::vector<double>& ours, const std::vector<double>& floor);
// The median and spread of the values themselves.
Ratio Spread(std::vector<double> values);

// Notes one bound's outcome in the results file `make bench` prints as a table: a line appended
// to the file named by BENCH_RESULTS, under the benchmark named by BENCH_NAME (bench/run-one.sh
// sets both); nothing without them. figure and floor say what was measured ("presenter
// 512.3 ms"); value is their ratio when unit is empty, else a figure of its own in that unit
// ("us"). Returns whether the median is within the bound.
bool NoteBound(const std::string& measure, const std::string& figure, const std::string& floor,
               const Ratio& value, double bound, const std::string& unit = {});

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A temporary file in dir (a new one: counter numbers them), the bytes, close, rename over
// target; no fsync. The least any safe writer of a settings file does.
bool BareWrite(const QByteArray& dir, const QByteArray& target, const QByteArray& bytes,
               unsigned& counter);

} // namespace bench
