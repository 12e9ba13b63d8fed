/*
 * POSIX versions of the platform calls: the program folder is read from the /proc/self/exe link,
 * the data folder comes from XDG_DATA_HOME or HOME, the terminal test uses isatty, the port's
 * group comes from stat and getgrgid_r, and the write checks use access.
 */
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "cli/Platform.h"
#include "serial/PosixPort.h"

namespace korrcli {

namespace fs = std::filesystem;

const char* const kPathSeparators = "/";

fs::path ProgramFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // Without /proc the link cannot be read, so the current folder is returned instead. If that
    // fails too, the error_code overload gives an empty path.
    return ec ? fs::current_path(ec) : self.parent_path();
}

fs::path UserDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // XDG_DATA_HOME counts only when it is absolute. An empty or relative value falls through to
    // HOME.
    if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg) / "Korrin" / "KorrBSL";
    if (home != nullptr && home[0] != '\0') {
        return fs::path(home) / ".local" / "share" / "Korrin" / "KorrBSL";
    }
    return {};
}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

std::string PortOwningGroup(const std::string& port) {
    struct stat node {};
    if (::stat(korr::SystemPortPath(port.c_str()).c_str(), &node) != 0) return "";
    // sysconf returns -1 when the system sets no limit. In that case a 16384-byte buffer is used.
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    group entry{};
    group* found = nullptr;
    // A nonzero result, such as ERANGE for a buffer too small, and a null found, meaning no group
    // has that gid, both give "".
    if (::getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return "";
    }
    return found->gr_name;
}

int FolderWriteError(const fs::path& folder) {
    // Creating a file in a folder needs both write and search permission on it.
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int FileWriteError(const fs::path& file) {
    return ::access(file.c_str(), W_OK) == 0 ? 0 : errno;
}

}  // namespace korrcli
