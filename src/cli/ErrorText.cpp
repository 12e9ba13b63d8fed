/*
 * Prints failure lines to stderr and returns the exit status for each kind of failure. It also
 * turns port and system error codes into words. PortErrorText sorts a code with KindOfPortError:
 * permission gets its own advice, the kinds in the table get their row's text, and anything else
 * gets the system's words.
 */
#include "cli/ErrorText.h"

#include <cstdio>
#include <cstring>

#include "cli/Commands.h"
#include "cli/Platform.h"
#include "serial/SystemErrors.h"

namespace korrcli {

namespace {

struct PortErrorRow {
    korr::PortErrorKind kind;
    const char* text;  // follows the port's name
};

// Kinds found neither here nor as Permission fall through to the system's words.
constexpr PortErrorRow kPortErrors[] = {
    {.kind = korr::PortErrorKind::InUse, .text = " is already in use by another program"},
    {.kind = korr::PortErrorKind::Unplugged,
     .text = " isn't available (is the instrument's cable plugged in?)"},
    {.kind = korr::PortErrorKind::NoDevice,
     .text = " isn't available (no serial port behind this name)"},
    {.kind = korr::PortErrorKind::NotSerial, .text = " is not a serial port"},
    {.kind = korr::PortErrorKind::NoSuchPort, .text = " isn't available (no such port)"},
};

std::string PermissionText(const std::string& port) {
    const std::string group = PortOwningGroup(port);
    // With no owning group, or when root owns the port, there is no group to join, so only the
    // administrator is suggested.
    if (group.empty() || group == "root") {
        return "no permission to open " + port + ": ask the administrator for access to it";
    }
    return "no permission to open " + port + ": the port belongs to the group \"" + group +
           "\"; join it with \"sudo usermod -aG " + group + " $USER\", then log out and in again";
}

}  // namespace

int ReportError(int32_t code, const char* meaning) {
    std::fprintf(stderr, "error %d: %s\n", code, meaning);
    return kExitFailed;
}

int ReportFailure(const std::string& text) {
    std::fprintf(stderr, "error: %s\n", text.c_str());
    return kExitFailed;
}

int ReportUsageError(const char* command, const std::string& what) {
    std::fprintf(stderr, "korrbsl %s: %s (see korrbsl %s --help)\n", command, what.c_str(),
                 command);
    return kExitUsage;
}

std::string PortErrorText(const std::string& port, int systemCode) {
    const korr::PortErrorKind kind = korr::KindOfPortError(systemCode);
    if (kind == korr::PortErrorKind::Permission) return PermissionText(port);
    for (const PortErrorRow& row : kPortErrors) {
        // The first row of the matching kind supplies the text.
        if (row.kind == kind) return port + row.text;
    }
    return port + ": " + korr::SystemErrorWords(systemCode);
}

std::string FileErrorText(const std::string& file, int errnoCode, bool writing) {
    return std::string("cannot ") + (writing ? "write " : "read ") + file + ": " +
           std::strerror(errnoCode);
}

// A linear search: the first row with the code wins, and an absent code returns otherwise.
const char* CodeMeaning(std::span<const CodeText> table, int32_t code, const char* otherwise) {
    for (const CodeText& row : table) {
        if (row.code == code) return row.text;
    }
    return otherwise;
}

std::string SystemErrorMeaning(int32_t code) {
    // Only -1 to -65535 count as negated system codes, so -13 reads as the words for 13; zero,
    // positive codes and -65536 or lower get "unexpected error".
    if (code < 0 && code > -65536) return korr::SystemErrorWords(code);
    return "unexpected error";
}

}  // namespace korrcli
