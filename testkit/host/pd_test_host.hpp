// A small stand-in for the Pd host: it defines the host functions that the wavetrove
// modules call, records what they do with them, and loads the built modules.
#pragma once

#include <m_pd.h>

#include "oscframe.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testhost {

struct registered_class {
    std::string name;
    t_newmethod create = nullptr;
    t_method free_method = nullptr;
    std::size_t size = 0;
    int flags = 0;
    std::vector<int> arg_types;
    int main_signal_offset = -1;
    struct method {
        t_method function;
        std::vector<int> arg_types;
    };
    std::map<std::string, method> methods;
};

struct created_inlet {
    t_object *owner;
    t_pd *receiver;
    std::string from;
    std::string to;
};

struct console_line {
    const void *object;  // the object an error names, or null for a post
    std::string text;
};

struct dsp_call {
    t_perfroutine routine;
    std::vector<t_int> args;  // the values after the count
};

// Everything the modules did through the host since the last reset.
struct record {
    std::vector<registered_class> classes;
    std::vector<console_line> posts;
    std::vector<console_line> errors;
    std::vector<created_inlet> inlets;
    int outlets = 0;
    std::vector<dsp_call> dsp_calls;
};

// What sys_getversion reports: Pd 0.53.1, which has no multichannel signals, unless a
// test host of them (multichannel_host.cpp) says otherwise before the modules load.
struct version {
    int major, minor, bugfix;
};
extern version reported_version;

// The Pd instance whose symbol table gensym answers from (0 unless a test switches), and
// what pd_bind bound to each symbol.
extern int current_instance;
std::map<const t_symbol *, std::vector<t_pd *>> &bindings();

// The routines of the host's dsp_add_copy and dsp_add_zero.
t_int *copy_perform(t_int *w);
t_int *zero_perform(t_int *w);
// Runs every routine scheduled since the last reset, in order, as one DSP tick.
void run_scheduled();

record &recorded();
void reset();
void set_sample_rate(t_float rate);  // what sys_getsr reports

// A built module, loaded as Pd loads it, its setup already run.
class module {
public:
    explicit module(const std::string &class_name);
    // The class of that name in the module file at `path` (POSIX hosts).
    module(const std::string &class_name, const std::string &path);
    // The module, loaded once for the whole test run.
    static const module &loaded(const std::string &class_name);
    ~module();
    module(const module &) = delete;
    module &operator=(const module &) = delete;

    void *symbol(const std::string &name) const;
    // Whether `routine` is the module's perform routine for this processor: the exported
    // one, or on x86-64 processors with AVX2 its build for them, inside the module.
    bool is_perform(t_perfroutine routine) const;
    void setup() const;
    const registered_class &registered() const { return registered_; }

private:
    std::string class_name_;
    void *handle_;
    registered_class registered_;
};

// One object of a module's class, driven block by block the way Pd drives it.
class object {
public:
    explicit object(const module &m, std::vector<t_atom> args = {});
    ~object();
    object(const object &) = delete;
    object &operator=(const object &) = delete;

    template <class Record>
    Record &fields() { return *static_cast<Record *>(x_); }
    void *pointer() const { return x_; }

    void set_phase(t_float cycles);
    // Runs the "dsp" method with signals of the given rate and length; true when it
    // scheduled the perform routine.
    bool dsp(t_float rate, int block_length);
    // Runs the scheduled routine on these inlet signals and returns the outlet's.
    // out_shares names an inlet whose buffer doubles as the outlet, or -1.
    std::vector<t_sample> run(const std::vector<std::vector<t_sample>> &inlets, int out_shares = -1);
    const dsp_call &scheduled() const { return scheduled_; }

private:
    const module &module_;
    void *x_;
    dsp_call scheduled_{};
    std::vector<std::vector<t_sample>> buffers_;
    std::vector<t_signal> signals_;
    std::vector<t_signal *> signal_pointers_;
};

// For its lifetime, the floating-point mode Debian's Pd runs DSP in: subnormal operands
// and results flushed to zero.
class flush_to_zero {
public:
    flush_to_zero() : saved_(wavetrove::read_fp_mode()) {
        wavetrove::write_fp_mode(wavetrove::flush_to_zero_fp_mode(saved_));
    }
    ~flush_to_zero() { wavetrove::write_fp_mode(saved_); }
    flush_to_zero(const flush_to_zero &) = delete;
    flush_to_zero &operator=(const flush_to_zero &) = delete;

private:
    wavetrove::fp_mode saved_;
};

// A signal of one channel as Pd hands it to "dsp": length, samples and rate, and the
// fields of the header's own Pd (a channel count from 0.54 on, the allocated size before).
void set_signal(t_signal &signal, t_sample *samples, int length, t_float rate);

// The signal vector of one inlet held at one value.
std::vector<t_sample> constant(std::size_t n, t_sample value);

}  // namespace testhost
