/*
 * Provides helpers shared by the port sources: a natural-order comparison for sorting port names,
 * and a cleaner for text that the system or a device supplies.
 */
#include "serial/PortSource.h"

#include <cctype>
#include <cstring>

namespace korr {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Example: for "ttyS02" against "ttyS10", the zero is skipped, so a run of 1 digit meets a run of
// 2, and the result is -1. "ttyS01" and "ttyS1" compare equal.
int ComparePortNames(const char* a, const char* b) {
    while (*a != '\0' && *b != '\0') {
        if (IsDigit(*a) && IsDigit(*b)) {
            while (*a == '0') ++a;  // leading zeros do not change the value
            while (*b == '0') ++b;
            const char* endA = a;
            const char* endB = b;
            while (IsDigit(*endA)) ++endA;
            while (IsDigit(*endB)) ++endB;
            // More significant digits is the larger value; equal lengths compare digit by digit.
            if (endA - a != endB - b) return endA - a < endB - b ? -1 : 1;
            for (; a < endA; ++a, ++b) {
                if (*a != *b) return *a < *b ? -1 : 1;
            }
            continue;
        }
        auto ca = static_cast<unsigned char>(*a);
        auto cb = static_cast<unsigned char>(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++a;
        ++b;
    }
    // When one name is a prefix of the other, the shorter one sorts first.
    if (*a == *b) return 0;
    return *a == '\0' ? -1 : 1;
}

std::string CleanDeviceText(std::string text) {
    for (char& c : text) {
        auto u = static_cast<unsigned char>(c);
        // Control characters become blanks before the trim, so a trailing CR or LF is removed
        // along with trailing spaces.
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace korr
