// Makes the test host one of multichannel signals, as Pd 0.54 and later: linked into a
// test executable of its own, it reports version 0.55.2 and defines signal_setmultiout,
// which the modules find through their weak reference.
#include "multichannel_host.hpp"

#include <deque>

namespace testhost::multichannel {

std::vector<int> requested;
t_signal *takes_over = nullptr;

namespace {
std::deque<std::vector<t_sample>> buffers;
std::deque<wavetrove::multichannel_signal> outputs;
const bool reports_multichannel = (reported_version = {0, 55, 2}, true);
}  // namespace

}  // namespace testhost::multichannel

extern "C" void signal_setmultiout(t_signal **sig, int nchans) {
    using namespace testhost::multichannel;
    requested.push_back(nchans);
    if (takes_over) {
        *sig = takes_over;
        reinterpret_cast<wavetrove::multichannel_signal *>(takes_over)->s_nchans = nchans;
        return;
    }
    const auto *placeholder = reinterpret_cast<const wavetrove::multichannel_signal *>(*sig);
    buffers.emplace_back(static_cast<std::size_t>(placeholder->s_length * nchans));
    outputs.push_back({placeholder->s_length, buffers.back().data(), placeholder->s_sr, nchans});
    *sig = reinterpret_cast<t_signal *>(&outputs.back());
}
