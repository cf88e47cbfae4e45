// Plays the golden patch in libpd, every run in a Pd instance of its own on a thread of
// its own, all at once, as a host of several instances runs them (one per plugin copy):
//   libpd_instances TICKS MODULES TAP FOLDER:RATE...
// Each run adds the two folders to its instance's search path and opens FOLDER/golden.pd
// at RATE, one run after another; then all play TICKS blocks of 64 samples at once (the
// patch writes its outputs into FOLDER), and then, all at once, make the objects of
// FOLDER/made.txt (one box's text a line) and free them. The instance's console goes to FOLDER/libpd.log. libpd built for one
// instance (without PDINSTANCE) takes one run.
#include <z_libpd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct run {
    std::string folder;
    int rate;
    std::string console;
    t_pdinstance *instance = nullptr;
    bool opened = false;
    double seconds = 0.0;
};

// The console of the run this thread plays: the host prints on the thread that posts.
thread_local std::string *console = nullptr;

// Each instance is set up and opens its patch with the others waiting, then all play at
// once. libpd_init_audio also sets Pd's audio settings of the whole process; and with
// instances playing while another opened the golden patch, Pd 0.53.1 crashed here in about
// half the runs on a loaded machine (a float sent to an [array define] at the patch's
// loadbang, in Pd's own code), and never once the patches were opened first.
std::mutex setting_up;

// Every run waits here for the others: so that none plays before all have opened their
// patch, all make their objects at once, and none frees its instance (under Pd's global
// lock, which would order them) before all have.
class meeting {
public:
    explicit meeting(std::size_t runs) : runs_(runs) {}
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::size_t round = round_;
        if (++arrived_ == runs_) {
            arrived_ = 0;
            ++round_;
            all_arrived_.notify_all();
        } else {
            all_arrived_.wait(lock, [&] { return round_ != round; });
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable all_arrived_;
    std::size_t runs_, arrived_ = 0, round_ = 0;
};

void print(const char *text) {
    if (console)
        *console += text;
    else
        std::fputs(text, stdout);
}

// Makes the object of a box's text in the current instance, as the box would, and frees
// it: under the instance's own lock only, so that the instances make theirs at once. Not
// through a canvas: Pd's stack of the canvas being filled is one for the process
// (m_pd.c's gstack), so a canvas takes objects in one instance at a time.
void make_and_free(const std::string &box) {
    std::istringstream words(box);
    std::string name;
    words >> name;
    std::vector<t_atom> arguments;
    for (std::string word; words >> word;) {
        t_atom a;
        char *end = nullptr;
        const float value = std::strtof(word.c_str(), &end);
        if (*end == '\0')
            SETFLOAT(&a, value);
        else
            SETSYMBOL(&a, gensym(word.c_str()));
        arguments.push_back(a);
    }
    sys_lock();
    pd_typedmess(&pd_objectmaker, gensym(name.c_str()), static_cast<int>(arguments.size()), arguments.data());
    if (t_pd *made = pd_newest()) pd_free(made);
    sys_unlock();
}

void play(run &r, int ticks, const std::string &modules, const std::string &tap, meeting &others) {
    const auto started = std::chrono::steady_clock::now();
    console = &r.console;
#ifdef PDINSTANCE
    libpd_set_instance(r.instance);
#endif
    void *golden;
    {
        const std::lock_guard<std::mutex> one_at_a_time(setting_up);
        libpd_add_to_search_path(modules.c_str());
        libpd_add_to_search_path(tap.c_str());
        libpd_init_audio(1, 1, r.rate);
        golden = libpd_openfile("golden.pd", r.folder.c_str());
    }
    r.opened = golden != nullptr;
    others.wait();
    std::vector<float> in(64), out(64);
    for (int tick = 0; tick < ticks; ++tick) libpd_process_float(1, in.data(), out.data());
    others.wait();
    std::ifstream boxes(r.folder + "/made.txt");
    for (std::string box; std::getline(boxes, box);) make_and_free(box);
    others.wait();
    if (golden) libpd_closefile(golden);
#ifdef PDINSTANCE
    libpd_free_instance(r.instance);
#endif
    console = nullptr;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s TICKS MODULES TAP FOLDER:RATE...\n", argv[0]);
        return 2;
    }
    const int ticks = std::atoi(argv[1]);
    const std::string modules = argv[2], tap = argv[3];
    std::vector<run> runs;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto colon = arg.rfind(':');
        runs.push_back({arg.substr(0, colon), std::atoi(arg.c_str() + colon + 1), {}});
    }
#ifndef PDINSTANCE
    if (runs.size() != 1) {
        std::fprintf(stderr, "%s: libpd for one instance plays one run\n", argv[0]);
        return 2;
    }
#endif
    // Before libpd_init: every instance made after takes the hook.
    libpd_set_printhook(print);
    libpd_init();

#ifdef PDINSTANCE
    // One after another, as libpd's own example makes them: Pd starts a new instance's
    // records before it takes its locks.
    for (auto &r : runs) r.instance = libpd_new_instance();
#endif
    meeting others(runs.size());
    std::vector<std::thread> threads;
    for (auto &r : runs) threads.emplace_back(play, std::ref(r), ticks, modules, tap, std::ref(others));
    for (auto &t : threads) t.join();

    int status = 0;
    for (const auto &r : runs) {
        std::ofstream(r.folder + "/libpd.log") << r.console;
        std::printf("%s: %d Hz, %d blocks in %.1f s%s\n", r.folder.c_str(), r.rate, ticks, r.seconds,
                    r.opened ? "" : ": golden.pd did not open");
        if (!r.opened) status = 1;
    }
    return status;
}
