// golden compare: two runs sample by sample, each sample that differs reported with its
// inputs, and what each host did with subnormals.
#include "commands.hpp"
#include "input_set.hpp"
#include "pd_patch.hpp"
#include "probe.hpp"
#include "recording.hpp"
#include "wav_files.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace golden {
namespace {

// Judges two hosts' recordings of the same inputs against each other. compare() rebuilds the input
// sets, loads both runs of a set through recording(), and walks their first channels, the outputs,
// sample by sample; same() decides on bits, so 0.0 and -0.0 differ, while two NaNs count as equal.
// A difference goes to the report file with the segment, inputs and phase message in force, and
// magnitude() sorts the first run's values for a tally. The probe files are read last; whatever
// lands in the shared count broken, a missing probe included, makes the exit status 1.
bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bits_of(a) == bits_of(b); }

// NaN has to be tested first: its ordered comparisons are false, so it would fall through to
// "ordinary". 2^64 is about 1.8e19, which makes 1e30 huge. compare() matches these words against
// kind_names, so the two lists must agree.
const char *magnitude(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return "infinite";
    if (v == 0.0f) return "zero";
    if (std::fabs(v) < flt_min) return "subnormal";
    if (std::fabs(v) < 0x1p-64f) return "tiny";
    if (std::fabs(v) >= 0x1p64f) return "huge";
    return "ordinary";
}

}  // namespace

int compare(const std::string &dir, const std::string &run_a, const std::string &run_b) {
    const auto sets = golden_set();
    const std::string report_path = dir + "/differences-" + run_a + "-" + run_b + ".txt";
    std::FILE *report = std::fopen(report_path.c_str(), "w");
    if (!report) {
        std::perror(report_path.c_str());
        return 2;
    }
    std::size_t compared = 0, differing = 0, broken = 0;
    for (const auto &s : sets) {
        const auto a = recording(s, dir, run_a, broken);
        const auto b = recording(s, dir, run_b, broken);
        // A set that either run lacks adds nothing to the totals.
        if (a.empty() || b.empty()) continue;

        std::size_t here = 0;
        std::size_t kinds[6] = {};
        const char *kind_names[6] = {"ordinary", "zero", "tiny", "subnormal", "huge", "infinite"};
        // NaN has no entry in kind_names and is counted apart; the six kinds and nans add up to
        // the set's samples.
        std::size_t nans = 0;
        for (std::size_t i = 0; i < s.frames(); ++i) {
            const float x = a[0][i], y = b[0][i];
            const char *m = magnitude(x);
            if (std::isnan(x)) ++nans;
            for (int k = 0; k < 6; ++k)
                if (!std::strcmp(m, kind_names[k])) ++kinds[k];
            if (same(x, y)) continue;
            ++here;
            // Ends at the last segment that starts at or before sample i, which needs the segments
            // sorted by start.
            std::size_t seg = 0;
            while (seg + 1 < s.segments.size() && s.segments[seg + 1].start <= i) ++seg;
            std::string line = s.name + " sample " + std::to_string(i) + " (block " + std::to_string(i / block) +
                               ", sample " + std::to_string(i % block) + "; segment " + std::to_string(seg) + ": " +
                               s.segments[seg].what + "):";
            for (std::size_t k = 0; k < s.inlets.size(); ++k) line += " " + s.inlets[k] + " " + describe(s.in[k][i]);
            // The latest message at or before this sample's block; with >= the later of two in one
            // block wins.
            const phase_message *last = nullptr;
            for (const auto &pm : s.phases)
                if (pm.block <= i / block && (!last || pm.block >= last->block)) last = &pm;
            if (last)
                line += "; last phase message " + pdpatch::number(last->cycles) + " before block " + std::to_string(last->block);
            line += "; " + run_a + " " + describe(x) + ", " + run_b + " " + describe(y);
            std::fprintf(report, "%s\n", line.c_str());
            if (here <= 20) std::printf("golden: differs: %s\n", line.c_str());
        }
        if (here > 20) std::printf("golden: ... %zu more, all in %s\n", here - 20, report_path.c_str());
        std::printf("golden: %s: %zu samples compared, %zu differ; %s outputs: %zu NaN", s.name.c_str(), s.frames(),
                    here, run_a.c_str(), nans);
        for (int k = 0; k < 6; ++k) std::printf(", %zu %s", kinds[k], kind_names[k]);
        std::printf("\n");
        compared += s.frames();
        differing += here;
    }

    // The flush-to-zero probe: what each host did with subnormals.
    for (const auto &run : {run_a, run_b}) {
        const auto p = read_wav(dir + "/" + run + "/probe.wav");
        // The channel count is tested first, so p[0] is not touched when the file gave no
        // channels.
        if (p.size() != 3 || p[0].size() != probe_frames) {
            std::printf("golden: %s wrote no probe output\n", run.c_str());
            ++broken;
            continue;
        }
        // copy_keeps covers the whole probe table, NaN by its exact bits; times_one_keeps looks at
        // the subnormal entries alone, as channel 1 is the signal after the multiplication.
        bool copy_keeps = true, times_one_keeps = true;
        for (std::size_t i = 0; i < probe_frames; ++i) {
            const float v = probe_values[i % probe_values.size()];
            copy_keeps = copy_keeps && bits_of(p[0][i]) == bits_of(v);
            if (std::fabs(v) < flt_min && v != 0.0f) times_one_keeps = times_one_keeps && bits_of(p[1][i]) == bits_of(v);
        }
        std::printf("golden: %s host: table playback %s subnormals; a signal times 1 %s them; "
                    "1e-30 * 1e-10 gives %s\n",
                    run.c_str(), copy_keeps ? "keeps" : "changes", times_one_keeps ? "keeps" : "flushes",
                    describe(p[2][probe_frames - 1]).c_str());
    }
    std::fclose(report);
    std::printf("golden: %zu output samples compared between %s and %s: %zu differ%s\n", compared, run_a.c_str(),
                run_b.c_str(), differing, broken ? "; some runs were incomplete or changed their inputs" : "");
    return differing == 0 && broken == 0 ? 0 : 1;
}

}  // namespace golden
