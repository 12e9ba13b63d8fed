// Stop requests on Windows: Ctrl-C is the terminal's interrupt; Ctrl-Break, closing the console
// window, logging off and shutting down ask the program to end. The handler runs on a thread
// of its own, so it only counts.
#include <windows.h>

#include <atomic>

#include "cli/StopSignals.h"

namespace korrcli {

namespace {

std::atomic<int> g_interrupts{0};
std::atomic<int> g_terminations{0};
std::atomic<bool> g_secondEnds{false};
int g_takenInterrupts = 0;
int g_takenTerminations = 0;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    std::atomic<int>& counter = event == CTRL_C_EVENT ? g_interrupts : g_terminations;
    const int before = counter.fetch_add(1);
    // FALSE hands the event to the default handler, which ends the process.
    if (g_secondEnds && before > 0) return FALSE;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
        event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process once this returns; give the update its time to stop safely
        // (the system allows a few seconds).
        Sleep(5000);
    }
    return TRUE;
}

}  // namespace

StopSignals::StopSignals(bool secondEnds) {
    g_interrupts = 0;
    g_terminations = 0;
    g_takenInterrupts = 0;
    g_takenTerminations = 0;
    g_secondEnds = secondEnds;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

StopRequests StopSignals::Take() {
    const int interrupts = g_interrupts;
    const int terminations = g_terminations;
    StopRequests r{.interrupts = interrupts - g_takenInterrupts,
                   .terminations = terminations - g_takenTerminations};
    g_takenInterrupts = interrupts;
    g_takenTerminations = terminations;
    return r;
}

bool StopSignals::Any() const {
    return g_interrupts != 0 || g_terminations != 0;
}

}  // namespace korrcli
