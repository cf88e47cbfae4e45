// libFuzzer harness for one class's perform routine, driven through the test host the
// way Pd drives an object: DSP rebuilds at any sample rate and block length, phase
// messages between blocks, blocks of arbitrary float inputs. The class is chosen at
// build time (WAVETROVE_FUZZ_CLASS); the input format is in fuzz_input.hpp.
//
// Besides the sanitizers, each input checks:
// - three twins of one object agree, outputs bit for bit (any NaN for any NaN) and
//   records byte for byte: one with separate buffers, one whose outlet is the buffer of
//   one of its inlets, and one that runs each block as two shorter blocks;
// - after every block of one sample or more the phase lies in [0, 8192] or is NaN,
//   and strayWave~'s levels lie in [0, 1];
// - in in-range mode every output sample lies in [-1, 1];
// - no block takes longer than WAVETROVE_FUZZ_BLOCK_LIMIT_MS (default 1000).
#include "fuzz_input.hpp"
#include "pd_test_host.hpp"
#include "peakWave~.hpp"
#include "strayWave~.hpp"
#include "wavetrove_classes.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#ifndef WAVETROVE_FUZZ_CLASS
#error "WAVETROVE_FUZZ_CLASS names the class to fuzz"
#endif

namespace {

using fuzzinput::range;

const std::string class_name = WAVETROVE_FUZZ_CLASS;
const testhost::module *module_ = nullptr;
bool glide = false;  // strayWave~, whose record carries the two levels
std::vector<range> inlet_ranges;
range phase_range{0.0f, 0.0f};
constexpr range rate_range{1.0f, 1e7f};
double block_limit_ms = 1000.0;

struct statistics {
    unsigned long long inputs = 0, blocks = 0, samples = 0;
    double longest_block_us = 0.0;
    int longest_block_n = 0;
    double longest_per_sample_ns = 0.0;
    ~statistics() {
        if (inputs == 0) return;
        std::fprintf(stderr,
                     "wavetrove-fuzz %s: inputs %llu, blocks %llu, samples %llu (per twin), longest block %.1f us "
                     "(n %d), longest per sample in blocks of 64 or more %.1f ns\n",
                     class_name.c_str(), inputs, blocks, samples, longest_block_us, longest_block_n,
                     longest_per_sample_ns);
    }
} stats;

[[noreturn]] void fault(const char *what, long detail = 0) {
    std::fprintf(stderr, "wavetrove-fuzz %s: %s (%ld)\n", class_name.c_str(), what, detail);
    std::abort();
}

// The inlets' and the phase's ranges from the class table.
void describe_class() {
    const auto *c = wavetrove_classes::find(class_name);
    if (!c) fault("not a class of the table");
    for (std::size_t i = 0; i < c->signal_inlets; ++i) inlet_ranges.push_back({c->inlets[i].in_range.lo, c->inlets[i].in_range.hi});
    phase_range = {c->phase.lo, c->phase.hi};
    glide = class_name == "strayWave";
}

struct twin {
    std::unique_ptr<testhost::object> o;
    bool scheduled = false;
    std::vector<t_int> w;  // w[0] the routine, then the scheduled arguments

    t_sample *in(std::size_t inlet) const { return reinterpret_cast<t_sample *>(w[2 + inlet]); }
    t_sample *out() const { return reinterpret_cast<t_sample *>(w[w.size() - 2]); }
    t_int n() const { return w.back(); }
    unsigned char *state() const { return static_cast<unsigned char *>(o->pointer()) + sizeof(t_object); }
    // x_phase lies at the same place in every record.
    float phase() const { return static_cast<t_peakWave *>(o->pointer())->x_phase; }
};

std::size_t state_bytes() { return module_->registered().size - sizeof(t_object); }

// Bit for bit, any NaN standing for any NaN, as the hosts are compared: which operand's
// NaN an operation passes on is the compiler's choice (clang 19 orders the operands of a
// path differently from another path where clang 14 did not).
bool same_samples(const t_sample *a, const t_sample *b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (fuzzinput::bits_of(a[i]) != fuzzinput::bits_of(b[i]) && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
    return true;
}

t_int *call(const std::vector<t_int> &w) {
    return reinterpret_cast<t_perfroutine>(w[0])(const_cast<t_int *>(w.data()));
}

class session {
public:
    session(bool in_range, float construction_rate) : in_range_(in_range) {
        testhost::reset();
        testhost::set_sample_rate(in_range ? fuzzinput::bring_into(construction_rate, rate_range) : construction_rate);
        for (auto &t : twins_) t.o = std::make_unique<testhost::object>(*module_);
        // strayWave~ seeds each object differently: the twins start from the same record.
        for (std::size_t i = 1; i < twins_.size(); ++i)
            std::memcpy(twins_[i].state(), twins_[0].state(), state_bytes());
        inlets_ = inlet_ranges.size();
    }

    void rebuild(float rate, int n) {
        if (in_range_) rate = fuzzinput::bring_into(rate, rate_range);
        testhost::reset();  // the host record would otherwise grow with every rebuild
        for (auto &t : twins_) {
            t.scheduled = t.o->dsp(rate, n);
            if (t.scheduled) {
                const auto &s = t.o->scheduled();
                t.w.assign(1, reinterpret_cast<t_int>(s.routine));
                t.w.insert(t.w.end(), s.args.begin(), s.args.end());
                if (t.w.size() != inlets_ + 4) fault("argument vector of the wrong size", static_cast<long>(t.w.size()));
            }
        }
        if (twins_[1].scheduled != twins_[0].scheduled || twins_[2].scheduled != twins_[0].scheduled)
            fault("twins disagree on scheduling");
        if (twins_[0].scheduled) {
            // The aliasing twin writes into the buffer of one of its inlets.
            base_out_ = twins_[1].w[2 + inlets_];
        }
    }

    void phase(float cycles) {
        if (in_range_) cycles = fuzzinput::bring_into(cycles, phase_range);
        for (auto &t : twins_) t.o->set_phase(cycles);
    }

    bool scheduled() const { return twins_[0].scheduled; }
    std::size_t inlets() const { return inlets_; }
    t_int n() const { return twins_[0].n(); }
    bool in_range() const { return in_range_; }

    // Runs one block on the given inlet signals (each of length n).
    void block(const std::vector<std::vector<t_sample>> &signals, unsigned share, unsigned split_at) {
        if (!scheduled()) return;  // the host runs no routine outside a DSP graph
        const t_int n = this->n();
        const auto count = static_cast<std::size_t>(n);
        for (auto &t : twins_)
            for (std::size_t i = 0; i < inlets_; ++i) std::copy(signals[i].begin(), signals[i].end(), t.in(i));

        twin &a = twins_[0];
        twin &b = twins_[1];
        twin &c = twins_[2];

        const auto started = std::chrono::steady_clock::now();
        if (call(a.w) != a.w.data() + a.w.size()) fault("perform returned the wrong position");
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
        if (us > stats.longest_block_us) {
            stats.longest_block_us = us;
            stats.longest_block_n = static_cast<int>(n);
        }
        if (n >= 64) stats.longest_per_sample_ns = std::max(stats.longest_per_sample_ns, us * 1000.0 / static_cast<double>(n));
        if (us > block_limit_ms * 1000.0) fault("block took too long (us)", static_cast<long>(us));
        ++stats.blocks;
        stats.samples += count;

        const std::size_t shared_inlet = share % inlets_;
        b.w[2 + inlets_] = b.w[2 + shared_inlet];
        call(b.w);
        b.w[2 + inlets_] = base_out_;

        const auto s = static_cast<t_int>(split_at % (count + 1));
        std::vector<t_int> first = c.w;
        first.back() = s;
        std::vector<t_int> second = c.w;
        for (std::size_t i = 0; i <= inlets_; ++i)
            second[2 + i] = reinterpret_cast<t_int>(reinterpret_cast<t_sample *>(c.w[2 + i]) + s);
        second.back() = n - s;
        call(first);
        call(second);

        if (!same_samples(a.out(), b.in(shared_inlet), count)) fault("outlet sharing an inlet changed the output", static_cast<long>(shared_inlet));
        if (!same_samples(a.out(), c.out(), count)) fault("splitting the block changed the output", static_cast<long>(s));
        if (std::memcmp(a.state(), b.state(), state_bytes()) != 0) fault("outlet sharing changed the state");
        if (std::memcmp(a.state(), c.state(), state_bytes()) != 0) fault("splitting the block changed the state");

        if (n > 0) {
            const float p = a.phase();
            if (!(std::isnan(p) || (p >= 0.0f && p <= 8192.0f)))
                fault("phase out of [0, 8192] after a block", static_cast<long>(fuzzinput::bits_of(p)));
            if (glide) {
                const auto *g = static_cast<const t_strayWave *>(a.o->pointer());
                for (float level : {g->x_random_sample, g->x_old_random_sample})
                    if (!(level >= 0.0f && level <= 1.0f)) fault("level out of [0, 1]", static_cast<long>(fuzzinput::bits_of(level)));
            }
        }
        if (in_range_) {
            for (std::size_t i = 0; i < count; ++i) {
                const t_sample v = a.out()[i];
                if (!(v >= -1.0f && v <= 1.0f)) {
                    std::fprintf(stderr, "sample %zu is %.9g; inputs:", i, static_cast<double>(v));
                    for (std::size_t k = 0; k < inlets_; ++k) std::fprintf(stderr, " %.9g", static_cast<double>(signals[k][i]));
                    std::fprintf(stderr, "\n");
                    fault("in-range controls gave a sample outside [-1, 1]", static_cast<long>(i));
                }
            }
        }
    }

private:
    bool in_range_;
    std::array<twin, 3> twins_;
    std::size_t inlets_ = 0;
    t_int base_out_ = 0;
};

// One inlet's signal for a block of n samples.
void fill(fuzzinput::reader &r, std::vector<t_sample> &signal, std::size_t n, bool in_range, range allowed) {
    using namespace fuzzinput;
    const auto &edges = edge_values();
    signal.resize(n);
    switch (r.byte() % fill_count) {
        case fill_constant: std::fill(signal.begin(), signal.end(), r.f32()); break;
        case fill_edge: std::fill(signal.begin(), signal.end(), edges[r.byte() % edges.size()]); break;
        case fill_raw:
            for (auto &v : signal) v = r.f32();
            break;
        case fill_edge_each:
            for (auto &v : signal) v = edges[r.byte() % edges.size()];
            break;
        case fill_ramp: {
            const float start = r.f32();
            const float step = r.f32();
            for (std::size_t i = 0; i < n; ++i) signal[i] = start + static_cast<float>(i) * step;
            break;
        }
        case fill_pattern: {
            float pattern[16];
            const int length = 1 + r.byte() % 16;
            for (int i = 0; i < length; ++i) pattern[i] = r.f32();
            for (std::size_t i = 0; i < n; ++i) signal[i] = pattern[i % static_cast<std::size_t>(length)];
            break;
        }
    }
    if (in_range)
        for (auto &v : signal) v = bring_into(v, allowed);
}

}  // namespace

// The test host keeps one small allocation per registered class for the whole run.
extern "C" const char *__lsan_default_suppressions() { return "leak:class_new\n"; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    describe_class();
    if (const char *limit = std::getenv("WAVETROVE_FUZZ_BLOCK_LIMIT_MS")) block_limit_ms = std::atof(limit);
    module_ = &testhost::module::loaded(class_name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace fuzzinput;
    reader r(data, size);
    const bool in_range = (r.byte() & 1) != 0;
    session s(in_range, r.f32());
    ++stats.inputs;
    std::vector<std::vector<t_sample>> signals(s.inlets());
    bool have_block = false;
    unsigned share = 0, split_at = 0;
    std::size_t samples = 0;
    int blocks = 0;
    while (!r.empty() && samples < max_samples_per_input && blocks < max_blocks_per_input) {
        switch (r.byte() % op_count) {
            case op_rebuild: {
                const float rate = r.f32();
                const int n = r.u16() % (max_block + 1);
                s.rebuild(rate, n);
                have_block = false;
                break;
            }
            case op_phase: s.phase(r.f32()); break;
            case op_block: {
                share = r.byte();
                split_at = r.u16();
                if (!s.scheduled()) break;
                const auto n = static_cast<std::size_t>(s.n());
                for (std::size_t i = 0; i < s.inlets(); ++i) fill(r, signals[i], n, in_range, inlet_ranges[i]);
                s.block(signals, share, split_at);
                have_block = true;
                samples += n;
                ++blocks;
                break;
            }
            case op_repeat: {
                const int count = 1 + r.byte() % 32;
                if (!have_block || !s.scheduled()) break;
                for (int k = 0; k < count; ++k) s.block(signals, share + static_cast<unsigned>(k), split_at * 7u + static_cast<unsigned>(k));
                samples += static_cast<std::size_t>(count) * static_cast<std::size_t>(s.n());
                blocks += count;
                break;
            }
        }
    }
    return 0;
}
