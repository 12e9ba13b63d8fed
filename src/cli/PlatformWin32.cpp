#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>

#include "cli/Platform.h"

namespace korrcli {

namespace fs = std::filesystem;

const char* const kPathSeparators = "/\\";

fs::path ProgramFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::error_code ec;
    if (n == 0 || n >= MAX_PATH) return fs::current_path(ec);
    return fs::path(path).parent_path();
}

fs::path UserDataFolder() {
    // The roaming profile folder is private to the user, as the settings files need.
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0') return {};
    return fs::path(appData) / "Korrin" / "KorrBSL";
}

bool IsTerminal(std::FILE* stream) {
    // A console answers GetConsoleMode; a pipe or a file does not. (_isatty is true for any
    // character device, NUL included, and returns 64 rather than 1.)
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1) return false;
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

std::string PortOwningGroup(const std::string&) {
    return "";
}

namespace {

// Windows keeps no write bit for folders in the profile: try it.
int TryCreate(const fs::path& file) {
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    }
    CloseHandle(h);
    return 0;
}

}  // namespace

int FolderWriteError(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, ec)) return ENOENT;
    const fs::path probe = (folder.empty() ? fs::path(".") : folder) /
                           (".korrbsl-write-check-" + std::to_string(GetCurrentProcessId()));
    return TryCreate(probe);
}

int FileWriteError(const fs::path& file) {
    return _waccess(file.c_str(), 2) == 0 ? 0 : errno;
}

}  // namespace korrcli
