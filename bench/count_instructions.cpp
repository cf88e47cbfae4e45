// A qemu-user plugin that counts the guest instructions executed, all threads together,
// and writes the total to the file named by its argument out=FILE when the program ends.
// Built against qemu-plugin.h of the qemu source package of the installed qemu-user.
#include <cinttypes>
#include <cstdio>
#include <cstring>

extern "C" {
#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;
}

namespace {

std::uint64_t executed = 0;  // added to inline by the translated code: no call per block
const char *out_file = nullptr;

void on_translation(qemu_plugin_id_t, struct qemu_plugin_tb *tb) {
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed,
                                             qemu_plugin_tb_n_insns(tb));
}

void on_exit(qemu_plugin_id_t, void *) {
    if (std::FILE *f = std::fopen(out_file, "w")) {
        std::fprintf(f, "%" PRIu64 "\n", executed);
        std::fclose(f);
    }
}

}  // namespace

extern "C" QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *,
                                                      int argc, char **argv) {
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "out=", 4) == 0) out_file = argv[i] + 4;
    if (!out_file) {
        std::fputs("count_instructions: name the output file, out=FILE\n", stderr);
        return 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
    qemu_plugin_register_atexit_cb(id, on_exit, nullptr);
    return 0;
}
