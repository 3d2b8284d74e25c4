// The patch encoders on the five pairs of the patch tests: sizes and times of today's encoder
// beside the one before it (bench/patch_reference) and beside Flips's sizes, in one run.
#include "PatchPairs.h"
#include "patch.h"
#include "patch_reference.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using Encoder = Bytes (*)(const Bytes &, const Bytes &);

// The size comes from the last run, the times from all of them.
struct Measured {
    std::size_t size = 0;
    double medianMs = 0, minMs = 0, maxMs = 0;
};

// Runs one encoder on one pair, in memory. runs must be at least 1, or the median, front() and
// back() would read an empty vector; main clamps it.
Measured measure(Encoder encode, const PatchPairs::Pair &pair, int runs)
{
    std::vector<double> times;
    Measured m;
    for (int r = 0; r < runs; ++r) {
        const Clock::time_point start = Clock::now();
        // The returned patch is a temporary that is destroyed at the end of this statement, so the
        // time covers freeing it as well as encoding.
        m.size = encode(pair.original, pair.edited).size();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 9 runs this is times[4]. An even count takes the upper of the two middle values, not
    // their mean: 4 runs give times[2].
    m.medianMs = times[times.size() / 2];
    m.minMs = times.front();
    m.maxMs = times.back();
    return m;
}

std::string timeText(const Measured &m)
{
    char out[48];
    std::snprintf(out, sizeof out, "%.1f [%.1f-%.1f]", m.medianMs, m.minMs, m.maxMs);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 9;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            // Zero, a negative number or text that is no number becomes 1 run.
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::printf("usage: patch_bench [--runs N]\n");
            // Only an explicit --help counts as success; another unknown argument, or --runs
            // without its value, exits with 2.
            return !std::strcmp(argv[i], "--help") ? 0 : 2;
        }
    }
    char when[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::printf("patch benchmark, %s; the pairs of tests/core/PatchPairs.h, in memory\n", when);
    std::printf("sizes in bytes; times in ms, median [min-max] of %d runs of each encoder; "
                "before = the encoder kept in bench/patch_reference\n\n",
                runs);
    std::printf("| %-49s | %-4s | %-9s | %-9s | %-9s | %-18s | %-18s |\n", "Pair", "Type", "before",
                "now", "Flips", "before (ms)", "now (ms)");
    std::printf("|---------------------------------------------------|------|-----------|"
                "-----------|-----------|--------------------|--------------------|\n");
    std::vector<PatchPairs::Pair> pairs = PatchPairs::pairs();
    // For context, the worst case for the block search: nothing of the source is kept.
    pairs.push_back({"8 MiB replaced by other random bytes (context)",
                     PatchPairs::Random(8).bytes(8 * PatchPairs::MiB),
                     PatchPairs::Random(9).bytes(8 * PatchPairs::MiB), 0, 0});
    for (const PatchPairs::Pair &pair : pairs) {
        // Built anew for each pair because the flips sizes belong to the pair. Both encoders of a
        // format share one signature, so measure can take either through a plain function pointer.
        const struct {
            const char *type;
            Encoder before, now;
            std::size_t flips;
        } types[] = {{"IPS", ReferenceIpsPatch, MakeIpsPatch, pair.flipsIps},
                     {"BPS", ReferenceBpsPatch, MakeBpsPatch, pair.flipsBps}};
        for (const auto &t : types) {
            // All runs of the older encoder finish before those of today's start; the two are not
            // interleaved.
            const Measured before = measure(t.before, pair, runs);
            const Measured now = measure(t.now, pair, runs);
            // A size of 0 stands for no Flips figure, as in the context pair added above, and
            // prints as a dash so that it is not read as a measured size.
            const std::string flips = t.flips ? std::to_string(t.flips) : "-";
            std::printf("| %-49s | %-4s | %9zu | %9zu | %9s | %-18s | %-18s |\n", pair.name, t.type,
                        before.size, now.size, flips.c_str(), timeText(before).c_str(),
                        timeText(now).c_str());
        }
    }
    return 0;
}
