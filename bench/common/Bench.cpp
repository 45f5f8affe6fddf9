#include "bench/common/Bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

double NowUs() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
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

Ratio PairRatio(const std::vector<double>& ours, const std::vector<double>& floor) {
    std::vector<double> r;
    for (size_t i = 0; i < std::min(ours.size(), floor.size()); ++i)
        if (floor[i] > 0) r.push_back(ours[i] / floor[i]);
    Ratio ratio;
    ratio.pairs = int(r.size());
    if (r.empty()) return ratio;
    ratio.median = Median(r);
    ratio.q1 = Quantile(r, 0.25);
    ratio.q3 = Quantile(r, 0.75);
    ratio.min = *std::min_element(r.begin(), r.end());
    ratio.max = *std::max_element(r.begin(), r.end());
    return ratio;
}

bool BareWrite(const QByteArray& dir, const QByteArray& target, const QByteArray& bytes,
               unsigned& counter) {
    const QByteArray temp = dir + "/.bare." + QByteArray::number(counter++) + ".tmp";
    const int fd = open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ok = close(fd) == 0 && ok;
    return ok && rename(temp.constData(), target.constData()) == 0;
}

} // namespace bench
