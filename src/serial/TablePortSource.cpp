/*
 * Serves a scripted port list. Enumerate and ProbeNames append the tables to the caller's vectors.
 * Probe records every name it is asked about, then answers from the script, from the real system
 * for node paths, or as unplugged.
 */
#include "serial/TablePortSource.h"

#include "serial/PortProbe.h"
#include "serial/SystemErrors.h"

namespace korr {

bool TablePortSource::Enumerate(std::vector<PortDevice>& out) {
    // False tells the caller that enumeration is unavailable, and out is left untouched.
    if (!canEnumerate) return false;
    out.insert(out.end(), devices.begin(), devices.end());
    return true;
}

void TablePortSource::ProbeNames(std::vector<std::string>& out) {
    out.insert(out.end(), probeNames.begin(), probeNames.end());
}

int32_t TablePortSource::Probe(const char* name) {
    std::string n = name != nullptr ? name : "";
    // Recorded before answering, with a null name stored as "", so tests can check order and
    // repeats.
    probed.push_back(n);
    for (const ProbeAnswer& a : answers) {
        // The first scripted answer for a name wins, even over a real open.
        if (a.name == n) return a.result;
    }
    if (!n.empty() && n[0] == '/') return ProbeSystemPort(n.c_str());
    // Any other bare name gets whatever negated code the kind table gives for Unplugged.
    return PortErrorCodeOf(PortErrorKind::Unplugged);
}

}  // namespace korr
