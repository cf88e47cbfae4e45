// A Pd host for the 32-bit ARM modules that needs nothing but the processor and the
// kernel, for processor models that Debian's armhf C library and loader cannot run on
// (qemu-arm -cpu arm1176, an ARMv6 core): its own start and system calls, a loader of
// the module files, the host functions the modules import, and stand-ins for cos and
// pow (near enough to lead every lane the way the library's values would; no value of
// theirs is checked). Built for ARMv6 with no start files and no library.
//
// Each module is loaded as by a host without multichannel signals (Pd 0.53) and again as
// by one with them (0.55). Its class is set up, objects are made (with and without
// creation arguments), sent every float method, scheduled at two rates and a zero rate,
// and run block by block over inputs that take each path: every shape value held over a
// block, values changing every sample, ordinary, extreme, infinite, NaN and subnormal, in
// full and partial chunks, in separate and shared buffers, under the IEEE mode and the
// flush-to-zero one; with several channels, inputs of other widths, an output over an
// input, and the host out of memory. The outputs go into one hash (any NaN as any
// other), which is the same on every processor model that computes the same samples.
//   arm1176_host MODULE...   prints each module's load address and size, then the hash
#include <elf.h>
#include <m_pd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "frame/fp_mode.hpp"

namespace {

// ---- system calls (ARM EABI: the number in r7) ----
long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    register long r3 __asm__("r3") = d;
    register long r4 __asm__("r4") = e;
    register long r5 __asm__("r5") = f;
    register long r7 __asm__("r7") = number;
    __asm__ volatile("svc #0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r5), "r"(r7) : "memory");
    return r0;
}
constexpr long sys_exit_group = 248, sys_write = 4, sys_open = 5, sys_read = 3, sys_close = 6, sys_mmap2 = 192;

[[noreturn]] void exit_with(int status) {
    system_call(sys_exit_group, status);
    for (;;) {
    }
}

std::size_t length_of(const char *s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

bool same_text(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

void print(const char *s) { system_call(sys_write, 1, reinterpret_cast<long>(s), static_cast<long>(length_of(s))); }

void print_hex(std::uint32_t v) {
    char text[11] = "0x";
    for (int i = 0; i < 8; ++i) text[2 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15u];
    text[10] = 0;
    print(text);
}

[[noreturn]] void fail(const char *what, const char *name = "") {
    print("arm1176_host: ");
    print(what);
    print(name);
    print("\n");
    exit_with(1);
}

// ---- memory: one arena; what the host frees stays where it was ----
alignas(16) unsigned char arena[8u << 20];
std::size_t arena_used = 0;
bool out_of_memory = false;

void *take(std::size_t bytes) {
    bytes = (bytes + 15u) & ~std::size_t{15};
    if (bytes > sizeof arena - arena_used) fail("the arena is full");
    unsigned char *p = arena + arena_used;
    arena_used += bytes;
    for (std::size_t i = 0; i < bytes; ++i) p[i] = 0;
    return p;
}

}  // namespace

// GCC may call these for copies and clears of its own.
extern "C" void *memcpy(void *to, const void *from, std::size_t n) {
    auto *t = static_cast<unsigned char *>(to);
    const auto *f = static_cast<const unsigned char *>(from);
    for (std::size_t i = 0; i < n; ++i) t[i] = f[i];
    return to;
}
extern "C" void *memset(void *to, int value, std::size_t n) {
    auto *t = static_cast<unsigned char *>(to);
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<unsigned char>(value);
    return to;
}

// ---- the host functions, by names of their own: the loader binds the module's imports
// to them, and Pd's header declares Pd's names differently from one version to another ----
struct _class {
    t_symbol *name;
    t_newmethod create;
    t_method release;
    std::size_t size;
    int signal_inlet_offset;
    struct method {
        t_symbol *selector;
        t_method function;
        t_atomtype type;
    } methods[8];
    int method_count;
};

namespace {

int version_minor = 53;
t_float sample_rate = 48000.0f;
_class classes[8];
int class_count = 0;
t_symbol symbols[64];
int symbol_count = 0;
int signal_inlets = 0, outlets = 0, posts = 0, errors = 0;

// What the "dsp" method scheduled: each routine's arguments, t_int by t_int, the
// routine first, as Pd's DSP chain holds them.
t_int chain[512];
int chain_length = 0;
t_int copy_routine(t_int *w) {
    const auto *in = reinterpret_cast<const t_sample *>(w[1]);
    auto *out = reinterpret_cast<t_sample *>(w[2]);
    for (t_int i = 0; i < w[3]; ++i) out[i] = in[i];
    return reinterpret_cast<t_int>(w + 4);
}
t_int zero_routine(t_int *w) {
    auto *out = reinterpret_cast<t_sample *>(w[1]);
    for (t_int i = 0; i < w[2]; ++i) out[i] = 0.0f;
    return reinterpret_cast<t_int>(w + 3);
}
void schedule_routine(t_int routine, int n, const t_int *args) {
    if (chain_length + n + 1 > static_cast<int>(sizeof chain / sizeof chain[0])) fail("the DSP chain is full");
    chain[chain_length++] = routine;
    for (int i = 0; i < n; ++i) chain[chain_length++] = args[i];
}
void run_chain() {
    t_int *w = chain;
    while (w < chain + chain_length) {
        const t_int routine = w[0];
        if (routine == reinterpret_cast<t_int>(&copy_routine))
            w = reinterpret_cast<t_int *>(copy_routine(w));
        else if (routine == reinterpret_cast<t_int>(&zero_routine))
            w = reinterpret_cast<t_int *>(zero_routine(w));
        else
            w = reinterpret_cast<t_perfroutine>(routine)(w);
    }
}

void print_message(const char *kind, const char *fmt, va_list args) {
    print(kind);
    for (const char *p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            print(va_arg(args, const char *));
            ++p;
        } else {
            const char c[2] = {*p, 0};
            print(c);
        }
    }
    print("\n");
}

}  // namespace

t_symbol *host_gensym(const char *s) {
    for (int i = 0; i < symbol_count; ++i)
        if (same_text(symbols[i].s_name, s)) return &symbols[i];
    if (symbol_count == 64) fail("too many symbols");
    const std::size_t n = length_of(s) + 1;
    char *name = static_cast<char *>(take(n));
    memcpy(name, s, n);
    symbols[symbol_count].s_name = name;
    return &symbols[symbol_count++];
}

t_class *host_class_new(t_symbol *name, t_newmethod create, t_method release, std::size_t size, int, t_atomtype, ...) {
    if (class_count == 8) fail("too many classes");
    _class &c = classes[class_count++];
    c = {};
    c.name = name;
    c.create = create;
    c.release = release;
    c.size = size;
    c.signal_inlet_offset = -1;
    return &c;
}

void host_class_addmethod(t_class *c, t_method function, t_symbol *selector, t_atomtype type, ...) {
    if (c->method_count == 8) fail("too many methods");
    c->methods[c->method_count++] = {selector, function, type};
}

void host_class_domainsignalin(t_class *c, int offset) { c->signal_inlet_offset = offset; }

void host_post(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    print_message("post: ", fmt, args);
    va_end(args);
    ++posts;
}

void host_pd_error(const void *, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    print_message("error: ", fmt, args);
    va_end(args);
    ++errors;
}

// What the modules bind to a symbol: their record per Pd instance, one instance here.
struct binding {
    t_symbol *name;
    t_pd *x;
};
binding bindings[16];
int binding_count = 0;

void host_pd_bind(t_pd *x, t_symbol *name) {
    if (binding_count == 16) fail("too many bindings");
    bindings[binding_count++] = {name, x};
}

t_pd *host_pd_findbyclass(t_symbol *name, const t_class *c) {
    for (int i = 0; i < binding_count; ++i)
        if (bindings[i].name == name && *bindings[i].x == c) return bindings[i].x;
    return nullptr;
}

t_pd *host_pd_new(t_class *c) {
    auto *x = static_cast<t_pd *>(take(c->size));
    *x = c;
    return x;
}

namespace {
char inlet_token, outlet_token;
}
t_inlet *host_inlet_new(t_object *, t_pd *, t_symbol *s1, t_symbol *) {
    if (same_text(s1->s_name, "signal")) ++signal_inlets;
    return reinterpret_cast<t_inlet *>(&inlet_token);
}
t_outlet *host_outlet_new(t_object *, t_symbol *) {
    ++outlets;
    return reinterpret_cast<t_outlet *>(&outlet_token);
}

// Each module is loaded here as into a Pd of its own: no class is registered before its setup.
t_pd host_pd_objectmaker = nullptr;
t_gotfn host_zgetfn(const t_pd *, t_symbol *) { return nullptr; }

t_float host_sys_getsr() { return sample_rate; }
// Pd 0.55 returns the version's code too, which its header's inline wrapper reads.
unsigned host_sys_getversion(int *major, int *minor, int *bugfix) {
    *major = 0;
    *minor = version_minor;
    *bugfix = 1;
    return static_cast<unsigned>(version_minor) << 8 | 1u;
}

void host_dsp_add(t_perfroutine routine, int n, ...) {
    t_int args[16];
    if (n > 16) fail("too many arguments to dsp_add");
    va_list list;
    va_start(list, n);
    for (int i = 0; i < n; ++i) args[i] = va_arg(list, t_int);
    va_end(list);
    schedule_routine(reinterpret_cast<t_int>(routine), n, args);
}
void host_dsp_add_copy(t_sample *in, t_sample *out, int n) {
    const t_int args[] = {reinterpret_cast<t_int>(in), reinterpret_cast<t_int>(out), n};
    schedule_routine(reinterpret_cast<t_int>(&copy_routine), 3, args);
}
void host_dsp_add_zero(t_sample *out, int n) {
    const t_int args[] = {reinterpret_cast<t_int>(out), n};
    schedule_routine(reinterpret_cast<t_int>(&zero_routine), 2, args);
}

void *host_getbytes(std::size_t n) { return out_of_memory ? nullptr : take(n); }
void host_freebytes(void *, std::size_t) {}
void *host_resizebytes(void *x, std::size_t old_size, std::size_t new_size) {
    if (out_of_memory) return nullptr;
    void *y = take(new_size);
    if (x) memcpy(y, x, old_size < new_size ? old_size : new_size);
    return y;
}

namespace {

// A signal as the modules read it: Pd 0.53's first three fields, and the channel count
// that 0.54 and later keep fourth.
struct signal_record {
    int length;
    t_sample *vec;
    t_float sr;
    int channels;
    int rest[8];
};
signal_record *output_over = nullptr;  // the input signal the next output takes over
// Where the scheduled object writes, and how many channels.
t_sample *output = nullptr;
int output_channels = 1;

extern "C" void host_setmultiout(t_signal **sig, int nchans) {
    auto *placeholder = reinterpret_cast<signal_record *>(*sig);
    signal_record *out = output_over;
    if (!out) {
        out = static_cast<signal_record *>(take(sizeof(signal_record)));
        out->length = placeholder->length;
        out->sr = placeholder->sr;
        out->vec = static_cast<t_sample *>(take(sizeof(t_sample) * static_cast<std::size_t>(placeholder->length * nchans)));
    }
    out->channels = nchans;
    output_channels = nchans;
    *sig = reinterpret_cast<t_signal *>(out);
}

// ---- stand-ins for cos and pow, double precision, without the C library ----
constexpr double pi = 3.14159265358979323846;

bool is_nan(double x) { return x != x; }
double magnitude(double x) { return x < 0 ? -x : x; }

double stand_in_cos(double x) {
    if (is_nan(x) || magnitude(x) > 1e9) return is_nan(x) || magnitude(x) > 1e308 ? x - x : 0.5;
    const double turns = x / (2 * pi);
    const int k = static_cast<int>(turns < 0 ? turns - 0.5 : turns + 0.5);
    const double r = x - k * (2 * pi);  // within [-pi, pi]
    const double r2 = r * r;
    double term = 1, sum = 1;
    for (int n = 1; n <= 14; ++n) {
        term *= -r2 / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

double stand_in_exp(double y) {
    if (y > 709.0) return __builtin_inf();
    if (y < -745.0) return 0.0;
    const double ln2 = 0.69314718055994530942;
    const int k = static_cast<int>(y / ln2 + (y < 0 ? -0.5 : 0.5));
    const double r = y - k * ln2;
    double term = 1, sum = 1;
    for (int n = 1; n <= 20; ++n) {
        term *= r / n;
        sum += term;
    }
    for (int i = 0; i < (k < 0 ? -k : k); ++i) sum = k < 0 ? sum * 0.5 : sum * 2;
    return sum;
}

double stand_in_log(double b) {  // b > 0, finite
    int e = 0;
    while (b >= 2) b *= 0.5, ++e;
    while (b < 1) b *= 2, --e;
    const double z = (b - 1) / (b + 1), z2 = z * z;
    double term = z, sum = 0;
    for (int n = 1; n <= 59; n += 2) {
        sum += term / n;
        term *= z2;
    }
    return 2 * sum + e * 0.69314718055994530942;
}

bool is_odd_integer(double e) {
    if (magnitude(e) >= 9007199254740992.0) return false;
    const double half = e * 0.5;
    const double whole = magnitude(half) < 2e9 ? static_cast<double>(static_cast<int>(half)) : half;
    return half != whole && magnitude(half - whole) == 0.5;
}

double stand_in_pow(double b, double e) {
    if (e == 0 || b == 1) return 1;
    if (is_nan(b) || is_nan(e)) return b + e;
    if (b < 0) {
        const double whole = magnitude(e) < 2e9 ? static_cast<double>(static_cast<int>(e)) : e;
        if (whole != e) return (b - b) / (b - b);
        const double r = stand_in_pow(-b, e);
        return is_odd_integer(e) ? -r : r;
    }
    if (b == 0) return e > 0 ? 0.0 : __builtin_inf();
    if (b > 1e308) return e > 0 ? b : 0.0;
    if (magnitude(e) > 1e308) return (b > 1) == (e > 0) ? __builtin_inf() : 0.0;
    return stand_in_exp(e * stand_in_log(b));
}

// ---- the module loader ----
alignas(8) unsigned char file[1u << 20];

struct module {
    unsigned char *base;
    std::uint32_t span;
    const Elf32_Sym *symbols;
    std::uint32_t symbol_count;
    const char *names;
};

void *host_function(const char *name) {
    struct entry {
        const char *name;
        void *address;
    };
    const entry table[] = {
        {"class_new", reinterpret_cast<void *>(&host_class_new)},
        {"class_addmethod", reinterpret_cast<void *>(&host_class_addmethod)},
        {"class_domainsignalin", reinterpret_cast<void *>(&host_class_domainsignalin)},
        {"gensym", reinterpret_cast<void *>(&host_gensym)},
        {"post", reinterpret_cast<void *>(&host_post)},
        {"pd_error", reinterpret_cast<void *>(&host_pd_error)},
        {"pd_new", reinterpret_cast<void *>(&host_pd_new)},
        {"pd_bind", reinterpret_cast<void *>(&host_pd_bind)},
        {"pd_findbyclass", reinterpret_cast<void *>(&host_pd_findbyclass)},
        {"inlet_new", reinterpret_cast<void *>(&host_inlet_new)},
        {"outlet_new", reinterpret_cast<void *>(&host_outlet_new)},
        {"sys_getsr", reinterpret_cast<void *>(&host_sys_getsr)},
        {"sys_getversion", reinterpret_cast<void *>(&host_sys_getversion)},
        {"dsp_add", reinterpret_cast<void *>(&host_dsp_add)},
        {"dsp_add_copy", reinterpret_cast<void *>(&host_dsp_add_copy)},
        {"dsp_add_zero", reinterpret_cast<void *>(&host_dsp_add_zero)},
        {"getbytes", reinterpret_cast<void *>(&host_getbytes)},
        {"resizebytes", reinterpret_cast<void *>(&host_resizebytes)},
        {"freebytes", reinterpret_cast<void *>(&host_freebytes)},
        {"zgetfn", reinterpret_cast<void *>(&host_zgetfn)},
        {"pd_objectmaker", &host_pd_objectmaker},
        {"cos", reinterpret_cast<void *>(&stand_in_cos)},
        {"pow", reinterpret_cast<void *>(&stand_in_pow)},
    };
    for (const entry &e : table)
        if (same_text(e.name, name)) return e.address;
    // Only a host of multichannel signals has it.
    if (same_text(name, "signal_setmultiout") && version_minor >= 54) return reinterpret_cast<void *>(&host_setmultiout);
    return nullptr;
}

module load(const char *path) {
    const long fd = system_call(sys_open, reinterpret_cast<long>(path), 0);
    if (fd < 0) fail("cannot open ", path);
    std::size_t size = 0;
    for (long got; (got = system_call(sys_read, fd, reinterpret_cast<long>(file + size),
                                      static_cast<long>(sizeof file - size))) > 0;)
        size += static_cast<std::size_t>(got);
    system_call(sys_close, fd);
    const auto &header = *reinterpret_cast<const Elf32_Ehdr *>(file);
    if (size < sizeof header || header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_machine != EM_ARM ||
        header.e_type != ET_DYN)
        fail("not a 32-bit ARM shared object: ", path);
    const auto *segments = reinterpret_cast<const Elf32_Phdr *>(file + header.e_phoff);
    std::uint32_t span = 0;
    for (int i = 0; i < header.e_phnum; ++i)
        if (segments[i].p_type == PT_LOAD && segments[i].p_vaddr + segments[i].p_memsz > span)
            span = segments[i].p_vaddr + segments[i].p_memsz;
    span = (span + 4095u) & ~4095u;
    constexpr long read_write_execute = 7, private_anonymous = 0x22;
    const long mapped = system_call(sys_mmap2, 0, static_cast<long>(span), read_write_execute, private_anonymous, -1, 0);
    if (mapped < 0 && mapped > -4096) fail("cannot map ", path);
    module m{reinterpret_cast<unsigned char *>(mapped), span, nullptr, 0, nullptr};
    const Elf32_Dyn *dynamic = nullptr;
    for (int i = 0; i < header.e_phnum; ++i) {
        if (segments[i].p_type == PT_LOAD) memcpy(m.base + segments[i].p_vaddr, file + segments[i].p_offset, segments[i].p_filesz);
        if (segments[i].p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const Elf32_Dyn *>(m.base + segments[i].p_vaddr);
    }
    if (!dynamic) fail("no dynamic section in ", path);
    std::uint32_t rel = 0, rel_size = 0, jmprel = 0, jmprel_size = 0, init_array = 0, init_array_size = 0, init = 0;
    for (const Elf32_Dyn *d = dynamic; d->d_tag != DT_NULL; ++d) {
        const std::uint32_t v = d->d_un.d_val;
        switch (d->d_tag) {
        case DT_SYMTAB: m.symbols = reinterpret_cast<const Elf32_Sym *>(m.base + v); break;
        case DT_STRTAB: m.names = reinterpret_cast<const char *>(m.base + v); break;
        case DT_REL: rel = v; break;
        case DT_RELSZ: rel_size = v; break;
        case DT_JMPREL: jmprel = v; break;
        case DT_PLTRELSZ: jmprel_size = v; break;
        case DT_INIT_ARRAY: init_array = v; break;
        case DT_INIT_ARRAYSZ: init_array_size = v; break;
        case DT_INIT: init = v; break;
        default: break;
        }
    }
    const auto *sections = reinterpret_cast<const Elf32_Shdr *>(file + header.e_shoff);
    for (int i = 0; i < header.e_shnum; ++i)
        if (sections[i].sh_type == SHT_DYNSYM) m.symbol_count = sections[i].sh_size / sizeof(Elf32_Sym);
    auto relocate = [&](std::uint32_t table, std::uint32_t bytes) {
        const auto *r = reinterpret_cast<const Elf32_Rel *>(m.base + table);
        for (std::uint32_t i = 0; i < bytes / sizeof(Elf32_Rel); ++i) {
            auto *where = reinterpret_cast<std::uint32_t *>(m.base + r[i].r_offset);
            const Elf32_Sym &s = m.symbols[ELF32_R_SYM(r[i].r_info)];
            const char *name = m.names + s.st_name;
            std::uint32_t value = 0;
            if (ELF32_R_SYM(r[i].r_info) != 0) {
                if (s.st_shndx != SHN_UNDEF)
                    value = reinterpret_cast<std::uint32_t>(m.base) + s.st_value;
                else if (void *f = host_function(name))
                    value = reinterpret_cast<std::uint32_t>(f);
                else if (ELF32_ST_BIND(s.st_info) != STB_WEAK)
                    fail("the module imports what no host here has: ", name);
            }
            switch (ELF32_R_TYPE(r[i].r_info)) {
            case R_ARM_NONE: break;
            case R_ARM_RELATIVE: *where += reinterpret_cast<std::uint32_t>(m.base); break;
            case R_ARM_ABS32: *where += value; break;
            case R_ARM_GLOB_DAT:
            case R_ARM_JUMP_SLOT: *where = value; break;
            default: fail("a relocation this loader does not know, for ", name);
            }
        }
    };
    relocate(rel, rel_size);
    relocate(jmprel, jmprel_size);
    if (init) reinterpret_cast<void (*)()>(m.base + init)();
    for (std::uint32_t i = 0; i < init_array_size / 4; ++i)
        reinterpret_cast<void (*)()>(reinterpret_cast<std::uint32_t *>(m.base + init_array)[i])();
    return m;
}

void *exported(const module &m, const char *name) {
    for (std::uint32_t i = 0; i < m.symbol_count; ++i)
        if (m.symbols[i].st_shndx != SHN_UNDEF && same_text(m.names + m.symbols[i].st_name, name))
            return m.base + m.symbols[i].st_value;
    fail("the module does not export ", name);
}

// ---- driving a class ----
std::uint32_t hash = 2166136261u;
void add_to_hash(const t_sample *samples, int n) {
    for (int i = 0; i < n; ++i) {
        std::uint32_t bits;
        memcpy(&bits, &samples[i], 4);
        if ((bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu)) bits = 0x7fc00000u;
        for (int b = 0; b < 4; ++b) hash = (hash ^ ((bits >> (8 * b)) & 0xffu)) * 16777619u;
    }
}

float from_bits(std::uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Shape values: the ranges' ends and beyond, powers that take each way of pow, and the
// values no range has.
const float shape_values[] = {0.0f, 0.5f, 1.0f, 2.0f, 0.25f, 0.3f, 0.75f, 4.0f, 16.0f, -0.5f, -1.0f, -2.0f,
                              1e-3f, 1e30f, -1e30f, from_bits(0x00000001u), from_bits(0x80400000u),
                              from_bits(0x7f800000u), from_bits(0xff800000u), from_bits(0x7fc00000u), 1.5f, 0.999f};
const float frequencies[] = {440.0f, 100.0f, 0.0f, -440.0f, 24000.0f, 47999.0f, 1e5f, 1e30f, -1e38f,
                             from_bits(0x00000001u), from_bits(0x7f800000u), from_bits(0x7fc00000u), 3.5f};
// Held over whole blocks, in every combination of three inlets at a time: the ways a
// chunk takes when all its lanes agree (cos left out, pow left out, a root or a square).
const float held_values[8] = {0.0f, 0.5f, 1.0f, 2.0f, 0.3f, -1.0f, 4.0f, from_bits(0x7fc00000u)};
constexpr int held_combinations = 8 * 8 * 8;
constexpr int shape_count = sizeof shape_values / sizeof shape_values[0];
constexpr int frequency_count = sizeof frequencies / sizeof frequencies[0];

constexpr int max_inlets = 8, max_block = 256, max_channels = 3;
t_sample buffers[max_inlets + 1][max_channels * max_block];

// Inputs for one block: the shape inlets held at combination `held` (>= 0), each taking
// one of its three octal digits, or each inlet running through the values at a stride of
// its own.
// Counted round without a division, which ARMv6 has no instruction for.
int wrapped(int index, int count) {
    while (index >= count) index -= count;
    return index;
}

void fill_inputs(int inlets, int n, int channels, int block, int held) {
    constexpr int digit_of[max_inlets] = {0, 0, 1, 2, 0, 1, 2, 0};
    for (int k = 0; k < inlets; ++k) {
        const int count = k == 0 ? frequency_count : shape_count;
        int index = wrapped(block * 5 + k * 3, count);
        for (int i = 0; i < n * channels; ++i) {
            if (k == 0)
                buffers[k][i] = held >= 0 ? 440.0f + static_cast<float>(block) : frequencies[index];
            else if (held >= 0)
                buffers[k][i] = held_values[((held >> (3 * digit_of[k])) + 3 * k) & 7];
            else
                buffers[k][i] = shape_values[index];
            index = wrapped(index + k + 1, count);
        }
    }
}

struct object {
    _class *c;
    void *x;
    int inlets;
};

void call_methods(const object &o, float value) {
    for (int i = 0; i < o.c->method_count; ++i)
        if (o.c->methods[i].type == A_FLOAT)
            reinterpret_cast<void (*)(void *, t_float)>(o.c->methods[i].function)(o.x, value);
}

t_method method_named(const _class &c, const char *name) {
    for (int i = 0; i < c.method_count; ++i)
        if (same_text(c.methods[i].selector->s_name, name)) return c.methods[i].function;
    fail("no method ", name);
}

// Schedules the object with its inlets in buffers[0..], its outlet in buffers[inlets]
// (or over inlet `shared`), every inlet `channels` wide except the last, which is one.
void schedule(const object &o, t_float rate, int n, int channels, int shared) {
    signal_record signals[max_inlets + 1];
    t_signal *sp[max_inlets + 1];
    for (int k = 0; k <= o.inlets; ++k) {
        const int width = k == o.inlets - 1 && o.inlets > 1 ? 1 : channels;
        signals[k] = {n, buffers[k], rate, version_minor >= 54 ? width : 0, {}};
        sp[k] = reinterpret_cast<t_signal *>(&signals[k]);
    }
    if (shared >= 0) {
        signals[o.inlets].vec = buffers[shared];
        output_over = &signals[shared];
    }
    chain_length = 0;
    output_channels = 1;
    reinterpret_cast<void (*)(void *, t_signal **)>(method_named(*o.c, "dsp"))(o.x, sp);
    output = reinterpret_cast<signal_record *>(sp[o.inlets])->vec;
    output_over = nullptr;
}

void run_blocks(const object &o, int n, int channels, int blocks, bool held) {
    for (int b = 0; b < blocks; ++b) {
        fill_inputs(o.inlets, n, channels, b, held ? b : -1);
        run_chain();
        add_to_hash(output, n * output_channels);
    }
}

object make(_class &c, const char *name, bool with_arguments) {
    signal_inlets = 1;  // the main one
    t_atom argument;
    argument.a_type = A_FLOAT;
    argument.a_w.w_float = 3;
    void *x = reinterpret_cast<void *(*)(t_symbol *, int, t_atom *)>(c.create)(host_gensym(name), with_arguments ? 1 : 0,
                                                                                 &argument);
    if (!x) fail("no object made for ", name);
    if (signal_inlets > max_inlets) fail("more signal inlets than the host has buffers for, in ", name);
    return {&c, x, signal_inlets};
}

void drive(const char *path, const char *class_name, int minor) {
    version_minor = minor;
    const module m = load(path);
    print("loaded ");
    print(path);
    print(" at ");
    print_hex(reinterpret_cast<std::uint32_t>(m.base));
    print(" size ");
    print_hex(m.span);
    print(minor >= 54 ? " (multichannel host)\n" : "\n");

    char setup[64];
    std::size_t n = 0;
    for (const char *p = class_name; *p && *p != '~' && n < 40; ++p) setup[n++] = *p;
    memcpy(setup + n, "_tilde_setup", 13);
    const int before = class_count;
    reinterpret_cast<void (*)()>(exported(m, setup))();
    // The class's own comes last, after the class of its per-instance record.
    if (class_count == before) fail("setup registered no class: ", class_name);
    _class &c = classes[class_count - 1];
    if (c.signal_inlet_offset < 0) fail("the class has no main signal inlet: ", class_name);

    const wavetrove::fp_mode ieee = wavetrove::read_fp_mode();
    for (int with_arguments = 0; with_arguments < 2; ++with_arguments) {
        const object o = make(c, class_name, with_arguments == 1);
        call_methods(o, 0.25f);
        // Debian's Pd runs DSP with subnormals flushed: the second object in that mode.
        if (with_arguments) wavetrove::write_fp_mode(wavetrove::flush_to_zero_fp_mode(ieee));
        const int channels = minor >= 54 ? 2 : 1;
        schedule(o, 48000.0f, 64, channels, -1);
        run_blocks(o, 64, channels, held_combinations, true);
        run_blocks(o, 64, channels, 3 * frequency_count, false);
        call_methods(o, -3.5f);
        call_methods(o, 1e30f);
        schedule(o, 44100.0f, 100, channels + 1, -1);  // a chunk and a part of one
        run_blocks(o, 100, channels + 1, 4, false);
        schedule(o, 44100.0f, 1, channels, -1);
        run_blocks(o, 1, channels, 8, false);
        schedule(o, 48000.0f, 64, channels, 0);  // the output over the first input
        run_blocks(o, 64, channels, 4, false);
        schedule(o, 0.0f, 64, channels, -1);  // no rate: nothing to run
        run_chain();
        if (minor >= 54) {
            schedule(o, 48000.0f, 64, 2, o.inlets - 1);  // over an input of another width
            run_blocks(o, 64, 2, 2, false);
            out_of_memory = true;
            schedule(o, 48000.0f, 64, 3, -1);
            out_of_memory = false;
            run_chain();
        }
        wavetrove::write_fp_mode(ieee);
        if (c.release) reinterpret_cast<void (*)(void *)>(c.release)(o.x);
    }
}

// The class a module file holds: its name without folder and suffix.
const char *class_of(const char *path, char (&name)[64]) {
    const char *start = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/') start = p + 1;
    std::size_t n = 0;
    while (start[n] && start[n] != '.' && n < sizeof name - 1) name[n] = start[n], ++n;
    name[n] = 0;
    return name;
}

}  // namespace

extern "C" int host_main(long *stack) {
    const long argc = stack[0];
    char **argv = reinterpret_cast<char **>(stack + 1);
    if (argc < 2) fail("usage: arm1176_host MODULE...");
    for (long i = 1; i < argc; ++i) {
        char name[64];
        drive(argv[i], class_of(argv[i], name), 53);
        drive(argv[i], class_of(argv[i], name), 55);
    }
    print("posts ");
    print_hex(static_cast<std::uint32_t>(posts));
    print(", errors ");
    print_hex(static_cast<std::uint32_t>(errors));
    print(", hash ");
    print_hex(hash);
    print("\n");
    return 0;
}

// The process starts here: the stack holds argc, then argv.
__asm__(".text\n"
        ".global _start\n"
        ".type _start, %function\n"
        "_start:\n"
        "  mov r0, sp\n"
        "  bic sp, sp, #7\n"
        "  bl host_main\n"
        "  mov r7, #248\n"
        "  svc #0\n");
