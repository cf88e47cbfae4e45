// cos and pow as the library-calls routines compiled into the argument capture see
// them: this executable defines them, so their calls bind here; each call is recorded
// while the recorder is open and then handed to the C library's function.
#include <dlfcn.h>

#include <vector>

namespace recorder {
bool open = false;
std::vector<double> angles;
std::vector<double> pow_args;
}  // namespace recorder

namespace {
template <class F>
F next_definition(const char *name) {
    void *f = dlsym(RTLD_NEXT, name);
    if (!f) __builtin_trap();
    return reinterpret_cast<F>(f);
}
}  // namespace

extern "C" double cos(double x) noexcept {
    static const auto real = next_definition<double (*)(double)>("cos");
    if (recorder::open) recorder::angles.push_back(x);
    return real(x);
}

extern "C" double pow(double x, double y) noexcept {
    static const auto real = next_definition<double (*)(double, double)>("pow");
    if (recorder::open) {
        recorder::pow_args.push_back(x);
        recorder::pow_args.push_back(y);
    }
    return real(x, y);
}
