// Times each class's perform routine in every build the frame makes of it, on the
// benchmark's objects and signals: the library calls alone (the routine as it was
// before the vector path), the vector path's baseline (SSE2) build, its AVX2
// build, and its AVX2 build with FMA where the class has one. Each round times every
// build of every case in turn; ratios are a build's time over the library calls' within
// a round, median and quartiles over the rounds.
// Also the share of lanes the vector path leaves to the library, and the cases where
// every lane falls back. Then the phase chain sample by sample against its closed form,
// alone and in the shapes that cost little else, over the frequencies.
//
// usage: wavetrove_vector_bench [phase]   (phase: the last table alone)
#include "class_routines.hpp"
#include "driver.hpp"
#include "phase_probe.hpp"
#include "wavetrove_classes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int warm_rounds = 3;
constexpr int rounds = 31;
constexpr int passes = 12;

using bench::quartiles;
using bench::quartiles_of;

double ns_per_sample(bench::driven_object &o) {
    o.restart();
    o.pass();
    const auto t0 = clock_type::now();
    for (int p = 0; p < passes; ++p) {
        o.restart();
        o.pass();
    }
    const auto t1 = clock_type::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(passes * bench::samples);
}

// Every lane to the library: parked (frequency 0) where no enclosure can decide.
std::vector<bench::scenario> all_fallback() {
    using bench::constant;
    const bench::signal zero = constant(0.0f);
    return {
        // Next to the zero crossing at the cycle's start, where 0.5 - 0.5 cos cancels: the
        // chunk's first test sees it and goes to the library calls at once.
        {"peakWave", "parked at a zero crossing", bench::role::extreme, {zero, zero, constant(2.0f)}, 1e-5f},
        // A new object with nothing connected: the root's enclosure out of reach.
        {"peakWave", "parked at phase 0, power 0.5", bench::role::extreme, {zero, zero, constant(0.5f)}, 0.0f},
        // cos(pi/2) gives a base of 1/2: p log2 b = 1022, beyond the pow kernel's reach;
        // found only once pow is evaluated.
        {"peakWave", "parked at base 1/2, power -1022", bench::role::extreme, {zero, zero, constant(-1022.0f)},
         0.125f},
    };
}

// peakWave~ at each power with a way of its own (1/2: its root's enclosure; 1 and 0: no
// pow; 2: the square's) and a general one, at 440 Hz and 20 Hz, where the scenarios
// have none.
std::vector<bench::scenario> peak_settings() {
    using bench::constant;
    std::vector<bench::scenario> s;
    for (const float hz : {440.0f, 20.0f}) {
        for (const float power : {0.5f, 1.0f, 2.0f, 0.0f, 1.5f}) {
            if (hz == 440.0f && (power == 0.5f || power == 1.0f || power == 2.0f)) continue;
            char name[40];
            std::snprintf(name, sizeof name, "%.0f Hz, power %g", static_cast<double>(hz), static_cast<double>(power));
            s.push_back({"peakWave", name, bench::role::typical, {constant(hz), constant(0.0f), constant(power)}});
        }
    }
    return s;
}

// The phase chain alone (the perform loop with a shape that outputs its phase), run as
// the benchmark's objects are.
class chain_alone {
public:
    chain_alone(const bench::signal &frequency, t_perfroutine routine)
        : frequency_(static_cast<std::size_t>(bench::samples)), out_(frequency_.size()), routine_(routine) {
        for (long i = 0; i < bench::samples; ++i) frequency_[static_cast<std::size_t>(i)] = frequency(i);
    }
    void pass() {
        probe::record x = probe::at(0.0f);
        x.x_sifactor = 8192.0f / bench::rate;
        for (long at = 0; at < bench::samples; at += bench::block)
            probe::run(routine_, x, frequency_.data() + at, out_.data() + at, bench::block);
    }

private:
    std::vector<t_sample> frequency_, out_;
    t_perfroutine routine_;
};

template <class Run>
double ns_per_sample_of(Run &run) {
    run();
    const auto t0 = clock_type::now();
    for (int p = 0; p < passes; ++p) run();
    const auto t1 = clock_type::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(passes * bench::samples);
}

// The phase chain sample by sample and in closed form, in each build: alone, in the
// triangle (morphWave~ xfade 1, powers 1, breakpoint 0.3) and in the straight lines
// (strayWave~ xfade 1, power 1), held at each frequency or changing every sample.
void phase_chain_table() {
    struct frequency {
        const char *name;
        bench::signal signal;
    };
    const frequency frequencies[] = {
        {"20 Hz", bench::constant(20.0f)},     {"110 Hz", bench::constant(110.0f)},
        {"220 Hz", bench::constant(220.0f)},   {"440 Hz", bench::constant(440.0f)},
        {"660 Hz", bench::constant(660.0f)},   {"1000 Hz", bench::constant(1000.0f)},
        {"5000 Hz", bench::constant(5000.0f)}, {"changing", [](long i) { return 220.0f + 0.25f * static_cast<float>(i % 89); }},
    };
    const char *what_names[] = {"chain alone", "triangle", "lines"};
    struct build {
        const char *name;
        t_perfroutine chain[2];
        bool is_avx2;
    };
    std::vector<build> builds = {
        {"SSE2", {probe::perform<0>, probe::perform<wavetrove::baseline_closed_form_up_to>}, false}};
#if defined(__x86_64__)
    if (routines::has_avx2())
        builds.push_back(
            {"AVX2", {probe::perform_avx2<0>, probe::perform_avx2<wavetrove::avx2_closed_form_up_to>}, true});
#else
    builds[0].name = "baseline";
#endif
    // [build][what][frequency][chain]: a pass of it.
    struct cell {
        std::function<void()> run[2];
        std::vector<double> t[2], ratio;
    };
    std::vector<cell> cells;
    std::vector<std::unique_ptr<chain_alone>> chains;
    std::vector<std::unique_ptr<bench::driven_object>> objects;
    for (const build &b : builds)
        for (int what = 0; what < 3; ++what)
            for (const frequency &f : frequencies) {
                cell c;
                for (int k = 0; k < 2; ++k) {
                    if (what == 0) {
                        chains.push_back(std::make_unique<chain_alone>(f.signal, b.chain[k]));
                        chain_alone *o = chains.back().get();
                        c.run[k] = [o] { o->pass(); };
                        continue;
                    }
                    const bool triangle = what == 1;
                    const bench::scenario s =
                        triangle ? bench::scenario{"morphWave", "triangle", bench::role::shortcut,
                                                   {f.signal, bench::constant(0.0f), bench::constant(1.0f),
                                                    bench::constant(0.3f), bench::constant(1.0f), bench::constant(1.0f)}}
                                 : bench::scenario{"strayWave", "lines", bench::role::shortcut,
                                                   {f.signal, bench::constant(1.0f), bench::constant(1.0f)}};
                    const auto &r = routines::of(s.cls);
                    objects.push_back(std::make_unique<bench::driven_object>(
                        s, b.is_avx2 ? r.avx2_by_chain[k] : r.vectors_by_chain[k]));
                    bench::driven_object *o = objects.back().get();
                    c.run[k] = [o] {
                        o->restart();
                        o->pass();
                    };
                }
                cells.push_back(std::move(c));
            }
    for (int round = 0; round < warm_rounds + rounds; ++round)
        for (cell &c : cells) {
            double t[2];
            for (int k = 0; k < 2; ++k) {
                const int chain = (k + round) % 2;
                t[chain] = ns_per_sample_of(c.run[chain]);
            }
            if (round < warm_rounds) continue;
            for (int k = 0; k < 2; ++k) c.t[k].push_back(t[k]);
            c.ratio.push_back(t[1] / t[0]);
        }
    std::printf("\nThe phase chain sample by sample and in closed form (blocks of %d at %.0f Hz): ns per sample,\n"
                "median of %d interleaved rounds, sequential / closed form (closed form over sequential, median of\n"
                "the rounds' ratios).\n\n",
                bench::block, static_cast<double>(bench::rate), rounds);
    std::printf("%-8s %-12s", "build", "");
    for (const frequency &f : frequencies) std::printf(" %-20s", f.name);
    std::printf("\n");
    std::size_t at = 0;
    for (const build &b : builds)
        for (const char *what : what_names) {
            std::printf("%-8s %-12s", b.name, what);
            for (std::size_t f = 0; f < sizeof frequencies / sizeof frequencies[0]; ++f, ++at) {
                const cell &c = cells[at];
                char text[40];
                std::snprintf(text, sizeof text, "%.2f / %.2f (%.2f)", quartiles_of(c.t[0]).median,
                              quartiles_of(c.t[1]).median, quartiles_of(c.ratio).median);
                std::printf(" %-20s", text);
            }
            std::printf("\n");
        }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string(argv[1]) == "phase") {
        phase_chain_table();
        return 0;
    }
    try {
        std::vector<bench::scenario> cases;
        for (auto &s : bench::scenarios())
            if (s.kind == bench::role::typical || s.kind == bench::role::extreme || s.kind == bench::role::shortcut)
                cases.push_back(s);
        const std::size_t ordinary = cases.size();
        for (const auto &c : wavetrove_classes::all) {
            bool typical = false, extreme = false;
            for (const auto &s : cases) {
                typical = typical || (s.cls == c.module && s.kind == bench::role::typical);
                extreme = extreme || (s.cls == c.module && s.kind == bench::role::extreme);
            }
            if (!typical || !extreme)
                throw std::runtime_error(std::string("no typical or no extreme scenario for ") + c.name);
        }
        for (auto &s : all_fallback()) cases.push_back(s);
        const std::size_t fallbacks = cases.size();
        for (auto &s : peak_settings()) cases.push_back(s);

        const bool avx2 = routines::has_avx2();
        const int most_builds = 4;
        const char *build_names[] = {"library", "SSE2", "AVX2", "FMA"};
        std::vector<int> builds(cases.size());
        std::vector<std::vector<std::unique_ptr<bench::driven_object>>> objects(cases.size());
        std::vector<double> fallback(cases.size());
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const auto &r = routines::of(cases[c].cls);
            const t_perfroutine routine[] = {r.library, r.vectors, r.avx2, r.avx2_fma};
            builds[c] = r.avx2_fma ? 4 : avx2 ? 3 : 2;
            std::uint64_t first_hash = 0;
            for (int b = 0; b < builds[c]; ++b) {
                objects[c].push_back(std::make_unique<bench::driven_object>(cases[c], routine[b]));
                auto &o = *objects[c].back();
                o.restart();
                o.pass();
                const std::uint64_t h = bench::output_hash(o.output());
                if (b == 0) first_hash = h;
                if (h != first_hash)
                    throw std::runtime_error(cases[c].cls + " " + cases[c].name + ": the " + build_names[b] +
                                             " build's output differs from the library calls'");
            }
            bench::driven_object counted(cases[c], r.counted);
            counted.restart();
            const long before = routines::counted_vectors::library_lanes;
            counted.pass();
            fallback[c] = static_cast<double>(routines::counted_vectors::library_lanes - before) /
                          static_cast<double>(bench::samples);
        }

        // Half a second of work first, for the clock of the core to settle.
        const auto until = clock_type::now() + std::chrono::milliseconds(500);
        while (clock_type::now() < until) objects[0][0]->pass();

        std::vector<std::vector<std::vector<double>>> times(cases.size(), std::vector<std::vector<double>>(most_builds));
        std::vector<std::vector<std::vector<double>>> ratios = times;
        for (int round = 0; round < warm_rounds + rounds; ++round) {
            for (std::size_t c = 0; c < cases.size(); ++c) {
                double t[most_builds];
                for (int k = 0; k < builds[c]; ++k) {
                    const int b = (k + round) % builds[c];  // each build in each place in turn
                    t[b] = ns_per_sample(*objects[c][static_cast<std::size_t>(b)]);
                }
                if (round < warm_rounds) continue;
                for (int b = 0; b < builds[c]; ++b) {
                    times[c][static_cast<std::size_t>(b)].push_back(t[b]);
                    ratios[c][static_cast<std::size_t>(b)].push_back(t[b] / t[0]);
                }
            }
        }

        std::printf("Perform routine builds on the benchmark's objects (blocks of %d at %.0f Hz): ns per sample,\n"
                    "median of %d interleaved rounds; ratio: the build's time over the library calls' in the same\n"
                    "round, median (quartiles); library: share of samples the vector path leaves to the library.\n\n",
                    bench::block, static_cast<double>(bench::rate), rounds);
        std::printf("%-10s %-8s %-40s %8s %8s %-19s %8s %-19s %8s %-19s %9s\n", "class", "kind", "case", "library",
                    "SSE2", "  ratio", "AVX2", "  ratio", "FMA", "  ratio", "library");
        std::map<std::string, quartiles> worst[2][4];  // [typical, extreme][build]
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const auto &s = cases[c];
            const char *kind = c >= fallbacks                    ? "setting"
                               : c >= ordinary                   ? "all-lib"
                               : s.kind == bench::role::typical  ? "typical"
                               : s.kind == bench::role::shortcut ? "shortcut"
                                                                 : "extreme";
            std::printf("%-10s %-8s %-40s %8.2f", (s.cls + "~").c_str(), kind,
                        s.name.c_str(), quartiles_of(times[c][0]).median);
            for (int b = 1; b < most_builds; ++b) {
                if (b >= builds[c]) {
                    std::printf(" %8s %-19s", "-", "");
                    continue;
                }
                const quartiles t = quartiles_of(times[c][static_cast<std::size_t>(b)]);
                const quartiles r = quartiles_of(ratios[c][static_cast<std::size_t>(b)]);
                char text[40];
                std::snprintf(text, sizeof text, "%.3f (%.3f..%.3f)", r.median, r.q1, r.q3);
                std::printf(" %8.2f %-19s", t.median, text);
                if (c < ordinary && s.kind != bench::role::shortcut) {
                    quartiles &w = worst[s.kind == bench::role::typical ? 0 : 1][b][s.cls];
                    if (r.median > w.median) w = r;
                }
            }
            std::printf(" %9.2e\n", fallback[c]);
        }
        std::printf("\nWorst ratio per class (median, quartiles) against the goals:\n");
        std::printf("%-10s %-24s %-24s %-24s\n", "class", "AVX2 typical (<= 0.40)", "AVX2 extreme (<= 0.45)",
                    "SSE2 any (<= 0.70)");
        std::printf("(AVX2: the build with FMA where the class has one, as this processor runs it)\n");
        for (const auto &c : wavetrove_classes::all) {
            const char *cls = c.module;
            auto text = [&](int kind, int b) {
                char t[40];
                const quartiles &q = worst[kind][b][cls];
                std::snprintf(t, sizeof t, "%.3f (%.3f..%.3f)", q.median, q.q1, q.q3);
                return std::string(b == 1 || avx2 ? t : "-");
            };
            const quartiles &st = worst[0][1][cls], &sx = worst[1][1][cls];
            const int shipped = worst[0][3].count(cls) ? 3 : 2;
            std::printf("%-10s %-24s %-24s %-24s\n", (std::string(cls) + "~").c_str(), text(0, shipped).c_str(),
                        text(1, shipped).c_str(), text(st.median > sx.median ? 0 : 1, 1).c_str());
        }
        phase_chain_table();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vector_path_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
