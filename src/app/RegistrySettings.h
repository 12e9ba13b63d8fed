#pragma once
// What the Windows window keeps between runs, in the current user's part of the registry:
// HKEY_CURRENT_USER\Software\Korrin Devices, Inc\KorrBSL with the values "FindAllComms" and
// "VerboseLog" (DWORD 0 or 1) and "CommPort" (a string). Windows only; the Linux window keeps
// the same values through Qt's settings.

#include <string>

namespace korr {

inline constexpr const wchar_t* kStoredSettingsKey = L"Software\\Korrin Devices, Inc\\KorrBSL";

struct RegistrySettings {
    bool findAllPorts = false;
    bool verboseLog = false;
    std::string commPort;  // empty: no port stored
};

// Creates the key when it is missing (at start-up), so that a person finds it in regedit.
// False when the registry refuses.
bool CreateSettingsKey(const wchar_t* key = kStoredSettingsKey);
// The stored values; a missing key or value reads as its default.
RegistrySettings ReadRegistrySettings(const wchar_t* key = kStoredSettingsKey);
// False when a value could not be written.
bool WriteRegistrySettings(const RegistrySettings& settings,
                           const wchar_t* key = kStoredSettingsKey);

}  // namespace korr
