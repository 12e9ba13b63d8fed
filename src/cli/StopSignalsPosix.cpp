/*
 * Points SIGINT, SIGTERM and SIGHUP at one handler that adds one to the interrupt or the
 * termination counter. The constructor saves the previous actions in the same order as kSignals so
 * that the destructor can put them back.
 */
#include <csignal>
#include <iterator>

#include "cli/StopCounts.h"
#include "cli/StopSignals.h"

namespace korrcli {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free counters");

void OnSignal(int signal) {
    StopCounts& counts = CurrentStopCounts();
    (signal == SIGINT ? counts.interrupts : counts.terminations).fetch_add(1);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kSignals)];

}  // namespace

StopSignals::StopSignals(bool secondEnds) {
    ResetStopCounts();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    // SA_RESETHAND brings back the default action after the first delivery, so a second signal of
    // the same kind ends the process the usual way.
    action.sa_flags = secondEnds ? SA_RESETHAND : 0;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
}

}  // namespace korrcli
