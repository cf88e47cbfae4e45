// The inputs and the comparison that the checks of the vector path share.
#include "vector_path_check.hpp"
#include "wavetrove_classes.hpp"

#include <cstdio>
#include <stdexcept>
#if !defined(_WIN32)
#include <thread>
#endif

namespace check {

// The mode a host runs DSP in: the IEEE one, or flushing subnormals to zero.
void set_host_flush_to_zero(bool on) {
    // Both settings are built from the IEEE form of the current mode, so switching back needs no
    // saved value and the calls need not be paired.
    const wavetrove::fp_mode ieee = wavetrove::ieee_fp_mode(wavetrove::read_fp_mode());
    wavetrove::write_fp_mode(on ? wavetrove::flush_to_zero_fp_mode(ieee) : ieee);
}

const char *family_name(family f) {
    switch (f) {
    case family::typical: return "typical";
    case family::preset: return "preset";
    case family::nasty: return "nasty";
    case family::specials: return "specials";
    case family::shortcuts: return "shortcuts";
    }
    return "";
}

// Draws one of 21 values with about equal chance. 1e-40 is subnormal as a float, so it behaves
// differently once the host mode flushes subnormals to zero.
float inputs::special() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    static const float values[] = {0.0f,   -0.0f,  1.0f,   -1.0f,  0.5f,    2.0f,   3.0f,   -3.0f,
                                   1e-40f, -1e-40f, 1e-30f, 1e30f, -1e30f,  100.0f, -100.0f, 1000.0f,
                                   inf,    -inf,   std::numeric_limits<float>::quiet_NaN(), 0x1p21f, -0x1p21f};
    return values[rng_() % (sizeof values / sizeof values[0])];
}

// Per block (typical, preset, shortcuts) or per sample (nasty, specials).
float inputs::draw(role r, bool per_block) {
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * unit_(rng_); };
    // The list is built before one entry is picked, so any uniform() inside it draws from the
    // generator even when its value is not taken. Editing a list therefore shifts every later draw
    // of the same seed.
    auto pick = [&](std::initializer_list<float> v) { return *(v.begin() + rng_() % v.size()); };
    switch (family_) {
    case family::typical:
        switch (r) {
        case role::frequency: return uniform(20.0f, 2000.0f);
        // Half of the per-block draws are exactly 0, an unmodulated phase. With per_block false
        // the test stops early and takes nothing from the generator.
        case role::phase_mod: return per_block && rng_() % 2 ? 0.0f : uniform(0.0f, 1.0f);
        case role::power: return uniform(0.25f, 4.0f);
        case role::xfade: return uniform(0.0f, 1.0f);
        case role::breakpoint: return uniform(0.05f, 0.95f);
        }
        break;
    case family::preset:
        // A few round values per role, so exact cases meet often: a power of 1 falls together with
        // a breakpoint of 0 in about one of 35 pairs of draws (1/7 times 1/5).
        switch (r) {
        case role::frequency: return pick({55.0f, 110.0f, 220.0f, 440.0f, 1000.0f, 3520.0f, 0.0f});
        case role::phase_mod: return pick({0.0f, 0.25f, 0.5f});
        case role::power: return pick({0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f});
        case role::xfade: return pick({0.0f, 0.25f, 0.5f, 1.0f});
        case role::breakpoint: return pick({0.0f, 0.25f, 0.5f, 0.75f, 1.0f});
        }
        break;
    case family::nasty:
        // About three draws in a hundred are special whatever the role; the others range well
        // outside the typical family's intervals, negative powers and breakpoints included.
        if (rng_() % 100 < 3) return special();
        switch (r) {
        case role::frequency: return rng_() % 8 == 0 ? 0.0f : uniform(-100000.0f, 100000.0f);
        case role::phase_mod: return uniform(-4.0f, 4.0f);
        case role::power: return uniform(-100.0f, 100.0f);
        case role::xfade: return uniform(-2.0f, 3.0f);
        case role::breakpoint: return uniform(-1.0f, 2.0f);
        }
        break;
    case family::shortcuts:
        // xfade exactly 1 (a +0 weight on the cosine), the powers with a shortcut of their
        // own, and where a line share or the angle is -0, infinite or NaN; phases next to
        // peakWave~'s zero crossings, on both sides of its root enclosure's reach.
        switch (r) {
        case role::frequency: return pick({440.0f, 0.0f, -300.0f, 20000.0f, 1e30f, uniform(20.0f, 2000.0f)});
        case role::phase_mod:
            return pick({0.0f, -0.0f, 0.25f, -1.5f, uniform(-2.0f, 2.0f), uniform(-1e-5f, 1e-5f),
                         0.5f + uniform(-1e-5f, 1e-5f)});
        // 0.5 and 2 are listed twice to double their weight: each comes up in two of eight picks,
        // the other entries in one.
        case role::power: return pick({0.0f, -0.0f, 1.0f, 0.5f, 2.0f, 0.5f, 2.0f, uniform(0.25f, 4.0f)});
        // Seven draws in eight give exactly 1. The rest include 1 - 2^-24, the nearest float below
        // 1, which must not be taken for it.
        case role::xfade: return rng_() % 8 ? 1.0f : pick({0.0f, 0.5f, 1.0f - 0x1p-24f, 1e-40f});
        case role::breakpoint: return pick({0.5f, 0.3f, 0.0f, -0.0f, 1.0f, -0.5f, 2.0f, 1e-40f});
        }
        break;
    case family::specials:
        // Half the draws are special values. The other half borrow the typical ranges by switching
        // family_ for one nested call; it has to be switched back before returning, or all later
        // draws of this object would be typical ones.
        if (rng_() % 2) return special();
        family_ = family::typical;
        const float v = draw(r, false);
        family_ = family::specials;
        return v;
    }
    return 0.0f;
}

// Fills in[k] with n values for the k-th role. The caller provides at least as many vectors in
// `in` as there are roles, and n must be at least 1, since a position is drawn modulo the block's
// size.
void inputs::block(const std::vector<role> &roles, int n, std::vector<std::vector<t_sample>> &in) {
    const bool per_block = family_ != family::nasty && family_ != family::specials;
    held_.resize(roles.size());
    for (std::size_t k = 0; k < roles.size(); ++k) {
        // Held from block to block mostly, as a patch's controls are.
        if (held_[k] != held_[k] || rng_() % 8 == 0) held_[k] = draw(roles[k], true);
        in[k].resize(static_cast<std::size_t>(n));
        for (auto &v : in[k]) v = per_block ? held_[k] : draw(roles[k], false);
        // Now and then a special value within a block of held ones.
        if (family_ == family::shortcuts && rng_() % 4 == 0) in[k][rng_() % in[k].size()] = special();
    }
}

// NaN stands for "no message", which is the answer 63 times in 64; the caller recognises it by
// comparing the value with itself.
float inputs::phase_message() {
    if (rng_() % 64 != 0) return std::numeric_limits<float>::quiet_NaN();
    // Whole quarter cycles now and then: angles at the edges of the cos kernel's cases
    // (0, pi/2, pi, 3pi/2) and of its reach (2pi_f), held there at frequency 0.
    static const float quarters[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    if (family_ != family::nasty && family_ != family::specials)
        return rng_() % 4 ? unit_(rng_) : quarters[rng_() % 5];
    // The two wild families also get negative phases, phases of many cycles such as 1e6, and -0,
    // none of which the other families send.
    static const float cycles[] = {-2.5f, 0.3f, 1e6f, 1.0f, 0.0f, -0.0f, 7.75f};
    return cycles[rng_() % (sizeof cycles / sizeof cycles[0])];
}

// Runs every routine over the same blocks, each on a record of its own, and compares outputs and
// records after each block. State carries over from block to block, so a wrong phase left by one
// block can also show in the next. Results are added to t, never reset.
void compare(const routines::class_routines &c, const std::vector<role> &roles, family f, long samples,
             std::uint32_t seed, tally &t) {
    // The reference must stay at index 0: the comparisons below measure every other entry against
    // it. The AVX2 entries are null where they cannot be used and are then left out.
    std::vector<t_perfroutine> routines{c.reference, c.library, c.vectors, c.counted};
    if (c.avx2) routines.push_back(c.avx2);
    if (c.avx2_fma) routines.push_back(c.avx2_fma);
    std::vector<unsigned char> start(c.record_size);
    c.init(start.data());
    // All records are copies of one initialised record, so they start equal in every byte, padding
    // included, and can later be compared as plain bytes.
    std::vector<std::vector<unsigned char>> rec(routines.size(), start);
    std::vector<std::vector<t_sample>> in(roles.size()), out(routines.size());
    inputs gen(f, seed);
    std::mt19937 rng(seed ^ 0x5bd1e995u);
    std::uniform_int_distribution<int> length(1, 300);
    // The counter runs on from call to call, so only its growth since this point is added to the
    // tally.
    const long before = routines::counted_vectors::library_lanes;
    long done = 0;
    // Whole blocks only, so the total may pass the request: asking for 100 samples with two blocks
    // of 64 runs 128, and that number is reported.
    while (done < samples) {
        // Three blocks in four have 64 samples; the others have any length from 1 to 300, which
        // also reaches blocks that are no multiple of a vector's width.
        const int n = rng() % 4 == 0 ? length(rng) : 64;
        gen.block(roles, n, in);
        const float cycles = gen.phase_message();
        // Drawn once per block, before the loop over the routines, so that all of them run in the
        // same mode.
        const bool ftz = gen.flush_to_zero();
        for (std::size_t v = 0; v < routines.size(); ++v) {
            if (cycles == cycles) c.set_phase(rec[v].data(), cycles);
            out[v].assign(static_cast<std::size_t>(n), 0.0f);
            // The argument words as Pd hands them to a perform routine: word 0 is the routine's
            // own slot, then come the object, the inlets, the outlet and the block length. The
            // order must match what the routines read.
            std::vector<t_int> w{0, reinterpret_cast<t_int>(rec[v].data())};
            for (auto &inlet : in) w.push_back(reinterpret_cast<t_int>(inlet.data()));
            w.push_back(reinterpret_cast<t_int>(out[v].data()));
            w.push_back(n);
            set_host_flush_to_zero(ftz);
            routines[v](w.data());
            // Back to IEEE mode before anything else is computed, so that flushing affects the
            // routine alone and not the next draws.
            set_host_flush_to_zero(false);
        }
        for (std::size_t v = 1; v < routines.size(); ++v) {
            for (int i = 0; i < n; ++i) {
                // Compared as bits, not with ==: +0 against -0 counts as a mismatch, while two
                // NaNs with the same bits agree.
                if (std::memcmp(&out[0][i], &out[v][i], sizeof(t_sample)) == 0) continue;
                if (t.mismatches++ == 0) {
                    char text[200];
                    std::snprintf(text, sizeof text, "%s %s, routine %zu, sample %d of a block of %d: %a instead of %a",
                                  c.name, family_name(f), v, i, n, static_cast<double>(out[v][i]),
                                  static_cast<double>(out[0][i]));
                    t.first_mismatch = text;
                }
            }
            // Reached after the samples, so a differing sample is named in preference. Records are
            // not brought back in line after a difference, so one fault may be counted again in
            // later blocks.
            if (rec[v] != rec[0] && t.mismatches++ == 0) t.first_mismatch = std::string(c.name) + ": the records differ after a block";
        }
        done += n;
    }
    t.samples += done;
    t.library_lanes += routines::counted_vectors::library_lanes - before;
}

// work(t) for every t below threads, each on a thread of its own; one after another on
// Windows, where the runtime of mingw's win32 threads has no std::thread.
template <class Work>
void in_parallel(int threads, Work work) {
#if defined(_WIN32)
    for (int t = 0; t < threads; ++t) work(t);
#else
    std::vector<std::thread> pool;
    // Each thread gets its own copy of work, but what that captured by reference belongs to the
    // caller; joining all threads before returning keeps it alive long enough.
    for (int t = 0; t < threads; ++t) pool.emplace_back(work, t);
    for (auto &p : pool) p.join();
#endif
}

// How the values of an inlet are drawn, by its name in the class table.
role role_of(const wavetrove_classes::class_info &c, const char *inlet) {
    static const struct {
        const char *name;
        role drawn_as;
    } named[] = {{"frequency", role::frequency}, {"phase_mod", role::phase_mod}, {"xfade", role::xfade},
                 {"breakpoint", role::breakpoint}, {"power", role::power},    {"rise_power", role::power},
                 {"fall_power", role::power}};
    for (const auto &n : named)
        if (std::strcmp(inlet, n.name) == 0) return n.drawn_as;
    // An inlet name not in the table stops the check instead of leaving that class untested.
    throw std::invalid_argument(std::string(c.name) + ": no way to draw the values of its inlet " + inlet);
}

tally compare_every_class(long samples, int threads, bool line_each) {
    tally sum;
    struct checked {
        // Only a reference, so the object routines::of returns must outlive the list of classes.
        const routines::class_routines &routines;
        std::vector<role> roles;  // of the signal inlets, in order
    };
    // The list is completed before the first comparison, so an unknown inlet throws here, on the
    // calling thread, with no worker running.
    std::vector<checked> classes;
    for (const auto &c : wavetrove_classes::all) {
        std::vector<role> roles;
        for (std::size_t i = 0; i < c.signal_inlets; ++i) roles.push_back(role_of(c, c.inlets[i].name));
        classes.push_back({routines::of(c.module), roles});
    }
    for (const auto &c : classes) {
        for (const family f : families) {
            // One tally per thread, so the workers need no lock; they are merged after the join.
            std::vector<tally> tallies(static_cast<std::size_t>(threads));
            in_parallel(threads, [&](int t) {
                // The share is rounded down: 1000 samples on 3 threads ask for 333 each. Seeds are
                // 17, 1017, 2017 and so on, the same for each class and family, so a run repeats
                // exactly only with the same thread count.
                compare(c.routines, c.roles, f, samples / threads, static_cast<std::uint32_t>(1000 * t + 17),
                        tallies[static_cast<std::size_t>(t)]);
            });
            tally all;
            for (const auto &t : tallies) {
                all.samples += t.samples;
                all.library_lanes += t.library_lanes;
                all.mismatches += t.mismatches;
                if (all.first_mismatch.empty()) all.first_mismatch = t.first_mismatch;
            }
            if (line_each || all.mismatches)
                std::printf("  %-9s %-9s %12ld samples, %10ld to the library (%.2e), %ld mismatches\n",
                            c.routines.name, family_name(f), all.samples, all.library_lanes,
                            static_cast<double>(all.library_lanes) / static_cast<double>(all.samples),
                            all.mismatches);
            if (all.mismatches) std::printf("    first: %s\n", all.first_mismatch.c_str());
            sum.samples += all.samples;
            sum.library_lanes += all.library_lanes;
            sum.mismatches += all.mismatches;
            if (sum.first_mismatch.empty()) sum.first_mismatch = all.first_mismatch;
        }
    }
    return sum;
}

}  // namespace check
