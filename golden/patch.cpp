/*
 * Builds the text of a Pd patch that runs unattended from loading to quitting. A loadbang goes
 * through a trigger, which fires its outlets from right to left: the files are read into arrays,
 * DSP is switched on, then players, recorders and timers start together. The players of a class
 * feed both its object and its recorder, and a final delay has the recordings written before Pd
 * quits.
 */
#include "patch.hpp"

#include "pd_patch.hpp"
#include "probe.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace golden {

using pdpatch::patch;

std::string golden_patch(const std::vector<class_set> &sets) {
    patch p(900, 700, 10);
    const int load = p.obj("loadbang");
    const int order = p.obj("t b b b");
    p.connect(load, 0, order, 0);
    const int dsp = p.msg("\\; pd dsp 1");
    p.connect(order, 1, dsp, 0);
    std::size_t longest = probe_frames;
    for (std::size_t c = 0; c < sets.size(); ++c) longest = std::max(longest, sets[c].frames());
    // The delay counts units of 64 samples, so block must be 64 too. For 2048 frames it is 2048 /
    // 64 + 2 = 34 units, two blocks more than the longest signal needs.
    const int finish = p.obj("delay " + std::to_string(longest / block + 2) + " 64 samp");
    p.connect(order, 0, finish, 0);
    const int last = p.obj("t b b");
    p.connect(finish, 0, last, 0);
    const int quit = p.msg("\\; pd quit");
    p.connect(last, 0, quit, 0);

    auto player = [&](const std::string &array, std::size_t frames) {
        p.obj("array define " + array + " " + std::to_string(frames));
        const int play = p.obj("tabplay~ " + array);
        p.connect(order, 0, play, 0);
        return play;
    };
    // Start comes from the same trigger outlet as the players' bangs, so recording and playback
    // begin on the same block. Write hangs on the right outlet of the last trigger, which fires
    // before the left one quits Pd.
    auto tap = [&](std::size_t channels, std::size_t frames, const std::string &file) {
        const int t = p.obj("golden_tap~ " + std::to_string(channels) + " " + std::to_string(frames));
        const int start = p.msg("start");
        p.connect(order, 0, start, 0);
        p.connect(start, 0, t, 0);
        const int write = p.msg("write " + file);
        p.connect(last, 1, write, 0);
        p.connect(write, 0, t, 0);
        return t;
    };

    for (std::size_t c = 0; c < sets.size(); ++c) {
        const class_set &s = sets[c];
        // The file name must follow "-resize " directly, because make() inserts "../" there.
        // soundfiler fills the arrays in the order listed, one channel each, so they must follow
        // the inlet order.
        std::string read = "read -resize " + s.name + ".in.wav";
        std::vector<int> players;
        for (std::size_t i = 0; i < s.inlets.size(); ++i) {
            const std::string array = "golden-" + std::to_string(c) + "-" + std::to_string(i);
            read += " " + array;
            players.push_back(player(array, s.frames()));
        }
        const int reader = p.msg(read);
        p.connect(order, 2, reader, 0);
        const int files = p.obj("soundfiler");
        p.connect(reader, 0, files, 0);
        const int object = p.obj(s.name);
        // Channel 0 is the object's output and channel i + 1 its input i, the layout that
        // recording() checks.
        const int t = tap(1 + s.inlets.size(), s.frames(), s.name + ".wav");
        p.connect(object, 0, t, 0);
        for (std::size_t i = 0; i < players.size(); ++i) {
            p.connect(players[i], 0, object, static_cast<int>(i));
            p.connect(players[i], 0, t, static_cast<int>(i + 1));
        }
        for (const auto &m : s.phases) {
            // The block counts from the start of the set, so a message for block 32 arrives 32 *
            // 64 = 2048 samples in.
            const int wait = p.obj("delay " + std::to_string(m.block) + " 64 samp");
            p.connect(order, 0, wait, 0);
            const int value = p.msg(pdpatch::number(m.cycles));
            p.connect(wait, 0, value, 0);
            p.connect(value, 0, object, static_cast<int>(s.inlets.size()));
        }
    }

    const int probe_play = player("golden-probe", probe_frames);
    const int probe_read = p.msg("read -resize probe.in.wav golden-probe");
    p.connect(order, 2, probe_read, 0);
    const int probe_files = p.obj("soundfiler");
    p.connect(probe_read, 0, probe_files, 0);
    const int times_one = p.obj("*~ 1");
    p.connect(probe_play, 0, times_one, 0);
    // 1e-30 * 1e-10 is 1e-40, below the smallest normal float of about 1.18e-38, so a host that
    // flushes results records 0 here.
    const int tiny = p.obj("sig~ 1e-30");
    const int tiny_product = p.obj("*~ 1e-10");
    p.connect(tiny, 0, tiny_product, 0);
    const int probe = tap(3, probe_frames, "probe.wav");
    p.connect(probe_play, 0, probe, 0);
    p.connect(times_one, 0, probe, 1);
    p.connect(tiny_product, 0, probe, 2);
    return p.text();
}

}  // namespace golden
