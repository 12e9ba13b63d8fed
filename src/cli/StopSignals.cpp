/*
 * Holds the stop counters for the whole process. The handlers only add to them. Take hands back
 * what arrived since its last call by remembering how far it had read, and ResetStopCounts zeroes
 * both the counts and those marks.
 */
#include "cli/StopSignals.h"

#include "cli/StopCounts.h"

namespace korrcli {

namespace {

StopCounts g_counts;
int g_takenInterrupts = 0;
int g_takenTerminations = 0;

}  // namespace

StopCounts& CurrentStopCounts() {
    return g_counts;
}

void ResetStopCounts() {
    g_counts.interrupts = 0;
    g_counts.terminations = 0;
    g_takenInterrupts = 0;
    g_takenTerminations = 0;
}

StopRequests StopSignals::Take() {
    // Each counter is loaded once, so a request that arrives during Take is counted at the next
    // call instead of being lost.
    const int interrupts = g_counts.interrupts;
    const int terminations = g_counts.terminations;
    StopRequests r{.interrupts = interrupts - g_takenInterrupts,
                   .terminations = terminations - g_takenTerminations};
    g_takenInterrupts = interrupts;
    g_takenTerminations = terminations;
    return r;
}

bool StopSignals::Any() const {
    return g_counts.interrupts != 0 || g_counts.terminations != 0;
}

}  // namespace korrcli
