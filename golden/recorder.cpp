// golden_tap~ <channels> <frames>: records its signal inlets, sample for sample and bit
// for bit, from the block after "start" until <frames> frames are in, and writes them as a
// 32-bit float WAV on "write <file>". Pd's own tabwrite~ and tabsend~ zero NaNs, infinities
// and every value beyond 2^±64, and soundfiler's write scales (which flushes subnormals),
// so none of them can carry a bit-exact comparison.
//
// It also notes the floating-point control register as the DSP code sees it, and posts it
// with the write: that is where the host's flush-to-zero setting shows.
//
// Its memory comes from the host and it calls nothing of the C++ library, so that it loads
// in hosts whose C++ library is older than the one it was built with.
#include <m_pd.h>

#include "frame/fp_mode.hpp"
#include "wav.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

t_class *tap_class;

struct tap {
    t_object obj;
    t_float x_f;
    t_canvas *canvas;
    int channels;
    std::size_t frames;
    std::size_t recorded;
    bool recording;
    bool saw_dsp;
    unsigned fp_control;
    t_sample **data;  // a buffer of `frames` samples per channel
};

const char *flush_mode(unsigned control) {
#if defined(__x86_64__)
    const bool ftz = control & 0x8000, daz = control & 0x0040;
    return ftz && daz ? "x86 MXCSR: FTZ and DAZ on" : ftz ? "x86 MXCSR: FTZ on, DAZ off"
                                                     : daz ? "x86 MXCSR: FTZ off, DAZ on" : "x86 MXCSR: FTZ and DAZ off";
#elif defined(__arm__)
    return control & (1u << 24) ? "ARM FPSCR: FZ on" : "ARM FPSCR: FZ off";
#elif defined(__aarch64__)
    return control & (1u << 24) ? "AArch64 FPCR: FZ on" : "AArch64 FPCR: FZ off";
#else
    return "unknown processor";
#endif
}

t_int *tap_perform(t_int *w) {
    tap *x = reinterpret_cast<tap *>(w[1]);
    const int n = static_cast<int>(w[2 + x->channels]);
    x->fp_control = static_cast<unsigned>(wavetrove::read_fp_mode());
    x->saw_dsp = true;
    if (x->recording) {
        std::size_t take = x->frames - x->recorded;
        if (take > static_cast<std::size_t>(n)) take = static_cast<std::size_t>(n);
        for (int c = 0; c < x->channels; ++c)
            std::memcpy(x->data[c] + x->recorded,
                        reinterpret_cast<const t_sample *>(w[2 + c]), take * sizeof(t_sample));
        x->recorded += take;
        if (x->recorded == x->frames) x->recording = false;
    }
    return w + x->channels + 3;
}

void tap_dsp(tap *x, t_signal **sp) {
    const int count = x->channels + 2;
    auto *args = static_cast<t_int *>(getbytes(static_cast<std::size_t>(count) * sizeof(t_int)));
    args[0] = reinterpret_cast<t_int>(x);
    for (int c = 0; c < x->channels; ++c) args[1 + c] = reinterpret_cast<t_int>(sp[c]->s_vec);
    args[1 + x->channels] = static_cast<t_int>(sp[0]->s_n);
    dsp_addv(tap_perform, count, args);
    freebytes(args, static_cast<std::size_t>(count) * sizeof(t_int));
}

void tap_start(tap *x) {
    x->recorded = 0;
    x->recording = true;
}

void tap_write(tap *x, t_symbol *file) {
    char path[MAXPDSTRING];
    canvas_makefilename(x->canvas, file->s_name, path, MAXPDSTRING);
    if (!wav::write(path, x->data, static_cast<std::uint32_t>(x->channels), x->recorded,
                    static_cast<std::uint32_t>(sys_getsr()))) {
        pd_error(x, "golden_tap~: cannot write %s", path);
        return;
    }
    post("golden_tap~: %s: %lu of %lu frames; DSP floating-point control 0x%08x (%s)", file->s_name,
         static_cast<unsigned long>(x->recorded), static_cast<unsigned long>(x->frames), x->fp_control,
         x->saw_dsp ? flush_mode(x->fp_control) : "DSP never ran");
}

void *tap_new(t_floatarg channels, t_floatarg frames) {
    tap *x = reinterpret_cast<tap *>(pd_new(tap_class));
    x->canvas = canvas_getcurrent();
    x->channels = channels < 1 ? 1 : static_cast<int>(channels);
    x->frames = frames < 1 ? 1 : static_cast<std::size_t>(frames);
    x->recorded = 0;
    x->recording = false;
    x->saw_dsp = false;
    x->fp_control = 0;
    x->data = static_cast<t_sample **>(getbytes(static_cast<std::size_t>(x->channels) * sizeof(t_sample *)));
    for (int c = 0; c < x->channels; ++c) x->data[c] = static_cast<t_sample *>(getbytes(x->frames * sizeof(t_sample)));
    for (int c = 1; c < x->channels; ++c) inlet_new(&x->obj, &x->obj.ob_pd, gensym("signal"), gensym("signal"));
    return x;
}

void tap_free(tap *x) {
    for (int c = 0; c < x->channels; ++c) freebytes(x->data[c], x->frames * sizeof(t_sample));
    freebytes(x->data, static_cast<std::size_t>(x->channels) * sizeof(t_sample *));
}

}  // namespace

#ifdef _WIN32
extern "C" __declspec(dllexport) void golden_tap_tilde_setup(void) {
#else
extern "C" __attribute__((visibility("default"))) void golden_tap_tilde_setup(void) {
#endif
    tap_class = class_new(gensym("golden_tap~"), reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(tap_new)),
                          reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(tap_free)), sizeof(tap), 0, A_DEFFLOAT, A_DEFFLOAT, A_NULL);
    class_domainsignalin(tap_class, static_cast<int>(offsetof(tap, x_f)));
    class_addmethod(tap_class, reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(tap_dsp)), gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(tap_class, reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(tap_start)), gensym("start"), A_NULL);
    class_addmethod(tap_class, reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(tap_write)), gensym("write"), A_SYMBOL, A_NULL);
}
