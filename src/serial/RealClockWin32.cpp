#include <windows.h>

#include "serial/Clock.h"

namespace korr {

// Windows keeps the zone as a bias in minutes that is added to local time to give UTC, with
// the daylight bias on top while daylight saving is in force.
int32_t RealClock::LocalUtcOffset() {
    TIME_ZONE_INFORMATION zone{};
    const DWORD state = GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (state == TIME_ZONE_ID_DAYLIGHT) {
        bias += zone.DaylightBias;
    } else if (state == TIME_ZONE_ID_STANDARD) {
        bias += zone.StandardBias;
    }
    return static_cast<int32_t>(-bias * 60);
}

}  // namespace korr
