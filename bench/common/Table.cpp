// The table `make bench` ends with: every bound each benchmark noted in the results file, and a
// failing row for a benchmark that ended badly (a crash, a non-zero exit) or never noted how it
// ended, or noted no bound.
//   bench_table <list of the benchmarks> <results file>
// Exits 1 when a row failed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::string Number(double v) {
    char text[32];
    const double a = v < 0 ? -v : v;
    std::snprintf(text, sizeof text, a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : "%.2f", v);
    return text;
}

// One row of the table, in its columns.
using Row = std::vector<std::string>;

// A results line: benchmark, measure, figure, floor, median, q1, q3, bound, unit, verdict.
Row BoundRow(const std::vector<std::string>& f) {
    const std::string unit = f[8] == "-" ? "" : " " + f[8];
    const double median = std::atof(f[4].c_str()), q1 = std::atof(f[5].c_str()),
                 q3 = std::atof(f[6].c_str()), bound = std::atof(f[7].c_str());
    return {f[0],
            f[1],
            f[2],
            f[3],
            Number(median) + unit,
            Number(q1) + "-" + Number(q3),
            Number(bound) + unit,
            f[9] == "ok" ? "ok" : "FAIL"};
}

Row RunRow(const std::string& name, const std::string& what) {
    return {name, "its run", what, "-", "-", "-", "-", "FAIL"};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <list of the benchmarks> <results file>\n", argv[0]);
        return 2;
    }
    std::vector<std::string> names;
    {
        std::ifstream list(argv[1]);
        if (!list) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 2;
        }
        for (std::string line; std::getline(list, line);)
            if (!line.empty()) names.push_back(line);
    }
    std::map<std::string, std::vector<Row>> bounds;
    std::map<std::string, std::vector<std::string>> exits; // how each run ended, in order
    std::vector<std::string> strangers;                     // benchmarks not in the list
    std::vector<std::string> broken;                        // lines that do not parse
    {
        std::ifstream results(argv[2]); // none at all: every benchmark shows as not finished
        for (std::string line; std::getline(results, line);) {
            const std::vector<std::string> f = Split(line);
            if (f.size() == 3 && f[1] == "exit") {
                exits[f[0]].push_back(f[2]);
            } else if (f.size() == 10) {
                bounds[f[0]].push_back(BoundRow(f));
            } else {
                broken.push_back(line);
                continue;
            }
            bool known = false;
            for (const std::string& n : names) known = known || n == f[0];
            bool seen = false;
            for (const std::string& s : strangers) seen = seen || s == f[0];
            if (!known && !seen) strangers.push_back(f[0]);
        }
    }
    names.insert(names.end(), strangers.begin(), strangers.end());

    std::vector<Row> rows = {
        {"benchmark", "measure", "figure", "floor", "median", "quartiles", "bound", ""}};
    for (const std::string& name : names) {
        const std::vector<Row>& own = bounds[name];
        rows.insert(rows.end(), own.begin(), own.end());
        const std::vector<std::string>& ended = exits[name];
        if (ended.empty()) {
            rows.push_back(RunRow(name, "missing: it did not finish"));
            continue;
        }
        for (const std::string& code : ended) {
            const int rc = std::atoi(code.c_str());
            if (rc > 128 && rc < 160)
                rows.push_back(RunRow(name, "killed by signal " + std::to_string(rc - 128)));
            else if (rc != 0)
                rows.push_back(RunRow(name, "exit status " + code));
        }
        if (own.empty()) rows.push_back(RunRow(name, "missing: it noted no bound"));
    }
    for (const std::string& line : broken) rows.push_back(RunRow("?", "unreadable line: " + line));

    std::vector<size_t> width(rows.front().size(), 0);
    for (const Row& r : rows)
        for (size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
    int ok = 0, failed = 0;
    std::printf("\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::string text;
        for (size_t c = 0; c < r.size(); ++c) {
            std::string cell = r[c];
            if (c + 1 < r.size()) cell.resize(width[c] + 2, ' ');
            text += cell;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        std::printf("%s\n", text.c_str());
        if (i > 0) (r.back() == "ok" ? ok : failed)++;
    }
    std::printf("%d ok, %d FAIL\n", ok, failed);
    return failed == 0 ? 0 : 1;
}
