// Times the perform routine of each built module, called through the test host as
// the host calls it, against its floor: the same cos and pow calls on the same
// arguments (recorded by the argument capture) in two bare passes per block, every
// cos and then every pow. Then the accumulator wrap alone at every magnitude of the
// phase. Prints medians over interleaved rounds.
//
// usage: wavetrove_bench CAPTURE [SUMMARY]
//        wavetrove_bench CAPTURE --profile N   untimed passes of scenario N,
//                                              for an instruction profiler
#include "captured.hpp"
#include "driver.hpp"
#include "oscframe.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int warm_rounds = 3;
constexpr int rounds = 51;
constexpr int passes = 12;  // per timed measurement: about 2 ms

// Keeps the compiler from dropping stores it thinks unused.
inline void escape(const void *p) { asm volatile("" : : "g"(p) : "memory"); }

using bench::quartiles;
using bench::quartiles_of;

template <class F>
double ns_per_sample(F &&f, long samples_timed) {
    const auto t0 = clock_type::now();
    f();
    const auto t1 = clock_type::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(samples_timed);
}

class floor_replay {
public:
    explicit floor_replay(const bench::captured &c) : c_(c) {}

    // Per block: every cos of the block, then every pow, on the recorded arguments.
    void pass() {
        const double *angle = c_.angles.data();
        const double *args = c_.pow_args.data();
        for (int b = 0; b < bench::blocks; ++b) {
            const std::uint32_t cos_calls = c_.cos_per_block[static_cast<std::size_t>(b)];
            const std::uint32_t pow_calls = c_.pow_per_block[static_cast<std::size_t>(b)];
            for (std::uint32_t i = 0; i < cos_calls; ++i) cosines_[i] = std::cos(angle[i]);
            for (std::uint32_t i = 0; i < pow_calls; ++i) powers_[i] = std::pow(args[2 * i], args[2 * i + 1]);
            escape(cosines_);
            escape(powers_);
            angle += cos_calls;
            args += 2 * pow_calls;
        }
    }

private:
    const bench::captured &c_;
    double cosines_[bench::block];
    double powers_[bench::block];
};

// One case to time: the object and the floor of its calls.
struct group {
    bench::driven_object *object;
    floor_replay *floor;
};

// Medians over rounds in which the object and its floor take turns.
struct timing {
    quartiles perform, floor;
    quartiles ratio;  // the object's time over the floor's, round by round
};

// Each round times every group in turn, so that a spell of other work on the machine
// falls on one round of every group rather than on every round of a few. Within a
// group the object and the floor change places from one round to the next.
std::vector<timing> measure(const std::vector<group> &groups) {
    const long timed = long{passes} * bench::samples;
    struct series {
        std::vector<double> perform, floor, ratio;
    };
    std::vector<series> all(groups.size());
    for (int r = 0; r < warm_rounds + rounds; ++r) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            bench::driven_object &o = *groups[g].object;
            floor_replay &f = *groups[g].floor;
            auto time_object = [&] {
                o.restart();
                o.pass();  // into the caches first
                return ns_per_sample(
                    [&] {
                        for (int p = 0; p < passes; ++p) {
                            o.restart();
                            o.pass();
                        }
                    },
                    timed);
            };
            auto time_floor = [&] {
                f.pass();
                return ns_per_sample([&] { for (int p = 0; p < passes; ++p) f.pass(); }, timed);
            };
            double perform, floor;
            if (r % 2 == 0) {
                perform = time_object();
                floor = time_floor();
            } else {
                floor = time_floor();
                perform = time_object();
            }
            if (r < warm_rounds) continue;
            all[g].perform.push_back(perform);
            all[g].floor.push_back(floor);
            all[g].ratio.push_back(perform / floor);
        }
    }
    std::vector<timing> result;
    for (const auto &a : all) result.push_back({quartiles_of(a.perform), quartiles_of(a.floor), quartiles_of(a.ratio)});
    return result;
}

// The output of one pass from the start, as a hash.
std::uint64_t pass_hash(bench::driven_object &o) {
    o.restart();
    o.pass();
    return bench::output_hash(o.output());
}

// The wrap alone, in the dependent chain of the perform loop: advance, then wrap.
double wrap_ns_per_step(float advance_units) {
    constexpr long steps = 1L << 20;
    std::vector<double> times;
    for (int r = 0; r < 11; ++r) {
        float phase = 0.0f;
        int cycles = 0;
        const double t = ns_per_sample(
            [&] {
                for (long i = 0; i < steps; ++i) {
                    phase = phase + advance_units;
                    cycles += wavetrove::wrap(phase);
                }
            },
            steps);
        escape(&phase);
        escape(&cycles);
        times.push_back(t);
    }
    return quartiles_of(times).median;
}

const char *role_name(bench::role r) {
    switch (r) {
    case bench::role::typical: return "typical";
    case bench::role::extreme: return "extreme";
    case bench::role::shortcut: return "shortcut";
    case bench::role::subnormal: return "subnorm";
    case bench::role::wrap: return "wrap";
    }
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s capture-file [summary-file | --profile N]\n", argv[0]);
        return 2;
    }
    try {
        const auto capture = bench::load(argv[1]);
        std::map<std::string, const bench::captured *> by_key;
        for (const auto &c : capture) by_key[c.key] = &c;

        if (argc > 3 && std::string(argv[2]) == "--profile") {
            // For an instruction profiler: passes of one scenario, perform then floor, untimed.
            const auto scenarios = bench::scenarios();
            const auto &s = scenarios.at(static_cast<std::size_t>(std::stoi(argv[3])));
            const auto &c = *by_key.at(bench::key_of(s.cls, s.name));
            bench::driven_object o(s);
            floor_replay f(c);
            std::printf("profiling %s\n", c.key.c_str());
            for (int p = 0; p < 50; ++p) {
                o.restart();
                o.pass();
            }
            for (int p = 0; p < 50; ++p) f.pass();
            return 0;
        }

        // Half a second of the floor's work first, for the clock of the core to settle.
        {
            floor_replay warm(capture.front());
            const auto until = clock_type::now() + std::chrono::milliseconds(500);
            while (clock_type::now() < until) warm.pass();
        }

        const auto all = bench::scenarios();
        auto capture_of = [&](const bench::scenario &s) -> const bench::captured & {
            const auto found = by_key.find(bench::key_of(s.cls, s.name));
            if (found == by_key.end()) throw std::runtime_error("no capture for " + bench::key_of(s.cls, s.name));
            return *found->second;
        };

        std::printf("Perform routine (built module through the test host, blocks of %d at %.0f Hz) against its\n"
                    "floor (the same cos and pow calls on the same arguments, every cos of a block then every pow).\n"
                    "ns per sample, median of %d interleaved rounds; ratio: perform over floor within a round,\n"
                    "median and quartiles over the rounds; excess: perform less floor.\n\n",
                    bench::block, static_cast<double>(bench::rate), rounds);
        std::printf("%-10s %-7s %-40s %5s %8s %8s %7s %7s  %s\n", "class", "kind", "case", "pow/s", "perform",
                    "floor", "excess", "ratio", "ratio q1..q3");
        std::map<std::string, double> worst_typical;
        std::map<std::string, double> wrap_ratio;
        {
            std::vector<std::unique_ptr<bench::driven_object>> objects;
            std::vector<std::unique_ptr<floor_replay>> floors;
            std::vector<group> groups;
            for (const auto &s : all) {
                const auto &c = capture_of(s);
                objects.push_back(std::make_unique<bench::driven_object>(s));
                if (pass_hash(*objects.back()) != c.output_hash)
                    throw std::runtime_error(c.key + ": output differs from the capture's; rebuild and capture again");
                floors.push_back(std::make_unique<floor_replay>(c));
                groups.push_back({objects.back().get(), floors.back().get()});
            }
            const auto timings = measure(groups);
            for (std::size_t i = 0; i < all.size(); ++i) {
                const auto &s = all[i];
                const auto &c = capture_of(s);
                const timing &t = timings[i];
                const double pow_share =
                    static_cast<double>(c.pow_args.size() / 2) / static_cast<double>(bench::samples);
                std::printf("%-10s %-7s %-40s %5.2f %8.2f %8.2f %7.2f %7.3f  %.3f..%.3f\n", (s.cls + "~").c_str(),
                            role_name(s.kind), s.name.c_str(), pow_share, t.perform.median, t.floor.median,
                            t.perform.median - t.floor.median, t.ratio.median, t.ratio.q1, t.ratio.q3);
                if (s.kind == bench::role::typical) {
                    double &w = worst_typical[s.cls];
                    w = std::max(w, t.ratio.median);
                }
                if (s.kind == bench::role::wrap) wrap_ratio[s.cls + "|" + s.name] = t.ratio.median;
            }
        }

        std::printf("\nAccumulator wrap alone (advance then wrap, a dependent chain), ns per step, median of 11:\n");
        std::printf("%-34s %8s %12s\n", "advance per sample (1/8192 cycle)", "ns/step", "vs in range");
        // Not -2^30 itself: that is whole cycles, so every step would wrap to the constant
        // 0 and break the chain. 128 more (the float spacing there) comes back to 0 once
        // in 64 steps.
        const struct {
            const char *name;
            float units;
        } advances[] = {{"75 (440 Hz): in range", 75.09f},      {"6144: one pass, 3 in 4", 6144.0f},
                        {"20000: two cycles or more", 20000.0f}, {"2^30", 0x1p30f},
                        {"-2^30 - 128", -(0x1p30f + 128.0f)},    {"2^40", 0x1p40f}};
        double in_range = 0.0;
        for (const auto &a : advances) {
            const double t = wrap_ns_per_step(a.units);
            if (in_range == 0.0) in_range = t;
            std::printf("%-34s %8.2f %12.2f\n", a.name, t, t / in_range);
        }

        if (argc > 2) {
            std::FILE *f = std::fopen(argv[2], "w");
            if (!f) throw std::runtime_error(std::string("cannot write ") + argv[2]);
            for (const auto &[cls, ratio] : worst_typical) {
                std::fprintf(f, "floor %s~ %.3f\n", cls.c_str(), ratio);
                // The cost over the floor's with the phase near 2^30, against the same in range.
                const double far = wrap_ratio[cls + "|wrap: advance 2^30"];
                const double near = wrap_ratio[cls + "|wrap: advance 75 (440 Hz)"];
                std::fprintf(f, "wrap %s~ %.3f\n", cls.c_str(), near > 0.0 ? far / near : 0.0);
            }
            std::fclose(f);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "perform_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
