// Runs patches in the real Pd host, headless and off-line, and reads what they wrote.
#pragma once

#include "pd_patch.hpp"

#include <string>
#include <vector>

namespace realpd {

// A patch written object by object; objects are numbered in the order they are added.
using patch = pdpatch::patch;

struct result {
    int exit_status;
    std::string console;
};

// A folder of its own for one test, removed with it.
class scratch {
public:
    scratch();
    ~scratch();
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    std::string path(const std::string &file) const { return dir_ + "/" + file; }

private:
    std::string dir_;
};

// The command that starts Pd: PD (a shell word list) or else pd.
std::string pd_command();

// Runs main.pd in the folder with the built modules on the path, under a timeout.
result run(const scratch &where, const patch &main, const std::vector<std::string> &extra_flags = {});

// Ends a hand-made patch: `ms` of logical time after the `start` object's first outlet,
// each named array is written to <name>.wav as 32-bit floats and Pd quits.
void write_then_quit(patch &p, int start, double ms, const std::vector<std::string> &arrays);

// What tabwrite~ makes of a sample.
float recorded(float sample);

// One channel of 32-bit floats; both throw on failure.
void write_wav(const std::string &path, const std::vector<float> &samples, int rate = 44100);
std::vector<float> read_wav(const std::string &path);

// The standard run: reads each input file into an array, starts DSP and plays the
// inputs into the inlets of `object`, records its outlet for `length` samples, writes
// out.wav and quits. Inlets without an input file get sig~ of the given constant.
// The recording goes through tabwrite~, which writes 0 for every sample of magnitude
// below 2^-63 or from 2^65 on, infinities and NaN included (see recorded()).
// A phase message (in cycles) sent to the object's phase inlet when the given block of
// 64 samples starts; block 0 is before DSP starts.
struct phase_message {
    float cycles;
    int block = 0;
};

struct signal_input {
    std::vector<float> samples;  // played from a table when not empty
    float constant = 0.0f;
};
std::vector<float> render(const std::string &object, const std::vector<signal_input> &inlets, int length,
                          std::string *console = nullptr, const std::vector<phase_message> &phase_messages = {},
                          const std::string &block = "", int rate = 44100);

}  // namespace realpd
