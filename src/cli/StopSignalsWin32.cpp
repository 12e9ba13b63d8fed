// Stop requests on Windows: Ctrl-C is the terminal's interrupt; Ctrl-Break, closing the console
// window, logging off and shutting down ask the program to end. The handler runs on a thread
// of its own, so it only counts.
#include <windows.h>

#include <atomic>

#include "cli/StopCounts.h"
#include "cli/StopSignals.h"

namespace korrcli {

namespace {

std::atomic<bool> g_secondEnds{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    StopCounts& counts = CurrentStopCounts();
    std::atomic<int>& counter = event == CTRL_C_EVENT ? counts.interrupts : counts.terminations;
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
    ResetStopCounts();
    g_secondEnds = secondEnds;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

}  // namespace korrcli
