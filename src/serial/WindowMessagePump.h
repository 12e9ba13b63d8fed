#pragma once
// The Windows event pump for long delays: a window installs it with SetEventPump(
// PumpWindowMessages), so every protocol pause of 170 ms or more keeps the window live.

#include <cstdint>

namespace korr {

// Waits up to maxMs for a message to this thread's windows, then dispatches every queued one
// (translated, as the window's own loop would). Windows only.
void PumpWindowMessages(uint32_t maxMs);

}  // namespace korr
