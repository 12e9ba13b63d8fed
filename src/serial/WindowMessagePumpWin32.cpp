// Its own file, so that only a program with windows links user32 for it.
#include <windows.h>

#include "serial/WindowMessagePump.h"

namespace korr {

void PumpWindowMessages(uint32_t maxMs) {
    // Wakes for anything queued for this thread's windows, or when the time is up.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, maxMs, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The window's own loop must see the quit; leave it for it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace korr
