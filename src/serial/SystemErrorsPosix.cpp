/*
 * Sorts errno values from port calls into port error kinds through one table that is read in both
 * directions. It also turns a kind back into a negated errno and gives a code's system text. Each
 * function accepts a code of either sign.
 */
#include <cerrno>
#include <cstring>

#include "serial/SystemErrors.h"

namespace korr {

namespace {

// One row of the table that both lookups scan: a positive errno value and the kind it stands for.
struct KindRow {
    int code;
    PortErrorKind kind;
};

// EIO is what opening a UART slot without a chip gives; ENOTDIR a path through a file.
constexpr KindRow kKinds[] = {
    {EBUSY, PortErrorKind::InUse},         {EWOULDBLOCK, PortErrorKind::InUse},
    {ENOENT, PortErrorKind::Unplugged},    {ENODEV, PortErrorKind::Unplugged},
    {ENXIO, PortErrorKind::Unplugged},     {EIO, PortErrorKind::NoDevice},
    {ENOTTY, PortErrorKind::NotSerial},    {EISDIR, PortErrorKind::NotSerial},
    {ENOTDIR, PortErrorKind::NoSuchPort},  {EACCES, PortErrorKind::Permission},
    {EPERM, PortErrorKind::Permission},
};

}  // namespace

PortErrorKind KindOfPortError(int32_t code) {
    // Port calls return negated codes, so -EBUSY and EBUSY both find the same row.
    const int32_t positive = code < 0 ? -code : code;
    for (const KindRow& row : kKinds) {
        if (row.code == positive) return row.kind;
    }
    return PortErrorKind::Other;
}

int32_t PortErrorCodeOf(PortErrorKind kind) {
    for (const KindRow& row : kKinds) {
        // The first row with the kind wins, so InUse gives -EBUSY and never -EWOULDBLOCK;
        // reordering the table changes these codes.
        if (row.kind == kind) return -row.code;
    }
    // Other has no row, so it falls through to -EINVAL.
    return -EINVAL;
}

std::string SystemErrorWords(int32_t code) {
    return std::strerror(code < 0 ? -code : code);
}

}  // namespace korr
