// Two builds of one class loaded into one Pd: each object runs the code of the module it
// was created from. Pd loads modules into the global symbol scope, where the second
// copy's references to its own entry points could bind to the first copy's.
#include "real_pd.hpp"
#include "wavetrove_classes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The values print~ posts under its "<name>:" line, up to the next such line.
std::string printed(const std::string &console, const std::string &name) {
    std::istringstream lines(console);
    std::string line, values;
    bool under_name = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == ':' && line.find(' ') == std::string::npos)
            under_name = line == name + ":";
        else if (under_name)
            values += line + " ";
    }
    return values;
}

TEST(SecondCopyInPd, EachObjectRunsItsOwnModulesCode) {
    realpd::scratch where;
    const std::string copy = where.path("copy");
    ASSERT_EQ(std::system(("mkdir '" + copy + "' && cp '" WAVETROVE_CHANGED_COPY "' '" + copy + "/'").c_str()), 0);

    // With nothing connected, the real peakWave~ puts out +1 (power 0, phase 0); the
    // changed copy 0.25.
    realpd::patch p;
    const int real = p.obj("peakWave~");
    const int changed = p.obj("copy/peakWave~");
    const int print_real = p.obj("print~ real");
    const int print_changed = p.obj("print~ changed");
    const int go = p.obj("loadbang");
    const int dsp = p.msg("\\; pd dsp 1");
    const int wait = p.obj("delay 5");
    const int quit_wait = p.obj("delay 20");
    const int quit = p.msg("\\; pd quit");
    p.connect(real, 0, print_real, 0);
    p.connect(changed, 0, print_changed, 0);
    p.connect(go, 0, dsp, 0);
    p.connect(go, 0, wait, 0);
    p.connect(wait, 0, print_real, 0);
    p.connect(wait, 0, print_changed, 0);
    p.connect(go, 0, quit_wait, 0);
    p.connect(quit_wait, 0, quit, 0);
    const auto r = realpd::run(where, p);
    ASSERT_EQ(r.exit_status, 0) << r.console;
    // Both modules loaded: each posts the class's banner.
    const std::string banner = wavetrove_classes::find("peakWave")->banner;
    const std::string first_line = banner.substr(0, banner.find('\n'));
    const auto first = r.console.find(first_line);
    ASSERT_NE(first, std::string::npos) << r.console;
    ASSERT_NE(r.console.find(first_line, first + 1), std::string::npos) << "the copy was not loaded:\n" << r.console;

    const auto only = [](const std::string &values, const std::string &value) {
        std::istringstream words(values);
        std::string word;
        int count = 0;
        while (words >> word) {
            if (word != value) return false;
            ++count;
        }
        return count > 0;
    };
    EXPECT_TRUE(only(printed(r.console, "real"), "1")) << r.console;
    EXPECT_TRUE(only(printed(r.console, "changed"), "0.25")) << r.console;
}

}  // namespace
