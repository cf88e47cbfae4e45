/*
 * Runs an object in a separate Pd process and brings the console text, exit status and recorded
 * samples back to the caller. The render function writes two patches into one scratch folder: a
 * signal path around the object under test, and a main patch that owns the arrays, loads the
 * inputs and controls the timing. They meet through named receivers and arrays, so names such as
 * start, to_object, out and in0 must agree in both. Samples travel both ways as WAV files in that
 * folder.
 */
#include "real_pd.hpp"

#include "frame/bits.hpp"
#include "wav.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#ifndef WAVETROVE_MODULE_DIR
#error "WAVETROVE_MODULE_DIR names the folder of the built modules"
#endif

namespace realpd {

scratch::scratch() {
    // mkdtemp replaces the Xs in place, so the template has to be a writable array.
    char templ[] = "/tmp/wavetrove-pd-XXXXXX";
    if (!mkdtemp(templ)) throw std::runtime_error("no scratch folder");
    dir_ = templ;
}

scratch::~scratch() {
    // Setting the variable, even to an empty value, keeps the folder for inspection.
    if (std::getenv("WAVETROVE_KEEP_SCRATCH")) return;
    const std::string command = "rm -rf '" + dir_ + "'";
    // Reported rather than thrown, since an exception leaving a destructor would end the program.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
}

std::string pd_command() {
    const char *command = std::getenv("PD");
    // An empty PD counts as unset. The text enters the shell line in run() unquoted, so it may
    // carry arguments.
    return command && *command ? command : "pd";
}

result run(const scratch &where, const patch &main, const std::vector<std::string> &extra_flags) {
    // The temporary stream closes at the end of this statement, so main.pd is complete on disk
    // before Pd starts.
    std::ofstream(where.path("main.pd")) << main.text();
    // Pd starts inside the folder, so relative names such as out.wav land there. If the 120
    // seconds run out, timeout exits with 124, which becomes the exit status.
    std::string command = "cd '" + where.path("") + "' && timeout 120 " + pd_command() +
                          " -batch -nrt -nosound -nogui -noprefs -nostdpath -stderr -path '" WAVETROVE_MODULE_DIR "'";
    for (const auto &flag : extra_flags) command += " " + flag;
    command += " -open main.pd 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start pd");
    result r{};
    std::array<char, 4096> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) r.console += buffer.data();
    const int status = pclose(pipe);
    // -1 stands for a shell that was ended by a signal and has no exit code.
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

float recorded(float sample) {
    // 1.0f is 0x3f800000, with bit 29 set and bit 30 clear, so it passes unchanged. 1e-30f has
    // both clear and infinity has both set, so each becomes 0.
    const std::uint32_t bits = wavetrove::bits_of(sample);
    // The host's test for exponents of extreme size: bits 29 and 30 alike.
    const bool big_or_small = (bits & 0x20000000u) == ((bits >> 1) & 0x20000000u);
    return big_or_small ? 0.0f : sample;
}

void write_wav(const std::string &path, const std::vector<float> &samples, int rate) {
    if (!wav::write(path, samples, static_cast<std::uint32_t>(rate))) throw std::runtime_error("cannot write " + path);
}

std::vector<float> read_wav(const std::string &path) {
    std::vector<std::vector<float>> channels;
    std::string error;
    if (!wav::read(path, channels, error)) throw std::runtime_error(error);
    if (channels.size() != 1) throw std::runtime_error("not one channel in " + path);
    return channels[0];
}

void write_then_quit(patch &p, int start, double ms, const std::vector<std::string> &arrays) {
    std::string script;
    // In a message box each escaped semicolon addresses the next message to a named receiver. They
    // are sent in order, so the files are written before Pd is told to quit.
    for (const auto &name : arrays) script += "\\; write_out write -bytes 4 " + name + ".wav " + name + " ";
    const int wait = p.obj("delay " + std::to_string(ms));
    const int finish = p.msg(script + "\\; pd quit");
    const int writer = p.obj("soundfiler");
    const int write_receiver = p.obj("r write_out");
    p.connect(start, 0, wait, 0);
    p.connect(wait, 0, finish, 0);
    p.connect(write_receiver, 0, writer, 0);
}

std::vector<float> render(const std::string &object, const std::vector<signal_input> &inlets, int length,
                          std::string *console, const std::vector<phase_message> &phase_messages, const std::string &block,
                          int rate) {
    scratch where;
    patch inner;  // the signal path, a patch of its own so that [block~] can reblock it
    if (!block.empty()) inner.obj("block~ " + block);
    const int start = inner.obj("r start");
    const int dut = inner.obj(object);
    for (std::size_t i = 0; i < inlets.size(); ++i) {
        int source;
        if (inlets[i].samples.empty()) {
            source = inner.obj("sig~ " + pdpatch::number(inlets[i].constant));
        } else {
            source = inner.obj("tabplay~ in" + std::to_string(i));
            inner.connect(start, 0, source, 0);
        }
        inner.connect(source, 0, dut, static_cast<int>(i));
    }
    const int recorder = inner.obj("tabwrite~ out");
    inner.connect(start, 0, recorder, 0);
    inner.connect(dut, 0, recorder, 0);
    const int messages = inner.obj("r to_object");
    // Phase messages go to the inlet right after the signal inlets: index 3 for an object with
    // three inputs.
    inner.connect(messages, 0, dut, static_cast<int>(inlets.size()));
    for (const auto &m : phase_messages) {
        if (m.block == 0) continue;
        // The delay counts in units of 64 samples, so block 4 waits 256 samples after start.
        const int wait = inner.obj("delay " + std::to_string(m.block) + " 64 samp");
        inner.connect(start, 0, wait, 0);
        const int message = inner.msg(pdpatch::number(m.cycles));
        inner.connect(wait, 0, message, 0);
        inner.connect(message, 0, dut, static_cast<int>(inlets.size()));
    }

    patch main;
    main.array("out", length);
    for (std::size_t i = 0; i < inlets.size(); ++i) {
        if (inlets[i].samples.empty()) continue;
        write_wav(where.path("in" + std::to_string(i) + ".wav"), inlets[i].samples, rate);
        main.array("in" + std::to_string(i), static_cast<int>(inlets[i].samples.size()));
    }
    const int go = main.obj("loadbang");
    // The order matters: tables are filled and block 0 phases delivered while DSP is off, then DSP
    // starts, and the start bang sets players, recorder and delays going together.
    std::string script = "\\; pd dsp 0";
    for (std::size_t i = 0; i < inlets.size(); ++i)
        if (!inlets[i].samples.empty())
            script += " \\; read_in" + std::to_string(i) + " read -resize in" + std::to_string(i) + ".wav in" +
                      std::to_string(i);
    for (const auto &m : phase_messages)
        if (m.block == 0) script += " \\; to_object " + pdpatch::number(m.cycles);
    script += " \\; pd dsp 1 \\; start bang";
    const int setup = main.msg(script);
    main.connect(go, 0, setup, 0);
    for (std::size_t i = 0; i < inlets.size(); ++i) {
        if (inlets[i].samples.empty()) continue;
        const int reader = main.obj("soundfiler");
        const int receiver = main.obj("r read_in" + std::to_string(i));
        main.connect(receiver, 0, reader, 0);
    }
    // Logical time: wait for the recording and some blocks more, then write it and quit.
    write_then_quit(main, go, 1000.0 * (length + 2 * 8192) / rate, {"out"});

    std::ofstream(where.path("signal_path.pd")) << inner.text();
    // Opened first, so that it exists when the main patch's loadbang starts the run.
    const result r = run(where, main, {"-r " + std::to_string(rate), "-open signal_path.pd"});
    // Copied before the status check, so the caller has the console text even when this throws.
    if (console) *console = r.console;
    if (r.exit_status != 0) throw std::runtime_error("pd exited with " + std::to_string(r.exit_status) + ":\n" + r.console);
    return read_wav(where.path("out.wav"));
}

}  // namespace realpd
