// The Windows platform files on their own: what a port error means, whole files, the lock on
// a settings file, the port path and the terminal check.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/FileLock.h"
#include "app/RegistrySettings.h"
#include "cli/Platform.h"
#include "instrument/WholeFile.h"
#include "serial/PortProbe.h"
#include "serial/SystemErrors.h"
#include "serial/Win32Port.h"
#include "support/TempDir.h"

using namespace korr;

namespace {

// Each Windows code is fed in negated, as a port error code.
TEST(Win32SystemErrors, PortCodesMeanWhatWindowsMeansByThem) {
    const struct Case {
        DWORD code;
        PortErrorKind kind;
    } cases[] = {
        {ERROR_ACCESS_DENIED, PortErrorKind::InUse},  // another program has the port open
        {ERROR_SHARING_VIOLATION, PortErrorKind::InUse},
        {ERROR_SEM_TIMEOUT, PortErrorKind::InUse},
        {ERROR_FILE_NOT_FOUND, PortErrorKind::Unplugged},
        {ERROR_INVALID_NAME, PortErrorKind::NoSuchPort},
        {ERROR_INVALID_FUNCTION, PortErrorKind::NotSerial},
        {ERROR_INVALID_PARAMETER, PortErrorKind::Other},
    };
    for (const Case& c : cases) {
        // On failure, streaming c.code names the row that failed.
        EXPECT_EQ(KindOfPortError(-static_cast<int32_t>(c.code)), c.kind) << c.code;
        // PortErrorCodeOf must produce a code that maps back to the same kind for every kind in
        // the table.
        EXPECT_EQ(KindOfPortError(PortErrorCodeOf(c.kind)), c.kind) << c.code;
    }
    // SystemErrorWords must give some text for a port error.
    EXPECT_FALSE(SystemErrorWords(-static_cast<int32_t>(ERROR_FILE_NOT_FOUND)).empty());
}

TEST(Win32Port, NamesReachTheDeviceNamespace) {
    EXPECT_EQ(Win32PortPath("COM3"), L"\\\\.\\COM3");
    EXPECT_EQ(Win32PortPath("COM12"), L"\\\\.\\COM12");
    EXPECT_EQ(Win32PortPath("\\\\.\\COM4"), L"\\\\.\\COM4");
}

TEST(Win32Port, AMissingPortIsUnpluggedAndAFileIsNoPort) {
    // COM233 is taken to be absent. Probe and open both report Unplugged, and open leaves link
    // empty.
    EXPECT_EQ(KindOfPortError(ProbeSystemPort("COM233")), PortErrorKind::Unplugged);
    std::unique_ptr<PortLink> link;
    EXPECT_EQ(KindOfPortError(OpenSystemPort("COM233", link)), PortErrorKind::Unplugged);
    EXPECT_EQ(link, nullptr);
    // A path is never opened as a port: a file or folder is no serial port, another name none.
    korrtest::TempDir dir;
    korrtest::WriteFile(dir.File("notes.txt"), "x");
    // A file and a folder both report NotSerial, while a path that does not exist reports
    // NoSuchPort.
    EXPECT_EQ(KindOfPortError(ProbeSystemPort(dir.File("notes.txt").c_str())),
              PortErrorKind::NotSerial);
    EXPECT_EQ(KindOfPortError(ProbeSystemPort(dir.Path().string().c_str())),
              PortErrorKind::NotSerial);
    EXPECT_EQ(KindOfPortError(OpenSystemPort(dir.File("notes.txt").c_str(), link)),
              PortErrorKind::NotSerial);
    EXPECT_EQ(KindOfPortError(ProbeSystemPort(dir.File("missing.txt").c_str())),
              PortErrorKind::NoSuchPort);
}

TEST(Win32WholeFile, ReplacesTheFileAndLeavesNothingBeside) {
    korrtest::TempDir dir;
    const std::string path = dir.File("settings.txt");
    korrtest::WriteFile(path, "old text that is longer than the new one\n");
    // WriteWholeFile and ReadWholeFile report success as 1.
    ASSERT_EQ(WriteWholeFile(path.c_str(), "new\n"), 1);
    std::string text;
    ASSERT_EQ(ReadWholeFile(path.c_str(), &text), 1);
    EXPECT_EQ(text, "new\n");
    // Exactly one entry in the folder shows that no temporary or backup file was left beside the
    // target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
    // A missing file reads as -102, and a write into a folder that does not exist gives a negative
    // result.
    EXPECT_EQ(ReadWholeFile(dir.File("missing").c_str(), &text), -102);
    EXPECT_LT(WriteWholeFile(dir.File("no folder/x.txt").c_str(), "x"), 0);
}

TEST(Win32FileLock, ASecondTakerLearnsWhoHoldsIt) {
    korrtest::TempDir dir;
    const std::string path = dir.File("QS7.COM3.settings.txt");
    LockAttempt first = LockFile(path);
    ASSERT_NE(first.lock, nullptr);
    // A second lock on the same path from the same process is refused too. error stays 0, and
    // holder names this process by its id.
    LockAttempt second = LockFile(path);
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_EQ(second.error, 0);
    EXPECT_EQ(second.holder, "process " + std::to_string(GetCurrentProcessId()));
    // Resetting the first lock releases it, so a new attempt succeeds.
    first.lock.reset();
    EXPECT_NE(LockFile(path).lock, nullptr) << "closing lets go of the lock";
}

TEST(Win32Platform, FilesAreNoTerminalAndTheDataFolderIsInAppData) {
    korrtest::TempDir dir;
    std::FILE* file = std::fopen(dir.File("out.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    // A file opened with fopen must not count as a terminal.
    EXPECT_FALSE(korrcli::IsTerminal(file));
    std::fclose(file);
    // FolderWriteError gives 0 for a writable folder and nonzero for a missing one.
    EXPECT_EQ(korrcli::FolderWriteError(dir.Path()), 0);
    EXPECT_NE(korrcli::FolderWriteError(dir.Path() / "missing"), 0);
    // The count of 1 is out.txt alone, so the write check left no probe file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "the write check leaves nothing behind";
    const wchar_t* appData = _wgetenv(L"APPDATA");
    ASSERT_NE(appData, nullptr);
    // UserDataFolder must be the folder named by APPDATA, followed by Korrin and then KorrBSL.
    EXPECT_EQ(korrcli::UserDataFolder(), std::filesystem::path(appData) / "Korrin" / "KorrBSL");
}

TEST(Win32RegistrySettings, WhatIsWrittenIsReadBackAndAMissingKeyReadsAsDefaults) {
    // The key is deleted first so the read below starts from a missing key, and it is deleted
    // again at the end.
    const wchar_t* key = L"Software\\Korrin Devices, Inc\\KorrBSL test";
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    const RegistrySettings none = ReadRegistrySettings(key);
    EXPECT_FALSE(none.findAllPorts);
    EXPECT_FALSE(none.verboseLog);
    EXPECT_EQ(none.commPort, "");
    // After CreateSettingsKey the key must open for reading.
    ASSERT_TRUE(CreateSettingsKey(key));
    HKEY open = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &open), ERROR_SUCCESS);
    RegCloseKey(open);

    // The values written differ from the defaults, so reading them back proves they were stored.
    ASSERT_TRUE(WriteRegistrySettings({.findAllPorts = true, .verboseLog = false, .commPort = "COM12"},
                                      key));
    const RegistrySettings back = ReadRegistrySettings(key);
    EXPECT_TRUE(back.findAllPorts);
    EXPECT_FALSE(back.verboseLog);
    EXPECT_EQ(back.commPort, "COM12");
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

}  // namespace
