#pragma once
// What a failed system call on a port means to a person, whatever number the platform gave it.
// The serial backends return negated system codes (errno on Linux, Win32 errors on Windows);
// the update, the command line and the port list ask this table what a code means instead of
// comparing numbers, which differ from one platform to the other.

#include <cstdint>
#include <string>

namespace korr {

enum class PortErrorKind {
    Other,       // anything else: told with the system's own words
    InUse,       // another program holds the port
    Unplugged,   // no such device now: a USB adapter pulled, a port that went away
    NoDevice,    // the name exists but no serial port answers behind it
    NotSerial,   // the name is something else: a file, a folder, a console
    NoSuchPort,  // the name cannot be a port at all
    Permission,  // the port is there and free, but not ours to open
};

// The kind of a system code, positive or negated; 0 is Other.
PortErrorKind KindOfPortError(int32_t code);

// A negated system code of the given kind, as this platform's backend would return it (for
// sources that play a port, and tests). Other gives a code that has no kind.
int32_t PortErrorCodeOf(PortErrorKind kind);

// The system's words for a code, positive or negated.
std::string SystemErrorWords(int32_t code);

}  // namespace korr
