/*
 * Runs one serial port over a PortLink. KSOpen opens it through the installed opener, configures
 * the line and sets up a zeroed read buffer. KSWait fills that buffer until a terminator arrives,
 * and KSRead hands out the buffered text before falling back to one direct port read. The
 * replyReady flag links the two: KSWait sets it when the terminator is found, and KSRead clears it
 * and then returns only the buffered bytes. KSClose releases the link and any buffer it allocated.
 */
#include "serial/KorrSerial.h"

#include <cstring>

#include "common/FixedText.h"
#include "serial/Clock.h"

namespace korr {

namespace {

constexpr const char* kTag = "KorrSerial";
constexpr uint32_t kDefaultBaud = 9600;
// KSWait sleeps only after more than this many empty reads in a row, and only when its timeout
// exceeds kYieldAboveTimeoutMs. Shorter waits keep polling the link, whose reads already wait up
// to 100 ms each.
constexpr int kEmptyReadsBeforeYield = 5;
constexpr uint32_t kYieldAboveTimeoutMs = 400;
constexpr uint32_t kYieldMs = 200;

// Logs with the port's name as tag.
#define PORT_LOG(port, level, ...)                                                     \
    do {                                                                               \
        if ((port).log != nullptr) (port).log->Print(level, (port).name, __VA_ARGS__); \
    } while (0)
// Tags with kTag instead of the port's name; used for calls that find the port closed and for the
// reopen trace.
#define SERIAL_LOG(port, level, ...)                                            \
    do {                                                                        \
        if ((port).log != nullptr) (port).log->Print(level, kTag, __VA_ARGS__); \
    } while (0)

// The bound of kReadBufferSize - 1 keeps strnlen inside the buffer even if no NUL was written.
// Callers must have checked that readBuffer is non-null.
size_t BufferedLength(const KorrSerial& port) {
    return strnlen(port.readBuffer, kReadBufferSize - 1);
}

}  // namespace

KorrSerial::~KorrSerial() = default;

// Returns 1 on success or a negated code. An already open port is closed first, with a 100 ms
// pause. If a step fails after the link opened, port.handle stays set, so KSClose can still
// release it.
int32_t KSOpen(KorrSerial& port, const char* name, uint32_t baud) {
    if (port.handle) {
        SERIAL_LOG(port, LOG_TRACE, "KSOpen found port \"%ld\" already open",
                   port.handle->Handle());
        KSClose(port);
        SleepMs(100);
    }
    // The name is stored before the open, so it is kept even when the open fails; KSHostBaud only
    // tests whether it is empty.
    CopyText(port.name, name);

    std::unique_ptr<PortLink> link;
    int32_t err = OpenPortLink(port.name, link);
    if (err < 0 || !link) {
        if (err >= 0) err = -5;  // an opener that returns no link: treat as an I/O error
        PORT_LOG(port, LOG_ERROR, "KSOpen failed to open comm port (error %d)", -err);
        return err;
    }
    port.handle = std::move(link);
    PortLink& h = *port.handle;

    // Failing to size the queues is only traced; the open goes on.
    if ((err = h.SetQueueSizes(kReadBufferSize, kReadBufferSize)) < 0) {
        PORT_LOG(port, LOG_TRACE, "KSOpen failed to set buffer size on comm port (error %d)", -err);
    }
    if ((err = h.ReadLineSettings()) < 0) {
        PORT_LOG(port, LOG_ERROR, "KSOpen failed to retreive DCB on comm port (error %d)", -err);
        return err;
    }
    // A baud of 0 selects 9600.
    port.baud = baud == 0 ? kDefaultBaud : baud;
    if ((err = h.ApplyLineSettings(port.baud)) < 0) {
        PORT_LOG(port, LOG_ERROR, "KSOpen failed to apply DCB on comm port (error %d)", -err);
        return err;
    }
    if ((err = h.ApplyTimeouts()) < 0) {
        PORT_LOG(port, LOG_ERROR, "KSOpen failed to set timeouts on comm port (error %d)", -err);
        return err;
    }
    // Some drivers (and pseudo-terminals behind an emulated port) have no DTR line; the line
    // works without it, so this is noted, not failed.
    if ((err = h.SetDtr(true)) < 0) {
        PORT_LOG(port, LOG_TRACE, "KSOpen could not raise DTR on comm port (error %d)", -err);
    }
    h.ClearErrors();

    // A caller-supplied readBuffer is kept. Otherwise one of kReadBufferSize bytes is allocated
    // and owned, and -60 is returned if the allocation fails.
    if (port.readBuffer == nullptr) {
        port.ownedBuffer.reset(new (std::nothrow) char[kReadBufferSize]);
        if (!port.ownedBuffer) return -60;
        port.readBuffer = port.ownedBuffer.get();
    }
    // Zeroing on every open keeps KSRead from returning text left over from an earlier session.
    std::memset(port.readBuffer, 0, kReadBufferSize);
    port.replyReady = false;
    PORT_LOG(port, LOG_VERBOSE, "KSOpen successfully opened and configured comm port at %d baud",
             static_cast<int>(port.baud));
    return 1;
}

int32_t KSClose(KorrSerial& port) {
    if (!port.handle) return 0;
    port.handle->SetDtr(false);
    // The DTR result is ignored, and the handle is dropped even when Close fails, so the port
    // counts as closed either way.
    int32_t err = port.handle->Close();
    port.handle.reset();
    // Only an owned buffer is freed; a caller's buffer survives the close.
    if (port.ownedBuffer) {
        port.ownedBuffer.reset();
        port.readBuffer = nullptr;
    }
    if (err < 0) {
        PORT_LOG(port, LOG_ERROR, "KSClose failed to close comm port (error %d)", -err);
        return err;
    }
    PORT_LOG(port, LOG_VERBOSE, "KSClose closed comm port");
    return 1;
}

// Returns the bytes written, which can be fewer than count once the link's write time-out passes.
// Every link error is reported as -21, with the system code only in the log.
int32_t KSWrite(KorrSerial& port, const void* bytes, uint32_t count, uint32_t* written) {
    if (written != nullptr) *written = 0;
    if (!port.handle) {
        SERIAL_LOG(port, LOG_ERROR, "KSWrite tried to write to a closed port");
        return -21;
    }
    int32_t n = port.handle->Write(bytes, count);
    if (n < 0) {
        PORT_LOG(port, LOG_ERROR, "KSWrite WriteFile failed (error %d)", -n);
        return -21;
    }
    if (written != nullptr) *written = static_cast<uint32_t>(n);
    PORT_LOG(port, LOG_TRACE, "KSWrite wrote %d bytes", n);
    return n;
}

// Discards the buffered text, then reads until the terminator appears. Returns the terminator as
// an unsigned char value, for example 13 for '\r'. Returns 0 on time-out or a full buffer, and -21
// or -60 on error. A '\0' terminator never matches.
int32_t KSWait(KorrSerial& port, uint32_t timeoutMs, char terminator) {
    if (!port.handle) {
        SERIAL_LOG(port, LOG_ERROR, "KSWait tried to operate on a closed port");
        return -21;
    }
    if (port.readBuffer == nullptr) return -60;

    const uint32_t start = TickMs();
    int emptyReads = 0;
    size_t used = 0;  // bytes from now on replace what the buffer held
    port.readBuffer[0] = '\0';
    for (;;) {
        // One byte is kept for the NUL. Once used reaches kReadBufferSize - 1, room is 0, no read
        // happens, and the check below returns 0.
        size_t room = kReadBufferSize - 1 - used;
        int32_t n = room > 0 ? port.handle->Read(port.readBuffer + used, room) : 0;
        if (n < 0) {
            PORT_LOG(port, LOG_ERROR, "KSWait ReadFile failed (error %d)", -n);
            return -21;
        }
        if (n > 0) {
            used += static_cast<size_t>(n);
            port.readBuffer[used] = '\0';
            // A NUL from the line ends the text; the search looks at the text only.
            if (std::strchr(port.readBuffer, terminator) != nullptr && terminator != '\0') {
                port.replyReady = true;
                PORT_LOG(port, LOG_TRACE, "KSWait found '%c' in %d ms", terminator,
                         static_cast<int>(TickMs() - start));
                return static_cast<unsigned char>(terminator);
            }
            // Reads that bring data skip the time check, so a steady stream keeps the wait going
            // past timeoutMs until the terminator arrives or the buffer fills.
            continue;
        }
        // The unsigned subtraction stays correct across a TickMs wrap.
        uint32_t elapsed = TickMs() - start;
        if (elapsed > timeoutMs || room == 0) {
            PORT_LOG(port, LOG_TRACE, "KSWait read %d bytes, but never found '%c' in %d ms",
                     static_cast<int>(BufferedLength(port)), terminator, static_cast<int>(elapsed));
            return 0;
        }
        // With a 1000 ms timeout, the first five empty reads cost about 100 ms each in the link.
        // Every later one adds a 200 ms sleep.
        if (++emptyReads > kEmptyReadsBeforeYield && timeoutMs > kYieldAboveTimeoutMs) {
            DelayMs(kYieldMs);
        }
    }
}

// Copies the buffered text first; dst is not NUL-terminated. Example: with 300 bytes buffered and
// a capacity of 256, it copies 256, drops 44, and returns 256 without touching the port.
int32_t KSRead(KorrSerial& port, void* dst, uint32_t capacity, uint32_t* countOut) {
    uint32_t count = 0;
    if (countOut != nullptr) *countOut = 0;
    if (port.readBuffer == nullptr) return -60;
    char* out = static_cast<char*>(dst);

    size_t buffered = BufferedLength(port);
    if (buffered > 0) {
        if (buffered > capacity) {
            buffered = capacity;
            // Setting the flag on truncation makes this call return before the port read below.
            port.replyReady = true;
        }
        std::memcpy(out, port.readBuffer, buffered);
        count = static_cast<uint32_t>(buffered);
        port.readBuffer[0] = '\0';  // the excess, if any, is discarded
        PORT_LOG(port, LOG_TRACE, "KSRead read %d bytes from gReadBuffer", static_cast<int>(count));
    }
    // The count tells the caller what is in dst even when the port read below fails.
    if (countOut != nullptr) *countOut = count;
    if (port.replyReady) {
        port.replyReady = false;
        return static_cast<int32_t>(count);
    }
    // A closed port returns -21 here, even though countOut already reports the bytes copied from
    // the buffer.
    if (!port.handle) {
        SERIAL_LOG(port, LOG_ERROR, "KSRead tried to read from a closed port");
        return -21;
    }
    // This is a single link read, which may wait up to 100 ms and add 0 bytes.
    if (capacity > count) {
        int32_t n = port.handle->Read(out + count, capacity - count);
        if (n < 0) {
            PORT_LOG(port, LOG_ERROR, "KSRead ReadFile failed (error %d)", -n);
            return -21;
        }
        count += static_cast<uint32_t>(n);
    }
    PORT_LOG(port, LOG_TRACE, "KSRead read %d btyes", static_cast<int>(count));
    if (countOut != nullptr) *countOut = count;
    return static_cast<int32_t>(count);
}

// Returns 0 for an unchanged rate, -6 if no name was ever stored, -9 if the port is closed, a
// negated code from ApplyBaud, or 1 on success. port.baud changes only on success.
int32_t KSHostBaud(KorrSerial& port, uint32_t rate) {
    if (rate == port.baud) return 0;
    if (port.name[0] == '\0') return -6;
    if (!port.handle) {
        // Opened once but closed now: there is no driver to apply the rate to.
        PORT_LOG(port, LOG_ERROR, "KSHostBaud failed to apply new baud rate \"%d\" (error %d)",
                 static_cast<int>(rate), 9 /* EBADF */);
        return -9;
    }
    // ApplyBaud alters the settings last read, so they are refreshed first.
    port.handle->ReadLineSettings();  // a failure here is ignored
    int32_t err = port.handle->ApplyBaud(rate);
    if (err < 0) {
        PORT_LOG(port, LOG_ERROR, "KSHostBaud failed to apply new baud rate \"%d\" (error %d)",
                 static_cast<int>(rate), -err);
        return err;
    }
    port.baud = rate;
    return 1;
}

// Always returns 0. replyReady is left as it is, so if it was set, the next KSRead returns 0 bytes
// without reading the port.
int32_t KSPurge(KorrSerial& port) {
    if (port.handle) port.handle->DiscardInput();
    if (port.readBuffer != nullptr) port.readBuffer[0] = '\0';
    return 0;
}

}  // namespace korr
