/*
 * Keeps the three stored settings under a key of HKEY_CURRENT_USER. OpenKey is a handle that
 * either creates the key or only opens it, closes it when it goes out of scope, and is null on
 * failure; each public function checks for that before using the value helpers. Flags are stored
 * as DWORDs and the port as a UTF-8 string converted to REG_SZ. On reading, anything missing or of
 * the wrong type reads as its default; on writing, all three values are tried and any failure
 * makes the result false.
 */
#include <windows.h>

#include "app/RegistrySettings.h"

namespace korr {

namespace {

class OpenKey {
  public:
    // Creating asks for read and write access and makes a missing key; opening asks only for
    // reading, so a missing key stays missing.
    OpenKey(const wchar_t* path, bool create) {
        const LONG r = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0,
                                                KEY_READ | KEY_WRITE, nullptr, &key_, nullptr)
                              : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key_);
        // A null handle marks failure; callers check get() before using it.
        if (r != ERROR_SUCCESS) key_ = nullptr;
    }
    ~OpenKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

bool ReadFlag(HKEY key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    // A missing value, a type other than REG_DWORD or data larger than a DWORD all read as false.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return false;
    }
    // Any nonzero DWORD counts as on, not only 1.
    return value != 0;
}

bool WriteFlag(HKEY key, const wchar_t* name, bool on) {
    const DWORD value = on ? 1 : 0;
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

std::string ReadText(HKEY key, const wchar_t* name) {
    wchar_t text[256] = {};
    // The size leaves out the last wchar_t, so the text stays null-terminated even when the stored
    // string lacks a terminator; a longer value fails with ERROR_MORE_DATA and reads as empty.
    DWORD size = sizeof text - sizeof text[0];
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return "";
    }
    char narrow[512] = {};
    // Passing -1 converts through the terminator, so n counts it; 0 means the conversion failed,
    // for instance when the UTF-8 needs more than 512 bytes.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return n > 0 ? std::string(narrow) : "";
}

bool WriteText(HKEY key, const wchar_t* name, const std::string& text) {
    wchar_t wide[256] = {};
    // An empty text skips conversion and stores an empty string. At most 255 wide characters are
    // written, so wide keeps its final null, and a longer text fails.
    if (!text.empty() &&
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide, 255) == 0) {
        return false;
    }
    // The size is in bytes and counts the terminator.
    const DWORD bytes = static_cast<DWORD>((wcslen(wide) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide), bytes) ==
           ERROR_SUCCESS;
}

}  // namespace

bool CreateSettingsKey(const wchar_t* key) {
    // The temporary OpenKey closes the key when the expression ends.
    return OpenKey(key, true).get() != nullptr;
}

RegistrySettings ReadRegistrySettings(const wchar_t* key) {
    RegistrySettings settings;
    const OpenKey open(key, false);
    // A missing key reads as all defaults.
    if (open.get() == nullptr) return settings;
    settings.findAllPorts = ReadFlag(open.get(), L"FindAllComms");
    settings.verboseLog = ReadFlag(open.get(), L"VerboseLog");
    settings.commPort = ReadText(open.get(), L"CommPort");
    return settings;
}

bool WriteRegistrySettings(const RegistrySettings& settings, const wchar_t* key) {
    const OpenKey open(key, true);
    if (open.get() == nullptr) return false;
    // Each write runs even when an earlier one failed, so as many values as possible are stored.
    const bool a = WriteFlag(open.get(), L"FindAllComms", settings.findAllPorts);
    const bool b = WriteFlag(open.get(), L"VerboseLog", settings.verboseLog);
    const bool c = WriteText(open.get(), L"CommPort", settings.commPort);
    return a && b && c;
}

}  // namespace korr
