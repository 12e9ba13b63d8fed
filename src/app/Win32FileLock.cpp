// The file lock on Windows: LockFileEx on the companion file, which also records the process id
// of the holder so that the next process can say who it is. The locked byte lies far beyond
// the id, so a second process can still read who holds the lock.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/FileLock.h"

namespace korr {

namespace {

constexpr DWORD kLockOffsetHigh = 0x40000000;  // a byte no writer of the id ever reaches

class Win32FileLock final : public FileLock {
  public:
    explicit Win32FileLock(HANDLE file) : file_(file) {}
    ~Win32FileLock() override { CloseHandle(file_); }  // closing lets go of the lock
    Win32FileLock(const Win32FileLock&) = delete;
    Win32FileLock& operator=(const Win32FileLock&) = delete;

  private:
    HANDLE file_;
};

std::string HolderOf(HANDLE file) {
    char text[32] = {};
    DWORD n = 0;
    OVERLAPPED at{};
    long pid = 0;
    if (ReadFile(file, text, sizeof text - 1, &n, &at) && n > 0 &&
        std::sscanf(text, "%ld", &pid) == 1 && pid > 0) {
        return "process " + std::to_string(pid);
    }
    return "another process";
}

}  // namespace

LockAttempt LockFile(const std::string& path) {
    LockAttempt attempt;
    const std::filesystem::path lockPath(LockFilePath(path));
    const HANDLE file =
        CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        attempt.error = -static_cast<int32_t>(GetLastError());
        return attempt;
    }
    OVERLAPPED region{};
    region.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region)) {
        const DWORD e = GetLastError();
        if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) {
            attempt.holder = HolderOf(file);
        } else {
            attempt.error = -static_cast<int32_t>(e);
        }
        CloseHandle(file);
        return attempt;
    }
    const std::string pid = std::to_string(static_cast<long>(GetCurrentProcessId())) + "\n";
    DWORD written = 0;
    OVERLAPPED start{};
    if (!SetEndOfFile(file) ||
        !WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, &start)) {
        // The lock holds all the same; only the name of its holder is missing.
    }
    attempt.lock = std::make_unique<Win32FileLock>(file);
    return attempt;
}

}  // namespace korr
