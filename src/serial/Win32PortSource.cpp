/*
 * Builds the Windows port list from the present devices of the Ports setup class. For each device
 * it reads the PortName value and the friendly name into fixed buffers, and the instance id only
 * for the adapter family. DeviceFromWin32 then accepts or drops the device, and a rewritten
 * friendly name is written back where one is given. Enumerate returns false only when the system
 * lacks the device setup services, and otherwise returns true even when nothing was found. Probing
 * goes straight to ProbeSystemPort over COM1 to COM16.
 */
#include "serial/Win32PortSource.h"

#include <windows.h>
#include <setupapi.h>

#include <memory>

#include "serial/PortProbe.h"
#include "serial/Win32DeviceText.h"

namespace korr {

namespace {

constexpr int kProbedPorts = 16;           // COM1 to COM16
// Each buffer keeps its last byte free, so a value that fills its space still ends in a zero.
constexpr DWORD kPortNameCapacity = 33;    // 32 characters
constexpr DWORD kDeviceTextCapacity = 66;  // 65 characters

// The device setup services came with Windows 2000 (NT 5).
bool HasDeviceSetup() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL read = GetVersionExW(&version);
#pragma GCC diagnostic pop
    // A non-NT platform id counts as having the services; an NT system needs major version 5 or
    // later.
    return read && (version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion >= 5);
}

// Lets the unique_ptr destroy the device list on every return path of Enumerate.
struct DeviceListCloser {
    void operator()(void* list) const { SetupDiDestroyDeviceInfoList(list); }
};
using DeviceList = std::unique_ptr<void, DeviceListCloser>;

std::string PortNameOf(HDEVINFO list, SP_DEVINFO_DATA& device) {
    const HKEY key = SetupDiOpenDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV,
                                          KEY_QUERY_VALUE);
    // A device key that cannot be opened gives an empty name, which AcceptComPortName then
    // refuses.
    if (key == INVALID_HANDLE_VALUE) return "";
    char value[kPortNameCapacity] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG r = RegQueryValueExA(key, "PortName", nullptr, &type,
                                    reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    // A failed query, a value too long for the buffer or a value that is not a string all give an
    // empty name.
    if (r != ERROR_SUCCESS || type != REG_SZ) return "";
    return std::string(value, strnlen(value, sizeof value - 1));
}

std::string FriendlyNameOf(HDEVINFO list, SP_DEVINFO_DATA& device) {
    char text[kDeviceTextCapacity] = {};
    // A friendly name longer than 65 characters makes the call fail, so the device gets an empty
    // friendly name rather than a cut one.
    if (!SetupDiGetDeviceRegistryPropertyA(list, &device, SPDRP_FRIENDLYNAME, nullptr,
                                           reinterpret_cast<BYTE*>(text), sizeof text - 1,
                                           nullptr)) {
        return "";
    }
    return std::string(text, strnlen(text, sizeof text - 1));
}

std::string InstanceIdOf(HDEVINFO list, SP_DEVINFO_DATA& device) {
    char text[kDeviceTextCapacity] = {};
    // An instance id too long for the buffer likewise comes back empty, and then no adapter is
    // found.
    if (!SetupDiGetDeviceInstanceIdA(list, &device, text, sizeof text - 1, nullptr)) return "";
    return std::string(text, strnlen(text, sizeof text - 1));
}

// Without the rights to change the device's properties this fails, which changes nothing.
void WriteFriendlyName(HDEVINFO list, SP_DEVINFO_DATA& device, const std::string& name) {
    // The size counts the terminating zero, as a string property needs.
    SetupDiSetDeviceRegistryPropertyA(list, &device, SPDRP_FRIENDLYNAME,
                                      reinterpret_cast<const BYTE*>(name.c_str()),
                                      static_cast<DWORD>(name.size() + 1));
}

}  // namespace

bool Win32PortSource::Enumerate(std::vector<PortDevice>& out) {
    if (!HasDeviceSetup()) return false;
    GUID ports{};
    DWORD count = 0;
    // A system without the Ports class yields an empty list, not a failure.
    if (!SetupDiClassGuidsFromNameA("Ports", &ports, 1, &count) || count == 0) return true;
    // DIGCF_PRESENT leaves out devices that are installed but not connected.
    const DeviceList list(SetupDiGetClassDevsA(&ports, nullptr, nullptr, DIGCF_PRESENT));
    if (list.get() == INVALID_HANDLE_VALUE) return true;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // The same SP_DEVINFO_DATA is refilled for each index, and the loop ends when the call fails
    // past the last device.
    for (DWORD i = 0; SetupDiEnumDeviceInfo(list.get(), i, &device); ++i) {
        Win32DeviceStrings strings;
        strings.portName = PortNameOf(list.get(), device);
        strings.friendlyName = FriendlyNameOf(list.get(), device);
        PortDevice entry;
        std::string rewritten;
        // The instance id is only read where the friendly name says it may be ours.
        if (strings.friendlyName.find("Korrin USB") != std::string::npos) {
            strings.instanceId = InstanceIdOf(list.get(), device);
        }
        // Devices whose PortName is not a COM name, such as a printer port, are skipped.
        if (!DeviceFromWin32(strings, &entry, &rewritten)) continue;
        // The write-back happens before the entry is listed, and its failure is ignored.
        if (!rewritten.empty()) WriteFriendlyName(list.get(), device, rewritten);
        out.push_back(std::move(entry));
    }
    return true;
}

void Win32PortSource::ProbeNames(std::vector<std::string>& out) {
    // Appends COM1 to COM16 in order after anything already in out.
    for (int n = 1; n <= kProbedPorts; ++n) out.push_back("COM" + std::to_string(n));
}

int32_t Win32PortSource::Probe(const char* name) {
    return ProbeSystemPort(name);
}

std::unique_ptr<PortSource> MakeSystemPortSource() {
    return std::make_unique<Win32PortSource>();
}

}  // namespace korr
