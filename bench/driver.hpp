// A scenario's object, ready to be run pass after pass from the same state: the
// host's argument vector of every block points into signals that span the whole
// pass, so a pass copies nothing but calls the perform routine block by block.
#pragma once

#include "frame/bits.hpp"
#include "pd_test_host.hpp"
#include "scenarios.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {

// The built module's object, made and scheduled by the test host; run by the routine
// its "dsp" method scheduled, or by another build of the class's perform routine.
class driven_object {
public:
    explicit driven_object(const scenario &s, t_perfroutine routine = nullptr)
        : object_(made(s)), inputs_(signals(s)), output_(static_cast<std::size_t>(samples)) {
        const testhost::dsp_call &scheduled = object_->scheduled();
        routine_ = routine ? routine : scheduled.routine;
        const auto *start = static_cast<const unsigned char *>(object_->pointer());
        start_state_.assign(start, start + testhost::module::loaded(s.cls).registered().size);
        const std::size_t inlets = scheduled.args.size() - 3;
        if (inlets != inputs_.size()) throw std::runtime_error("wrong number of inlets for " + s.cls);
        stride_ = inlets + 4;
        for (int b = 0; b < blocks; ++b) {
            const std::size_t at = static_cast<std::size_t>(b) * block;
            args_.push_back(reinterpret_cast<t_int>(routine_));
            args_.push_back(scheduled.args[0]);
            for (auto &in : inputs_) args_.push_back(reinterpret_cast<t_int>(in.data() + at));
            args_.push_back(reinterpret_cast<t_int>(output_.data() + at));
            args_.push_back(block);
        }
    }

    // The object back in its state before the first block.
    void restart() { std::memcpy(object_->pointer(), start_state_.data(), start_state_.size()); }

    // One pass: every block through the perform routine, as the host calls it.
    void pass() {
        t_int *w = args_.data();
        for (int b = 0; b < blocks; ++b, w += stride_) routine_(w);
    }
    void run_block(int b) { routine_(args_.data() + static_cast<std::size_t>(b) * stride_); }

    const std::vector<t_sample> &output() const { return output_; }

private:
    static std::unique_ptr<testhost::object> made(const scenario &s) {
        auto o = std::make_unique<testhost::object>(testhost::module::loaded(s.cls));
        if (s.prepare) s.prepare(o->pointer());
        o->set_phase(s.start_cycles);
        if (!o->dsp(rate, block)) throw std::runtime_error("no perform routine scheduled for " + s.cls);
        return o;
    }

    std::unique_ptr<testhost::object> object_;
    std::vector<std::vector<t_sample>> inputs_;
    std::vector<t_sample> output_;
    std::vector<unsigned char> start_state_;
    t_perfroutine routine_ = nullptr;
    std::size_t stride_ = 0;
    std::vector<t_int> args_;
};

inline std::uint64_t output_hash(const std::vector<t_sample> &out) {
    std::uint64_t h = 14695981039346656037ull;
    for (t_sample v : out) h = (h ^ wavetrove::bits_of(v)) * 1099511628211ull;
    return h;
}

// Quartiles of the timings of a measurement over the rounds.
struct quartiles {
    double q1, median, q3;
};

inline quartiles quartiles_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)]; };
    return {at(0.25), at(0.5), at(0.75)};
}

}  // namespace bench
