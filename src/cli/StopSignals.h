#pragma once
// The requests to stop that reach a running command from outside: an interrupt from the
// terminal (Ctrl-C) and a request to end (SIGTERM, SIGHUP: a script's time-out, a closed
// terminal; on Windows Ctrl-Break and closing the console). Only counted here; what a stop means
// is the command's business. StopSignalsPosix.cpp and StopSignalsWin32.cpp install the handlers.

namespace korrcli {

struct StopRequests {
    int interrupts = 0;    // from the terminal
    int terminations = 0;  // asked to end
};

class StopSignals {
  public:
    // With `secondEnds`, a second request of the same kind ends the program the usual way.
    explicit StopSignals(bool secondEnds = false);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The requests that arrived since the last call.
    StopRequests Take();
    // Whether any request arrived since the guard was made.
    bool Any() const;
};

}  // namespace korrcli
