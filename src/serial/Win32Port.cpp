/*
 * Opens a COM port exclusively through the device namespace and wraps its handle as a PortLink.
 * The calls return 0 or a negated Win32 error, and reads and writes return a byte count. Names
 * that look like file paths are turned away before any open, and whether the path exists decides
 * the error. The cached DCB in settings_ is the base that ApplyLineSettings and ApplyBaud edit, so
 * line settings must be read or applied before the baud changes. ProbeSystemPort opens the port,
 * checks that the handle keeps line settings, and closes it again.
 */
#include "serial/Win32Port.h"

#include <string>

#include "serial/PortProbe.h"

namespace korr {

namespace {

constexpr DWORD kReadTotalConstantMs = 100;
// A write may take 10 ms per byte plus 100 ms, so a 64-byte write gets 740 ms before it times out.
constexpr DWORD kWriteTotalMultiplierMs = 10;
constexpr DWORD kWriteTotalConstantMs = 100;

int32_t LastError() {
    const DWORD e = GetLastError();
    // A failure with no error recorded would read as 0, which means success, so it is reported as
    // ERROR_GEN_FAILURE instead.
    return e == 0 ? -static_cast<int32_t>(ERROR_GEN_FAILURE) : -static_cast<int32_t>(e);
}

// A port is a bare device name (COM3, CNCA0) or a name in the device namespace. A name with a
// folder, a drive or an extension in it is a path: a file or a folder is never opened as a port.
int32_t PathNameError(const char* name) {
    const std::string text = name;
    if (text.rfind("\\\\.\\", 0) == 0 || text.find_first_of("\\/:.") == std::string::npos) {
        return 0;
    }
    // The first call measures the UTF-8 name in wide characters, terminator included; if it fails,
    // wide stays a single zero.
    const int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), n);
    const bool exists = GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
    // An existing file or folder gets ERROR_INVALID_FUNCTION (NotSerial), and a missing path gets
    // ERROR_INVALID_NAME (NoSuchPort).
    return -static_cast<int32_t>(exists ? ERROR_INVALID_FUNCTION : ERROR_INVALID_NAME);
}

HANDLE OpenExclusive(const char* name) {
    return CreateFileW(Win32PortPath(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                       0,  // no sharing: the port is ours alone while open
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

std::wstring Win32PortPath(const char* name) {
    std::wstring wide;
    // Each byte is widened by its value rather than decoded as UTF-8; a null name gives only the
    // prefix.
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    }
    if (wide.rfind(L"\\\\.\\", 0) == 0) return wide;
    return L"\\\\.\\" + wide;
}

int32_t Win32Port::Open(const char* name, std::unique_ptr<PortLink>& out) {
    // A null or empty name is treated as a port that is not there.
    if (name == nullptr || name[0] == '\0') return -static_cast<int32_t>(ERROR_FILE_NOT_FOUND);
    if (const int32_t r = PathNameError(name); r < 0) return r;
    const HANDLE handle = OpenExclusive(name);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    // The constructor is private, so Open is the only way to obtain a Win32Port.
    out.reset(new Win32Port(handle));
    return 0;
}

Win32Port::~Win32Port() {
    // Close accepts a handle that is already closed, so an early Close followed by destruction
    // closes only once.
    Close();
}

int32_t Win32Port::SetQueueSizes(uint32_t inBytes, uint32_t outBytes) {
    return SetupComm(handle_, inBytes, outBytes) ? 0 : LastError();
}

int32_t Win32Port::ReadLineSettings() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return LastError();
    // The DCB read here becomes the base that ApplyLineSettings and ApplyBaud modify.
    settings_ = dcb;
    return 0;
}

int32_t Win32Port::ApplyLineSettings(uint32_t baud) {
    // Starting from the cached DCB keeps the driver fields not set here; the line becomes 8 data
    // bits, no parity, one stop bit, no flow control, with DTR and RTS on.
    DCB dcb = settings_;
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(handle_, &dcb)) return LastError();
    // The DCB is cached only after SetCommState succeeds, so a refused baud leaves the last
    // accepted settings.
    settings_ = dcb;
    return 0;
}

int32_t Win32Port::ApplyBaud(uint32_t baud) {
    // Only the baud changes, and DCBlength is not set here, so settings_ must already come from
    // ReadLineSettings or ApplyLineSettings.
    DCB dcb = settings_;
    dcb.BaudRate = baud;
    if (!SetCommState(handle_, &dcb)) return LastError();
    settings_ = dcb;
    return 0;
}

int32_t Win32Port::ApplyTimeouts() {
    // MAXDWORD, MAXDWORD and a constant: a read returns at once with what has arrived (at
    // least one byte), or after the constant with nothing.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = kReadTotalConstantMs;
    t.WriteTotalTimeoutMultiplier = kWriteTotalMultiplierMs;
    t.WriteTotalTimeoutConstant = kWriteTotalConstantMs;
    return SetCommTimeouts(handle_, &t) ? 0 : LastError();
}

int32_t Win32Port::SetDtr(bool on) {
    return EscapeCommFunction(handle_, on ? SETDTR : CLRDTR) ? 0 : LastError();
}

int32_t Win32Port::ClearErrors() {
    DWORD errors = 0;
    COMSTAT status{};
    // Clears the driver's error state so that reads and writes go on; the error bits and queue
    // status are dropped.
    return ClearCommError(handle_, &errors, &status) ? 0 : LastError();
}

int32_t Win32Port::Read(void* dst, size_t capacity) {
    // A zero capacity returns 0 without touching the port.
    if (capacity == 0) return 0;
    DWORD n = 0;
    // Capped at INT32_MAX so that the count returned fits the int32_t result.
    const DWORD want = capacity > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(capacity);
    if (!ReadFile(handle_, dst, want, &n, nullptr)) return LastError();
    return static_cast<int32_t>(n);
}

int32_t Win32Port::Write(const void* src, size_t count) {
    DWORD n = 0;
    const DWORD want = count > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(count);
    if (!WriteFile(handle_, src, want, &n, nullptr)) {
        // If some bytes went out before the failure, their count is returned and the error is not
        // reported.
        return n > 0 ? static_cast<int32_t>(n) : LastError();
    }
    return static_cast<int32_t>(n);
}

int32_t Win32Port::DiscardInput() {
    // Drops the bytes waiting in the input queue and aborts a pending read; output is left alone.
    return PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT) ? 0 : LastError();
}

int32_t Win32Port::Close() {
    // An already closed port has nothing to do, so Close may be called more than once.
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    const BOOL closed = CloseHandle(handle_);
    // The handle is marked closed even when CloseHandle fails, so it is never closed twice.
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? 0 : LastError();
}

long Win32Port::Handle() const {
    return static_cast<long>(reinterpret_cast<intptr_t>(handle_));
}

int32_t OpenSystemPort(const char* name, std::unique_ptr<PortLink>& out) {
    return Win32Port::Open(name, out);
}

int32_t ProbeSystemPort(const char* name) {
    if (name == nullptr || name[0] == '\0') return -static_cast<int32_t>(ERROR_FILE_NOT_FOUND);
    if (const int32_t r = PathNameError(name); r < 0) return r;
    const HANDLE handle = OpenExclusive(name);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    // Something that opens but keeps no line settings (a file, a console) is no serial port.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    const int32_t r = GetCommState(handle, &dcb) ? 0 : LastError();
    // The handle is closed whatever GetCommState said, so the probe leaves the port free for a
    // later open.
    CloseHandle(handle);
    return r;
}

}  // namespace korr
