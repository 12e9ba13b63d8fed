/*
 * Keeps the process-wide opener in a function-local static and routes OpenPortLink through it,
 * using OpenSystemPort while the slot is empty.
 */
#include "serial/PortLink.h"

namespace korr {

namespace {
PortOpener& OpenerSlot() {
    static PortOpener opener;
    return opener;
}
}  // namespace

int32_t OpenPortLink(const char* name, std::unique_ptr<PortLink>& out) {
    const PortOpener& opener = OpenerSlot();
    return opener ? opener(name, out) : OpenSystemPort(name, out);
}

PortOpener SetPortOpener(PortOpener opener) {
    PortOpener previous = std::move(OpenerSlot());
    OpenerSlot() = std::move(opener);
    return previous;
}

}  // namespace korr
