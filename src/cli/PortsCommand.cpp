/*
 * Lists the serial ports as a table. The enumerator fills a fixed array, the name column is sized
 * to the longest name, and each port this user may not open is marked with the group that owns it.
 * Registering the command ties the --all flag to a shared bool that the run lambda reads later.
 */
#include "cli/PortsCommand.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/ErrorText.h"
#include "cli/PortAccess.h"
#include "cli/Platform.h"
#include "serial/CommPortEnum.h"
#include "serial/SystemErrors.h"

namespace korrcli {

namespace {

// Texts for the negative codes CommPortEnum can return. Any other code gets the general text.
const char* ListErrorText(int32_t code) {
    switch (code) {
        case -10:
            return "no list to fill";
        case -11:
            return "the list has no room";
        case -60:
            return "out of memory";
        default:
            return "the port list could not be read";
    }
}

constexpr const char* kNameHeading = "PORT";

// A port this user may not open says so, with the group that would let him.
std::string PermissionMark(const char* name) {
    // Each listed port is opened once more. Only a permission error adds a mark; other open
    // failures print nothing extra.
    const int error = TryPort(name);
    if (korr::KindOfPortError(error) != korr::PortErrorKind::Permission) return "";
    const std::string group = PortOwningGroup(name);
    return group.empty() ? "  (no permission)" : "  (no permission: group \"" + group + "\")";
}

}  // namespace

int PrintPortList(std::FILE* out, bool findAll, korr::KorrLog* log) {
    korr::KorrSerial enumerator(log);
    korr::CommPortInfo ports[korr::kCommPortListSize];
    // count goes in as the array's capacity and comes back as the number of ports found.
    int32_t count = korr::kCommPortListSize;
    int32_t result = korr::CommPortEnum(enumerator, ports, &count, findAll);
    if (result < 0) return ReportError(result, ListErrorText(result));
    if (count == 0) {
        std::fputs("No Comm Ports Found\n", out);
        return kExitOk;
    }
    // The width starts at the heading's 4 characters. With "ttyUSB0" (7) and "ttyS0" (5), it
    // becomes 7, so both the heading and the names are padded to 7.
    int width = static_cast<int>(std::strlen(kNameHeading));
    for (int32_t i = 0; i < count; ++i) {
        int len = static_cast<int>(std::strlen(ports[i].name));
        if (len > width) width = len;
    }
    std::fprintf(out, "%-*s  %s\n", width, kNameHeading, "DESCRIPTION");
    for (int32_t i = 0; i < count; ++i) {
        std::fprintf(out, "%-*s  %s%s\n", width, ports[i].name, ports[i].description,
                     PermissionMark(ports[i].name).c_str());
    }
    return kExitOk;
}

void RegisterPortsCommand(CLI::App& app, Commands& commands) {
    CLI::App* sub =
        app.add_subcommand("ports", "List the serial ports, as the port list shows them");
    // The shared_ptr keeps the flag alive after this function returns. CLI11 sets it while
    // parsing, and the lambda reads it when the command runs.
    auto findAll = std::make_shared<bool>(false);
    sub->add_flag("--all", *findAll, "Also try the usual serial ports the system did not report");
    AddLogOptions(sub, commands.logOptions);
    commands.entries.emplace_back(
        sub, [findAll, &commands] { return PrintPortList(stdout, *findAll, commands.log.Log()); });
}

}  // namespace korrcli
