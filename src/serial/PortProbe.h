#pragma once
// Whether a port is there and free, without using it: the port list's busy marks and the
// command line's check before it speaks to a device.

#include <cstdint>

namespace korr {

// Opens the port the way the updater would and closes it again, changing nothing on the line.
// 0 free, or the negated system code (see SystemErrors.h for what it means); a name that is no
// serial device at all is a NotSerial code.
int32_t ProbeSystemPort(const char* name);

}  // namespace korr
