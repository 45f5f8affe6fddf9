/*
 * Timing and reporting helpers for the benchmarks: a steady microsecond clock, nearest-rank
 * quantiles, paired ratios summarised by Spread, one tab-separated results line appended per
 * bound, and a temp-file-then-rename writer.
 */
#include "bench/common/Bench.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

double NowUs() {
    using namespace std::chrono;
    // Steady clock, so the difference between two readings is unaffected by wall-clock changes.
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // The index is q*(n-1) rounded to nearest: with 4 values and q=0.5, 1.5+0.5 gives index 2, the
    // third value; v is taken by value, so the caller's order is untouched.
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

double Median(std::vector<double> v) {
    return Quantile(std::move(v), 0.5);
}

std::string Ratio::Text() const {
    char text[160];
    std::snprintf(text, sizeof text, "%.2f (%d pairs: min %.2f, quartiles %.2f-%.2f, max %.2f)",
                  median, pairs, min, q1, q3, max);
    return text;
}

Ratio Spread(std::vector<double> values) {
    Ratio spread;
    spread.pairs = int(values.size());
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    spread.median = Quantile(values, 0.5);
    spread.q1 = Quantile(values, 0.25);
    spread.q3 = Quantile(values, 0.75);
    spread.min = values.front();
    spread.max = values.back();
    return spread;
}

Ratio PairRatio(const std::vector<double>& ours, const std::vector<double>& floor) {
    std::vector<double> r;
    // Only indexes present in both vectors count, and a pair whose floor is not positive is
    // dropped, so pairs can be fewer than the runs.
    for (size_t i = 0; i < std::min(ours.size(), floor.size()); ++i)
        if (floor[i] > 0) r.push_back(ours[i] / floor[i]);
    return Spread(std::move(r));
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

namespace {

// A field of a results line: tabs and line breaks would cut it.
std::string Field(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    // An empty field becomes "-", which the table reads back as no unit.
    return text.empty() ? "-" : text;
}

} // namespace

bool NoteBound(const std::string& measure, const std::string& figure, const std::string& floor,
               const Ratio& value, double bound, const std::string& unit) {
    // With no pairs the median is 0, but the bound still fails.
    const bool ok = value.pairs > 0 && value.median <= bound;
    const char* name = std::getenv("BENCH_NAME");
    // benchmark, measure, figure, floor, median, q1, q3, bound, unit, verdict
    const std::string line =
        Field(name ? name : "") + '\t' + Field(measure) + '\t' + Field(figure) + '\t' +
        Field(floor) + '\t' +
        Format("%.4g\t%.4g\t%.4g\t%.4g", value.median, value.q1, value.q3, bound) + '\t' +
        Field(unit) + '\t' + (ok ? "ok" : "FAIL") + '\n';
    const char* path = std::getenv("BENCH_RESULTS");
    if (path && *path) {
        // One write of the whole line, appended: lines never mix.
        const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        // A short write is reported like a failed open; the returned outcome depends only on the
        // median.
        if (fd < 0 || write(fd, line.data(), line.size()) != ssize_t(line.size()))
            std::fprintf(stderr, "cannot note the bound in %s\n", path);
        if (fd >= 0) close(fd);
    }
    return ok;
}

bool BareWrite(const QByteArray& dir, const QByteArray& target, const QByteArray& bytes,
               unsigned& counter) {
    // The counter advances on each call, and O_EXCL makes the open fail rather than reuse a name
    // that already exists.
    const QByteArray temp = dir + "/.bare." + QByteArray::number(counter++) + ".tmp";
    const int fd = open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The descriptor is closed even after a failed write, and a close error also fails the call;
    // the rename runs only if both succeeded.
    ok = close(fd) == 0 && ok;
    return ok && rename(temp.constData(), target.constData()) == 0;
}

} // namespace bench
