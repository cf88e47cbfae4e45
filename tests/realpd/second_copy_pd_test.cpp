// Two builds of one class loaded into one Pd by two names: the class is set up once, by
// the module loaded first, and the second name makes objects of that class. The second
// build is changed, so that its objects would show if it registered a class of its own.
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

TEST(SecondCopyInPd, ObjectsOfTheSecondNameAreOfTheClassLoadedFirst) {
    realpd::scratch where;
    const std::string copy = where.path("copy");
    ASSERT_EQ(std::system(("mkdir '" + copy + "' && cp '" WAVETROVE_CHANGED_COPY "' '" + copy + "/'").c_str()), 0);

    // With nothing connected, the real peakWave~ puts out +1 (power 0, phase 0); the
    // changed copy's objects would put out 0.25.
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
    // The banner of the one setup; no error from the second name.
    const std::string banner = wavetrove_classes::find("peakWave")->banner;
    const std::string first_line = banner.substr(0, banner.find('\n'));
    const auto first = r.console.find(first_line);
    ASSERT_NE(first, std::string::npos) << r.console;
    EXPECT_EQ(r.console.find(first_line, first + 1), std::string::npos) << "set up twice:\n" << r.console;
    EXPECT_EQ(r.console.find("couldn't create"), std::string::npos) << r.console;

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
    EXPECT_TRUE(only(printed(r.console, "changed"), "1")) << r.console;
}

}  // namespace
