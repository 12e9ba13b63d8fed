/*
 * Does the same work for Win32 error codes. One table sorts a code of either sign into a port
 * error kind and gives a negated code for a kind. FormatMessageA supplies a code's text, with its
 * ending trimmed.
 */
#include <windows.h>

#include "serial/SystemErrors.h"

namespace korr {

namespace {

// A positive Win32 error code and its kind; DWORD matches what GetLastError returns.
struct KindRow {
    DWORD code;
    PortErrorKind kind;
};

// Windows answers "access denied" for a COM port another program has open, so it means in
// use here, as do the sharing violation and the two errors a port held by a driver gives.
constexpr KindRow kKinds[] = {
    {ERROR_ACCESS_DENIED, PortErrorKind::InUse},
    {ERROR_SHARING_VIOLATION, PortErrorKind::InUse},
    {ERROR_GEN_FAILURE, PortErrorKind::InUse},
    {ERROR_SEM_TIMEOUT, PortErrorKind::InUse},
    {ERROR_FILE_NOT_FOUND, PortErrorKind::Unplugged},
    {ERROR_PATH_NOT_FOUND, PortErrorKind::Unplugged},
    {ERROR_DEVICE_NOT_CONNECTED, PortErrorKind::Unplugged},
    {ERROR_BAD_UNIT, PortErrorKind::NoDevice},
    {ERROR_NOT_READY, PortErrorKind::NoDevice},
    {ERROR_INVALID_FUNCTION, PortErrorKind::NotSerial},
    {ERROR_INVALID_HANDLE, PortErrorKind::NotSerial},
    {ERROR_INVALID_NAME, PortErrorKind::NoSuchPort},
    {ERROR_BAD_PATHNAME, PortErrorKind::NoSuchPort},
};

}  // namespace

PortErrorKind KindOfPortError(int32_t code) {
    // The code is made positive before the compare, since the port calls hand out negated codes.
    const DWORD positive = static_cast<DWORD>(code < 0 ? -code : code);
    for (const KindRow& row : kKinds) {
        if (row.code == positive) return row.kind;
    }
    return PortErrorKind::Other;
}

int32_t PortErrorCodeOf(PortErrorKind kind) {
    for (const KindRow& row : kKinds) {
        // The first row with the kind wins, so InUse gives -ERROR_ACCESS_DENIED and Unplugged
        // gives -ERROR_FILE_NOT_FOUND.
        if (row.kind == kind) return -static_cast<int32_t>(row.code);
    }
    // Other has no row, so it falls through to ERROR_INVALID_PARAMETER.
    return -static_cast<int32_t>(ERROR_INVALID_PARAMETER);
}

std::string SystemErrorWords(int32_t code) {
    const DWORD positive = static_cast<DWORD>(code < 0 ? -code : code);
    char text[256] = {};
    // Language 0 lets the system choose; the call returns the characters stored without the
    // terminator, or 0 on failure.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, positive, 0, text, sizeof text, nullptr);
    std::string words(text, n);
    // System messages end in a period and a line break, so "Access is denied.\r\n" comes back as
    // "Access is denied".
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' ||
                              words.back() == ' ' || words.back() == '.')) {
        words.pop_back();
    }
    // A code with no message text, say -1234, gives "system error 1234".
    if (words.empty()) words = "system error " + std::to_string(positive);
    return words;
}

}  // namespace korr
