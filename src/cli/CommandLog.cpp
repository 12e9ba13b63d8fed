/*
 * Sets up the command-line log from the --log and -v options. It opens a KorrLog at the chosen
 * path and, with -v, mirrors each line to stderr. It warns when the file cannot be written but
 * carries on. ConcernPort then labels later lines with the port, and PointToLog names the file
 * after a failure. Before Open, ConcernPort does nothing.
 */
#include "cli/CommandLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/DataFolder.h"
#include "cli/Platform.h"

namespace korrcli {

namespace {

// 0 when lines can be appended to the file (creating it if needed), else the errno.
int WritableError(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A directory in place of the file cannot be appended to.
    if (fs::is_directory(path, ec)) return EISDIR;
    // An existing file is judged by its own writability, not its folder's.
    if (fs::exists(path, ec)) return FileWriteError(path);
    fs::path folder = fs::path(path).parent_path();
    // A bare name such as "x.log" has an empty parent, which means the current folder.
    if (folder.empty()) folder = ".";
    // A missing folder gives ENOENT; it is not created here.
    if (!fs::is_directory(folder, ec)) return ENOENT;
    return FolderWriteError(folder);
}

}  // namespace

void AddLogOptions(CLI::App* command, LogOptions& options) {
    command->add_option("--log", options.file,
                        "write the log to this file instead of " + ErrorLogPathForHelp());
    command->add_flag("-v,--verbose", options.verbose, "verbose log, also shown on stderr");
    command->footer(LogHelpFooter());
}

std::string LogHelpFooter() {
    return "Log: " + ErrorLogPathForHelp() +
           " (--log FILE writes elsewhere, -v adds protocol detail). Its path is printed "
           "after every failure.";
}

void CommandLog::Open(const LogOptions& options) {
    // Without --log the log goes to the error log in the data folder.
    path_ = options.file.empty() ? ErrorLogPath() : options.file;
    log_ = std::make_unique<korr::KorrLog>(path_.c_str(),
                                           options.verbose ? korr::LOG_VERBOSE : korr::LOG_ERROR);
    if (options.verbose) {
        log_->SetMirror(
            [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    }
    // Checked after the log is made, and only warned about, so the command still runs without a
    // writable log.
    if (const int error = WritableError(path_)) {
        std::fprintf(stderr, "korrbsl: warning: cannot write the log %s: %s; going on without it\n",
                     path_.c_str(), std::strerror(error));
    }
}

void CommandLog::ConcernPort(const std::string& port, bool simulated) {
    if (!log_) return;
    // A simulated port is marked in the context and also switches on time stamps from the system
    // time.
    log_->SetContext(simulated ? port + ", simulated" : port);
    log_->StampWithSystemTime(simulated);
}

void CommandLog::PointToLog() const {
    if (!path_.empty()) std::fprintf(stderr, "The log is in %s\n", path_.c_str());
}

}  // namespace korrcli
