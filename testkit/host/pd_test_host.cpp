#include "pd_test_host.hpp"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <algorithm>
#include <memory>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#ifndef WAVETROVE_MODULE_DIR
#error "WAVETROVE_MODULE_DIR names the folder of the built modules"
#endif

namespace testhost {
namespace {

t_float sample_rate = 44100.0f;
std::map<const t_class *, std::size_t> &record_sizes() {
    static std::map<const t_class *, std::size_t> sizes;
    return sizes;
}

std::vector<int> arg_list(int first, va_list ap) {
    std::vector<int> types;
    for (int type = first; type != A_NULL; type = va_arg(ap, int)) types.push_back(type);
    return types;
}

std::string format(const char *fmt, va_list ap) {
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    return text;
}

}  // namespace

version reported_version{0, 53, 1};
int current_instance = 0;

// Never destroyed: what is bound lives as long as the process, as in Pd, and stays
// reachable for the leak checks at exit.
std::map<const t_symbol *, std::vector<t_pd *>> &bindings() {
    static auto *bound = new std::map<const t_symbol *, std::vector<t_pd *>>;
    return *bound;
}

t_int *copy_perform(t_int *w) {
    std::copy_n(reinterpret_cast<const t_sample *>(w[1]), w[3], reinterpret_cast<t_sample *>(w[2]));
    return w + 4;
}

t_int *zero_perform(t_int *w) {
    std::fill_n(reinterpret_cast<t_sample *>(w[1]), w[2], 0.0f);
    return w + 3;
}

void run_scheduled() {
    for (const auto &call : recorded().dsp_calls) {
        std::vector<t_int> w{reinterpret_cast<t_int>(call.routine)};
        w.insert(w.end(), call.args.begin(), call.args.end());
        if (call.routine(w.data()) != w.data() + w.size()) throw std::runtime_error("a routine returned the wrong position");
    }
}

record &recorded() {
    static record r;
    return r;
}
void reset() { recorded() = record{}; }
void set_sample_rate(t_float rate) { sample_rate = rate; }

}  // namespace testhost


// The host functions, with the declarations of m_pd.h.
extern "C" {

// A symbol table per Pd instance, as in a host built for several.
t_symbol *gensym(const char *name) {
    static std::map<int, std::unordered_map<std::string, t_symbol>> symbols;
    auto &table = symbols[testhost::current_instance];
    auto [entry, added] = table.try_emplace(name);
    if (added) entry->second = {entry->first.c_str(), nullptr, nullptr};
    return &entry->second;
}

void pd_bind(t_pd *x, t_symbol *s) { testhost::bindings()[s].push_back(x); }

t_pd *pd_findbyclass(t_symbol *s, const t_class *c) {
    for (t_pd *x : testhost::bindings()[s])
        if (*x == c) return x;
    return nullptr;
}

t_class *class_new(t_symbol *name, t_newmethod create, t_method free_method, size_t size, int flags,
                   t_atomtype arg1, ...) {
    testhost::registered_class c;
    c.name = name->s_name;
    c.create = create;
    c.free_method = free_method;
    c.size = size;
    c.flags = flags;
    va_list ap;
    va_start(ap, arg1);
    c.arg_types = testhost::arg_list(arg1, ap);
    va_end(ap);
    testhost::recorded().classes.push_back(c);
    // The class pointer is only handed back to pd_new: any distinct address does.
    auto *cls = reinterpret_cast<t_class *>(new char[1]);
    testhost::record_sizes()[cls] = size;
    return cls;
}

// Every module is set up as in a Pd of its own, where no class of its name is registered
// yet: the tests load one class's module beside another build of it. The real host's
// table of object makers is exercised in the real-host tests.
t_pd pd_objectmaker = nullptr;

t_gotfn zgetfn(const t_pd *, t_symbol *) { return nullptr; }

void class_domainsignalin(t_class *, int onset) { testhost::recorded().classes.back().main_signal_offset = onset; }

void class_addmethod(t_class *, t_method fn, t_symbol *sel, t_atomtype arg1, ...) {
    va_list ap;
    va_start(ap, arg1);
    testhost::recorded().classes.back().methods[sel->s_name] = {fn, testhost::arg_list(arg1, ap)};
    va_end(ap);
}

void post(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    testhost::recorded().posts.push_back({nullptr, testhost::format(fmt, ap)});
    va_end(ap);
}

void pd_error(const void *object, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    testhost::recorded().errors.push_back({object, testhost::format(fmt, ap)});
    va_end(ap);
}

t_pd *pd_new(t_class *cls) {
    // The record starts zeroed, its header set, as in Pd.
    auto *x = static_cast<t_pd *>(std::calloc(1, testhost::record_sizes().at(cls)));
    *x = cls;
    return x;
}

t_inlet *inlet_new(t_object *owner, t_pd *dest, t_symbol *s1, t_symbol *s2) {
    testhost::recorded().inlets.push_back({owner, dest, s1 ? s1->s_name : "", s2 ? s2->s_name : ""});
    return nullptr;
}

t_outlet *outlet_new(t_object *, t_symbol *) {
    ++testhost::recorded().outlets;
    return nullptr;
}

t_float sys_getsr(void) { return testhost::sample_rate; }

// From 0.55 on the header routes calls of sys_getversion through an inline function that
// returns the version code, and the host's function returns it too: defined here with the
// header's own declaration.
#undef sys_getversion
using version_result = decltype(sys_getversion(nullptr, nullptr, nullptr));

version_result sys_getversion(int *major, int *minor, int *bugfix) {
    const auto &v = testhost::reported_version;
    *major = v.major;
    *minor = v.minor;
    *bugfix = v.bugfix;
    if constexpr (!std::is_void_v<version_result>)
        return static_cast<version_result>((v.major << 16) + (v.minor << 8) + v.bugfix);
}

void *getbytes(size_t nbytes) { return std::calloc(1, nbytes); }
void freebytes(void *x, size_t) { std::free(x); }
// As Pd's: what is added comes zeroed.
void *resizebytes(void *x, size_t oldsize, size_t newsize) {
    auto *resized = static_cast<char *>(std::realloc(x, newsize));
    if (resized && newsize > oldsize) std::memset(resized + oldsize, 0, newsize - oldsize);
    return resized;
}

void dsp_add_copy(t_sample *in, t_sample *out, int n) {
    dsp_add(testhost::copy_perform, 3, reinterpret_cast<t_int>(in), reinterpret_cast<t_int>(out), static_cast<t_int>(n));
}
void dsp_add_zero(t_sample *out, int n) {
    dsp_add(testhost::zero_perform, 2, reinterpret_cast<t_int>(out), static_cast<t_int>(n));
}

void dsp_add(t_perfroutine f, int n, ...) {
    testhost::dsp_call call{f, {}};
    va_list ap;
    va_start(ap, n);
    for (int i = 0; i < n; ++i) call.args.push_back(va_arg(ap, t_int));
    va_end(ap);
    testhost::recorded().dsp_calls.push_back(call);
}

}  // extern "C"

namespace testhost {

#ifdef _WIN32
// GetModuleHandleExA's flags.
constexpr unsigned long from_address = 4, unchanged_count = 2;

// A module built for Windows imports the host's functions from pd.dll, which is not this
// host: on Windows the classes are compiled into the program (as into the vector path's
// check and benchmark), which exports their entry points, and the program is the module.
module::module(const std::string &class_name) : class_name_(class_name) {
    GetModuleHandleExA(unchanged_count, nullptr, &handle_);
    setup();
}

module::~module() = default;

void *module::symbol(const std::string &name) const {
    return reinterpret_cast<void *>(GetProcAddress(handle_, name.c_str()));
}

// The module that holds a routine.
static void *module_of(const void *routine) {
    void *holder = nullptr;
    GetModuleHandleExA(from_address | unchanged_count, static_cast<const char *>(routine), &holder);
    return holder;
}
#else
module::module(const std::string &class_name)
    : module(class_name, std::string(WAVETROVE_MODULE_DIR) + "/" + class_name + "~" + WAVETROVE_MODULE_SUFFIX) {}

module::module(const std::string &class_name, const std::string &path) : class_name_(class_name) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(dlerror());
    setup();
}

module::~module() { dlclose(handle_); }

void *module::symbol(const std::string &name) const { return dlsym(handle_, name.c_str()); }

// The module that holds a routine, without counting a reference to it.
static void *module_of(const void *routine) {
    Dl_info info;
    if (!dladdr(routine, &info)) return nullptr;
    void *same = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (same) dlclose(same);
    return same;
}
#endif

const module &module::loaded(const std::string &class_name) {
    static std::map<std::string, std::unique_ptr<module>> modules;
    auto &m = modules[class_name];
    if (!m) m = std::make_unique<module>(class_name);
    return *m;
}

bool module::is_perform(t_perfroutine routine) const {
    const void *exported = symbol(class_name_ + "_perform");
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return reinterpret_cast<const void *>(routine) != exported &&
               module_of(reinterpret_cast<const void *>(routine)) == handle_;
#endif
    return reinterpret_cast<const void *>(routine) == exported;
}

void module::setup() const {
    auto *entry = reinterpret_cast<void (*)()>(symbol(class_name_ + "_tilde_setup"));
    if (!entry) throw std::runtime_error("no setup entry in " + class_name_);
    entry();
    const_cast<module *>(this)->registered_ = testhost::recorded().classes.back();
}

object::object(const module &m, std::vector<t_atom> args) : module_(m) {
    auto *create = reinterpret_cast<void *(*)(t_symbol *, int, t_atom *)>(m.registered().create);
    x_ = create(gensym(m.registered().name.c_str()), static_cast<int>(args.size()), args.data());
}

object::~object() {
    // As Pd deletes an object: its class's free method first.
    if (auto *release = reinterpret_cast<void (*)(void *)>(module_.registered().free_method)) release(x_);
    std::free(x_);
}

void object::set_phase(t_float cycles) {
    auto *ft1 = reinterpret_cast<void (*)(void *, t_float)>(module_.registered().methods.at("ft1").function);
    ft1(x_, cycles);
}

bool object::dsp(t_float rate, int block_length) {
    // More signals than any class has inlets: the method takes what it needs.
    constexpr std::size_t most_signals = 16;
    buffers_.assign(most_signals, std::vector<t_sample>(static_cast<std::size_t>(block_length)));
    signals_.assign(most_signals, t_signal{});
    signal_pointers_.clear();
    for (std::size_t i = 0; i < most_signals; ++i) {
        set_signal(signals_[i], buffers_[i].data(), block_length, rate);
        signal_pointers_.push_back(&signals_[i]);
    }
    const std::size_t before = testhost::recorded().dsp_calls.size();
    auto *method = reinterpret_cast<void (*)(void *, t_signal **)>(module_.registered().methods.at("dsp").function);
    method(x_, signal_pointers_.data());
    if (testhost::recorded().dsp_calls.size() == before) return false;
    scheduled_ = testhost::recorded().dsp_calls.back();
    return true;
}

std::vector<t_sample> object::run(const std::vector<std::vector<t_sample>> &inlets, int out_shares) {
    // w[0] the routine, w[1] the object, then the inlet vectors, the outlet vector, n.
    std::vector<t_int> w;
    w.push_back(reinterpret_cast<t_int>(scheduled_.routine));
    w.insert(w.end(), scheduled_.args.begin(), scheduled_.args.end());
    const std::size_t inlet_count = scheduled_.args.size() - 3;
    if (inlets.size() != inlet_count) throw std::invalid_argument("wrong number of inlet signals");
    const auto n = static_cast<std::size_t>(w.back());
    for (std::size_t i = 0; i < inlet_count; ++i) {
        auto *vec = reinterpret_cast<t_sample *>(w[2 + i]);
        if (inlets[i].size() != n) throw std::invalid_argument("inlet signal of the wrong length");
        std::copy(inlets[i].begin(), inlets[i].end(), vec);
    }
    if (out_shares >= 0) w[2 + inlet_count] = w[2 + static_cast<std::size_t>(out_shares)];
    auto *out = reinterpret_cast<t_sample *>(w[2 + inlet_count]);
    t_int *end = scheduled_.routine(w.data());
    if (end != w.data() + w.size()) throw std::runtime_error("perform returned the wrong position");
    return std::vector<t_sample>(out, out + n);
}

void set_signal(t_signal &signal, t_sample *samples, int length, t_float rate) {
    signal = t_signal{};
    signal.s_n = length;
    signal.s_vec = samples;
    signal.s_sr = rate;
#if PD_MAJOR_VERSION > 0 || PD_MINOR_VERSION >= 54
    signal.s_nchans = 1;
    signal.s_nalloc = length;
#else
    signal.s_vecsize = length;
#endif
}

std::vector<t_sample> constant(std::size_t n, t_sample value) { return std::vector<t_sample>(n, value); }

}  // namespace testhost
