/*
 * Probes a port by requiring a character device at its path first, then trying the locked open.
 */
#include <sys/stat.h>

#include <cerrno>

#include "serial/PortProbe.h"
#include "serial/PosixPort.h"

namespace korr {

int32_t ProbeSystemPort(const char* name) {
    struct stat node {};
    if (::stat(SystemPortPath(name).c_str(), &node) != 0) return -errno;
    if (!S_ISCHR(node.st_mode)) return -ENOTTY;
    return ProbePortLock(name);
}

}  // namespace korr
