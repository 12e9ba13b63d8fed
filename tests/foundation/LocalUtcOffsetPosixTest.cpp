// The zone's offset as the C library reads it from TZ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "serial/Clock.h"

using namespace korr;

namespace {

TEST(RealClock, LocalUtcOffsetMatchesTheZone) {
    const char* old = getenv("TZ");
    // The value is copied because the pointer getenv returned may not survive the setenv calls
    // below.
    std::string saved = old != nullptr ? old : "";
    struct Case {
        const char* tz;
        int32_t offset;
    } cases[] = {{"UTC0", 0}, {"XST-5:30", 19800}, {"YST+3", -10800}};
    RealClock clock;
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(clock.LocalUtcOffset(), c.offset) << c.tz;
    }
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
