// What every class does in the real Pd host, whatever its wave: it recovers from a burst
// of NaN at its frequency inlet, as an [expr~] can put out, and says once that creation
// arguments are ignored.
#include "real_pd.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(FrameInPd, EveryClassRecoversFromANanBurst) {
    constexpr int length = 2048, burst_start = 128, burst_end = 194;
    std::vector<float> frequency(length, 440.0f);
    for (int i = burst_start; i < burst_end; ++i) frequency[i] = std::numeric_limits<float>::quiet_NaN();
    for (const auto &c : wavetrove_classes::all) {
        SCOPED_TRACE(c.name);
        // Every shape control halfway, so that each class puts out a wave that is rarely 0.
        std::vector<realpd::signal_input> inlets{{frequency}};
        for (std::size_t i = 1; i < c.signal_inlets; ++i) inlets.push_back({{}, 0.5f});
        const auto out = realpd::render(c.name, inlets, length);
        // tabwrite~ records NaN as 0: after the burst and a cycle (100 samples), the wave.
        int zero = 0;
        for (int i = burst_end + 100; i < length; ++i) zero += out[i] == 0.0f;
        EXPECT_LT(zero, (length - burst_end - 100) / 10);
    }
}

// What Pd says when a patch of these object boxes is opened, before it quits.
realpd::result made(const std::vector<std::string> &boxes) {
    realpd::patch p;
    for (const auto &box : boxes) p.obj(box);
    const int start = p.obj("loadbang");
    const int quit = p.msg("\\; pd quit");
    p.connect(start, 0, quit, 0);
    realpd::scratch where;
    return realpd::run(where, p);
}

// The console lines that tell a user of this class that its arguments are ignored and
// what to connect instead.
int argument_hints(const std::string &console, const std::string &class_name) {
    std::istringstream lines(console);
    std::string line;
    int hints = 0;
    while (std::getline(lines, line))
        hints += line.rfind(class_name + ": ", 0) == 0 && line.find("ignored") != std::string::npos &&
                 line.find("[sig~ ") != std::string::npos;
    return hints;
}

TEST(FrameInPd, ArgumentsAreIgnoredWithOneHintPerClass) {
    // The objects of each class in the order they are created, as their arguments.
    const struct {
        const char *what;
        std::vector<std::string> arguments;
        int hints;
    } cases[] = {
        {"no arguments", {"", ""}, 0},
        {"a frequency, then more arguments", {"440", "100 0.5 1 1"}, 1},
        {"after an object without", {"", "fast", ""}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> boxes;
        for (const auto &k : wavetrove_classes::all)
            for (const auto &arguments : c.arguments)
                boxes.push_back(arguments.empty() ? k.name : std::string(k.name) + " " + arguments);
        const auto r = made(boxes);
        ASSERT_EQ(r.exit_status, 0) << r.console;
        EXPECT_EQ(r.console.find("couldn't create"), std::string::npos) << r.console;
        for (const auto &k : wavetrove_classes::all)
            EXPECT_EQ(argument_hints(r.console, k.name), c.hints) << k.name << "\n" << r.console;
    }
}

// Each class's hint, and what following it gives: every setting it names sent as a float,
// the rest left at 0, must make the object sound, a wave swinging across most of -1..1
// (morphWave~'s powers start at 0, which alone holds a constant +1).
TEST(FrameInPd, EachHintFollowedMakesTheObjectSound) {
    const std::string start = ": creation arguments ignored; send each inlet a float or connect a signal instead, e.g. a "
                              "float 440 or [sig~ 440] into the left inlet ";
    const struct {
        const char *name;
        const char *hint;
        std::vector<std::vector<float>> followed;  // inlet values, frequency first
    } cases[] = {
        {"peakWave~", "for a 440 Hz square wave (then 0.5 into the power, the 3rd inlet, for an inverted sine)",
         {{440}, {440, 0, 0.5f}}},
        {"morphWave~",
         "and 1 into both powers (the 5th and 6th inlets) for a 440 Hz falling saw; with 1 into xfade (3rd) and 0.5 "
         "into breakpoint (4th) too, a triangle",
         {{440, 0, 0, 0, 1, 1}, {440, 0, 1, 0.5f, 1, 1}}},
        {"strayWave~",
         "for 440 new levels a second (then 1 into xfade and power, the 2nd and 3rd inlets, for straight lines "
         "between them)",
         {{440}, {440, 1, 1}}},
    };
    std::vector<std::string> boxes;
    for (const auto &c : cases) boxes.push_back(std::string(c.name) + " 440");
    const auto r = made(boxes);
    ASSERT_EQ(r.exit_status, 0) << r.console;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(r.console.find(c.name + start + c.hint + "\n"), std::string::npos) << r.console;
        const auto *k = wavetrove_classes::find(c.name);
        ASSERT_NE(k, nullptr);
        for (const auto &values : c.followed) {
            std::vector<realpd::signal_input> inlets;
            for (std::size_t i = 0; i < k->signal_inlets; ++i) inlets.push_back({{}, i < values.size() ? values[i] : 0.0f});
            const auto out = realpd::render(c.name, inlets, 4096);
            const auto [lo, hi] = std::minmax_element(out.begin() + 256, out.end());
            EXPECT_LT(*lo, -0.5f) << values.size();
            EXPECT_GT(*hi, 0.5f) << values.size();
        }
    }
}

}  // namespace
