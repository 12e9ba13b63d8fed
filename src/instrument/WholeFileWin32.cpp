// Whole files on Windows: the text goes to a temporary file in the same folder, is flushed to
// the disk, and only then replaces the file in one step (MoveFileEx with write-through), so a
// reader finds the old file or the new one, never a part. The user's profile folder, where
// the program keeps its files, is private to the user already.
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "instrument/WholeFile.h"

namespace korr {

namespace {

int32_t Negated(DWORD error) {
    return -static_cast<int32_t>(error == 0 ? ERROR_GEN_FAILURE : error);
}

std::wstring Wide(const char* path) {
    // The program's paths are UTF-8 inside; the system takes them as wide strings.
    const int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (n <= 0) return std::filesystem::path(path).wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

int32_t ReadErrorCode(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return -102;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return -105;
        case ERROR_INVALID_HANDLE:
            return -106;
        default:
            return Negated(error);
    }
}

}  // namespace

int32_t WriteWholeFile(const char* path, std::string_view text) {
    const std::wstring target = Wide(path);
    const std::wstring temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Negated(GetLastError());
    int32_t r = 1;
    while (r > 0 && !text.empty()) {
        DWORD written = 0;
        const DWORD chunk = text.size() > 65536 ? 65536 : static_cast<DWORD>(text.size());
        if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0) {
            r = Negated(GetLastError());
        } else {
            text.remove_prefix(written);
        }
    }
    if (r > 0 && !FlushFileBuffers(file)) r = Negated(GetLastError());
    if (!CloseHandle(file) && r > 0) r = Negated(GetLastError());
    if (r > 0 && !MoveFileExW(temp.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        r = Negated(GetLastError());
    }
    if (r < 0) DeleteFileW(temp.c_str());
    return r;
}

int32_t ReadWholeFile(const char* path, std::string* text) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ReadErrorCode(GetLastError());
    std::string bytes;
    char chunk[4096];
    int32_t r = 1;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
            r = ReadErrorCode(GetLastError());
            break;
        }
        if (n == 0) break;
        if (bytes.size() + n > kMostFileBytes) {
            r = -60;
            break;
        }
        bytes.append(chunk, n);
    }
    CloseHandle(file);
    if (r > 0) *text = std::move(bytes);
    return r;
}

}  // namespace korr
