#include <ctime>

#include "serial/Clock.h"

namespace korr {

// Local time read back as if it were UTC: the difference is the zone's offset, with an hour
// added while daylight saving is in force.
int32_t RealClock::LocalUtcOffset() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    int32_t dst = local.tm_isdst > 0 ? 3600 : 0;
    std::tm utc{};
    gmtime_r(&t, &utc);
    utc.tm_isdst = 0;
    std::time_t u = mktime(&utc);
    return static_cast<int32_t>(t + dst - u);
}

}  // namespace korr
