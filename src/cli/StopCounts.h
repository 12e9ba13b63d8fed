#pragma once
// The counters the platform's stop handlers add to. Lock-free atomics, so that a POSIX signal
// handler and Windows' console handler thread may both touch them.

#include <atomic>

namespace korrcli {

struct StopCounts {
    std::atomic<int> interrupts{0};
    std::atomic<int> terminations{0};
};

StopCounts& CurrentStopCounts();
// Zero again, for a new guard.
void ResetStopCounts();

}  // namespace korrcli
