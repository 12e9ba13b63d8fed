/*
 * A simulated serial port stands in for a real one by driving a Link. SimPortRegistry looks up a
 * Link by name and refuses it when the link is unplugged or the host side is already open;
 * otherwise it hands out a SimPort, which marks the host side open. Every SimPort operation except
 * Close first checks Alive. Alive fails once the port is closed, or once the link has been
 * unplugged or re-plugged since the port opened. Read runs the link's event loop until bytes
 * arrive, the cable goes or 100 ms pass, and Close or the destructor marks the host side closed
 * once.
 */
#include "host/SimPort.h"

#include <cerrno>
#include <cstring>

#include "host/SimClock.h"
#include "serial/Clock.h"
#include "serial/SystemErrors.h"

namespace korrsim {

namespace {
constexpr TimeUs kReadTimeoutUs = 100 * kUsPerMs;
// Shared by all ports and never reset, so the first port gets 101 and each later one the next
// number.
long g_nextHandle = 100;
}  // namespace

// Any other rate makes ApplyBaud return -EINVAL and leaves the link's host baud unchanged.
bool SimSupportsBaud(uint32_t baud) {
    switch (baud) {
        case 1200:
        case 2400:
        case 4800:
        case 9600:
        case 19200:
        case 38400:
        case 57600:
        case 115200:
        case 230400:
        case 460800:
        case 921600:
            return true;
        default:
            return false;
    }
}

// Short delays only sleep; a delay of at least kResponsiveDelayMs also gives the current event
// pump one run afterwards, if one is set.
void SimClock::DelayMs(uint32_t ms) {
    SleepMs(ms);
    if (ms >= korr::kResponsiveDelayMs) {
        const korr::EventPump pump = korr::CurrentEventPump();  // a handler may replace it
        if (pump) pump(0);
    }
}

// plugs_ records the link's plug count at opening, so Alive can notice an unplug followed by a
// re-plug.
SimPort::SimPort(Link& link) : link_(&link), handle_(++g_nextHandle), plugs_(link.Plugs()) {
    link_->HostOpen();
}

SimPort::~SimPort() {
    Close();
}

int32_t SimPort::Alive() const {
    if (link_ == nullptr) return -EBADF;
    // A changed plug count keeps a port dead with -EIO even after the cable is back; only a new
    // Open works again.
    if (link_->Unplugged() || link_->Plugs() != plugs_) return -EIO;
    return 0;
}

int32_t SimPort::ApplyBaud(uint32_t baud) {
    if (int32_t err = Alive(); err < 0) return err;
    if (!SimSupportsBaud(baud)) return -EINVAL;
    link_->SetHostBaud(baud);
    return 0;
}

int32_t SimPort::SetDtr(bool on) {
    if (int32_t err = Alive(); err < 0) return err;
    link_->SetHostDtr(on);
    return 0;
}

int32_t SimPort::Read(void* dst, size_t capacity) {
    if (int32_t err = Alive(); err < 0) return err;
    if (capacity == 0) return 0;
    EventLoop& loop = link_->Loop();
    // Returns at once with what has arrived, or when the first byte arrives within 100 ms.
    loop.RunUntil(loop.Now() + kReadTimeoutUs,
                  [this] { return link_->HostAvailable() > 0 || link_->Unplugged(); });
    // Checked again because the cable may have gone while the loop ran; HostRead then returns up
    // to capacity bytes, or 0 when the 100 ms passed with nothing.
    if (int32_t err = Alive(); err < 0) return err;
    return static_cast<int32_t>(link_->HostRead(static_cast<uint8_t*>(dst), capacity));
}

int32_t SimPort::Write(const void* src, size_t count) {
    if (int32_t err = Alive(); err < 0) return err;
    link_->HostWrite(static_cast<const uint8_t*>(src), count);
    // The whole count is reported as written.
    return static_cast<int32_t>(count);
}

int32_t SimPort::DiscardInput() {
    if (int32_t err = Alive(); err < 0) return err;
    link_->HostDiscard();
    return 0;
}

int32_t SimPort::Close() {
    // A second Close, or the destructor after Close, does nothing and still returns 0.
    if (link_ == nullptr) return 0;
    link_->HostClose();
    link_ = nullptr;
    return 0;
}

int32_t SimPortRegistry::Open(const char* name, std::unique_ptr<korr::PortLink>& out) {
    auto it = links_.find(name != nullptr ? name : "");
    // A null name is looked up as the empty name; a name with no link reports the Unplugged kind
    // of error.
    if (it == links_.end()) return korr::PortErrorCodeOf(korr::PortErrorKind::Unplugged);
    if (it->second->Unplugged()) return -ENOENT;  // the adapter has gone with its cable
    // Only one host-side SimPort per link at a time.
    if (it->second->HostIsOpen()) return korr::PortErrorCodeOf(korr::PortErrorKind::InUse);
    out = std::make_unique<SimPort>(*it->second);
    return 0;
}

// The opener captures this, so the registry must outlive every use of it.
korr::PortOpener SimPortRegistry::Opener() {
    return
        [this](const char* name, std::unique_ptr<korr::PortLink>& out) { return Open(name, out); };
}

}  // namespace korrsim
