/*
 * Tries to open a serial port before a command uses it, and turns a failure into a logged,
 * reported error text.
 */
#include "cli/PortAccess.h"

#include "cli/Commands.h"
#include "cli/ErrorText.h"
#include "serial/PortProbe.h"

namespace korrcli {

int TryPort(const std::string& port) {
    // The probe's negative result is negated, so 0 means the port opened and any other value is a
    // positive error.
    return -korr::ProbeSystemPort(port.c_str());
}

int CheckPort(const char* command, const std::string& port, korr::KorrLog* log) {
    if (port.empty()) return ReportUsageError(command, "the port name is empty");
    const int error = TryPort(port);
    if (error == 0) return kExitOk;
    const std::string text = PortErrorText(port, error);
    if (log != nullptr) {
        log->Print(korr::LOG_ERROR, port.c_str(), "Opening the port failed with error %d: %s",
                   -error, text.c_str());
    }
    return ReportFailure(text);
}

}  // namespace korrcli
