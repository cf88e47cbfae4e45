// Runs every class's perform routine over many blocks of varied inputs with an
// allocation guard armed around each call: the executable replaces malloc and its
// relatives and the global operator new and delete, counting every call made while
// the guard is armed. The modules resolve such calls from the executable, as from Pd.
#include "frame/bits.hpp"
#include "pd_test_host.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

extern "C" {
// The C library's own entry points do the real work. A replacement that called std::malloc here
// would come straight back to itself.
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);
}

namespace guard {
// Both start from constants, so they are ready for allocations made during static initialization,
// before main.
bool armed = false;
unsigned long calls = 0;  // allocations and frees while armed
inline void note() {
    if (armed) ++calls;
}
}  // namespace guard

extern "C" {
void *malloc(std::size_t n) {
    guard::note();
    return __libc_malloc(n);
}
void *calloc(std::size_t count, std::size_t n) {
    guard::note();
    return __libc_calloc(count, n);
}
// Counts as one call, whether the block is resized in place, moved or newly made.
void *realloc(void *p, std::size_t n) {
    guard::note();
    return __libc_realloc(p, n);
}
void free(void *p) {
    // Freeing null does nothing, so it is not counted.
    if (p) guard::note();
    __libc_free(p);
}
void *memalign(std::size_t alignment, std::size_t n) {
    guard::note();
    return __libc_memalign(alignment, n);
}
void *aligned_alloc(std::size_t alignment, std::size_t n) {
    guard::note();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void **p, std::size_t alignment, std::size_t n) {
    guard::note();
    *p = __libc_memalign(alignment, n);
    // Failure is reported through the return value, as POSIX has it.
    return *p ? 0 : ENOMEM;
}
}

void *operator new(std::size_t n) {
    guard::note();
    // Goes past the replaced malloc, so one new counts once, not twice. A size of 0 becomes 1
    // because new must return a non-null pointer, while malloc(0) may return null and would look
    // like a failure.
    if (void *p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Forwards without a note of its own, since the scalar form already counts the call.
void *operator new[](std::size_t n) { return operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    guard::note();
    return __libc_malloc(n ? n : 1);
}
void *operator new[](std::size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
void *operator new(std::size_t n, std::align_val_t a) {
    guard::note();
    if (void *p = __libc_memalign(static_cast<std::size_t>(a), n ? n : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
// The other forms of delete end here, the aligned ones too, because __libc_free also takes blocks
// from __libc_memalign.
void operator delete(void *p) noexcept {
    if (p) guard::note();
    __libc_free(p);
}
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { operator delete(p); }
void operator delete(void *p, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void *p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { operator delete(p); }

namespace {

// Keeps the compiler from dropping an allocation whose result is unused.
void *volatile sink;

// Arms the guard for one scope and disarms it however the scope is left. Regions do not nest: the
// end of an inner one would disarm the outer.
struct armed_region {
    armed_region() { guard::armed = true; }
    ~armed_region() { guard::armed = false; }
};

// Shows that the replacements are really in effect; without that, a count of zero in the tests
// below would prove nothing.
TEST(AllocationGuard, CountsWhatItGuards) {
    const unsigned long before = guard::calls;
    {
        armed_region armed;
        sink = std::malloc(24);
        std::free(sink);
        sink = new int(3);
        delete static_cast<int *>(sink);
        // Declared after the region object, so it is destroyed first and its delete is still
        // counted. That makes six: malloc, free, new, delete, and the vector's own new and delete.
        std::vector<double> v(100);
        sink = v.data();
    }
    EXPECT_GE(guard::calls - before, 6u);
    const unsigned long after = guard::calls;
    sink = std::malloc(24);  // not armed: not counted
    std::free(sink);
    EXPECT_EQ(guard::calls, after);
}

// Values where the arithmetic changes behaviour, for the inputs and the phase messages.
const std::vector<float> &edge_values() {
    // Built on the first call, which allocates, so it must not be called first inside an armed
    // region.
    static const std::vector<float> v = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 8192.0f, 16384.0f, 16777216.0f, -16777218.0f, 2147483648.0f,
        137438986240.0f, 3e38f, -3e38f, std::numeric_limits<float>::denorm_min(), 1e-40f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
    };
    return v;
}

struct guarded_run {
    unsigned long blocks = 0, samples = 0, allocations = 0;
};

// Drives objects of one class through DSP rebuilds at several rates and block lengths,
// phase messages and blocks of ordinary, random and extreme inputs, sharing the outlet
// with an inlet in turn; only the perform calls are guarded.
guarded_run run_guarded(const std::string &class_name) {
    const auto &m = testhost::module::loaded(class_name);
    // A fixed seed gives each class the same inputs on every run.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> ordinary(0.0f, 1.0f);
    std::uniform_int_distribution<std::uint32_t> any_bits;
    guarded_run result;

    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 1.0f, 0.0f, -44100.0f,
                           std::numeric_limits<float>::quiet_NaN()};
    const int lengths[] = {1, 7, 32, 33, 64, 256, 1024, 4096};
    for (float construction_rate : {44100.0f, 0.0f}) {
        testhost::set_sample_rate(construction_rate);
        testhost::object o(m);
        for (float rate : rates) {
            for (int n : lengths) {
                testhost::reset();
                if (!o.dsp(rate, n)) continue;  // a zero rate leaves the object out
                // Rebuilds the argument vector by hand: w[0] the routine, w[1] the object, then
                // the inlet vectors, the outlet vector and the block length. With one inlet that
                // is 5 entries, hence the size less 4 below.
                std::vector<t_int> w{reinterpret_cast<t_int>(o.scheduled().routine)};
                w.insert(w.end(), o.scheduled().args.begin(), o.scheduled().args.end());
                const std::size_t inlets = w.size() - 4;
                // Kept because some blocks overwrite this entry with an inlet's vector.
                const t_int own_out = w[2 + inlets];
                for (int block = 0; block < 24; ++block) {
                    // Inlets are refilled for each block, as a shared outlet has overwritten one
                    // of them.
                    for (std::size_t i = 0; i < inlets; ++i) {
                        auto *vec = reinterpret_cast<t_sample *>(w[2 + i]);
                        for (int k = 0; k < n; ++k) {
                            // The kind of input rotates with both block and inlet: in block 1 the
                            // first inlet gets wide random values and the second gets edge values.
                            switch ((block + static_cast<int>(i)) % 4) {
                                case 0: vec[k] = i == 0 ? 440.0f + 100.0f * static_cast<float>(block) : ordinary(random); break;
                                case 1: vec[k] = (ordinary(random) - 0.5f) * 1e5f; break;
                                case 2: vec[k] = edge_values()[(static_cast<std::size_t>(k) + i) % edge_values().size()]; break;
                                // Random bit patterns taken as floats reach subnormals, infinities
                                // and NaNs as well.
                                default: vec[k] = wavetrove::float_of(any_bits(random));
                            }
                        }
                    }
                    // Blocks 0, 3, 6 and so on set a new phase, outside the armed region. Block 18
                    // sets NaN, and block 21 wraps round the 19 values to index 2, which is 1.0.
                    if (block % 3 == 0) o.set_phase(edge_values()[static_cast<std::size_t>(block) % edge_values().size()]);
                    // Pd may hand a routine the same vector for an inlet and the outlet. With two
                    // inlets, blocks 4, 9, 14 and 19 share inlets 0, 1, 0 and 1.
                    w[2 + inlets] = block % 5 == 4 ? w[2 + static_cast<std::size_t>(block) % inlets] : own_out;
                    const unsigned long before = guard::calls;
                    {
                        armed_region armed;
                        // Called directly, since the test host's run returns a vector, whose
                        // allocation would be counted too.
                        reinterpret_cast<t_perfroutine>(w[0])(w.data());
                    }
                    result.allocations += guard::calls - before;
                    ++result.blocks;
                    result.samples += static_cast<unsigned long>(n);
                }
            }
        }
    }
    return result;
}

class PerformAllocates : public ::testing::TestWithParam<std::string> {};

TEST_P(PerformAllocates, Nothing) {
    const guarded_run r = run_guarded(GetParam());
    // Keeps the test from passing because nothing was scheduled. Full coverage would be 2 objects,
    // 8 rates, 8 lengths and 24 blocks, or 3072, less the builds that are skipped.
    EXPECT_GT(r.blocks, 1000u);
    EXPECT_EQ(r.allocations, 0u) << "allocations or frees inside " << GetParam() << "_perform";
    std::printf("%s: %lu guarded blocks, %lu samples, %lu allocations\n", GetParam().c_str(), r.blocks, r.samples,
                r.allocations);
}

std::vector<std::string> every_module() {
    std::vector<std::string> modules;
    for (const auto &c : wavetrove_classes::all) modules.push_back(c.module);
    return modules;
}

// A class added to the table is tested with no change here. The module name serves as the test
// name, where GoogleTest accepts only letters, digits and underscores, so no tilde.
INSTANTIATE_TEST_SUITE_P(EveryClass, PerformAllocates, ::testing::ValuesIn(every_module()),
                         [](const auto &info) { return info.param; });

}  // namespace
