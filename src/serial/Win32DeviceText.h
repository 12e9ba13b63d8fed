#pragma once
// What the Windows device setup services tell about one port, turned into the port list's
// device record. Plain string work, so that it is tested on recorded samples on any system.

#include <string>

#include "serial/PortSource.h"

namespace korr {

// The strings read for one device of the Ports class; empty where the system had none.
struct Win32DeviceStrings {
    std::string portName;      // the device key's "PortName" value: "COM3"
    std::string friendlyName;  // "USB Serial Port (COM3)"
    std::string instanceId;    // "FTDIBUS\VID_0403+PID_8414+KORRIN_UCA[A1]\0000"
};

// A "PortName" the list accepts: longer than three characters, "COM" and a digit; the number
// is the decimal value after "COM". False for LPT1, "COM", "COMX".
bool AcceptComPortName(const std::string& portName, int* number);

// The friendly name without the port in brackets at its end ("USB Serial Port (COM4)" gives
// "USB Serial Port").
std::string CutFriendlyName(const std::string& friendlyName);

// The maker's adapter: the instance id holds "PID_8414\" and, after it, "KORRIN_UCA". Sets
// `afterProductId` to the text after "PID_8414\".
bool FindUcaInstance(const std::string& instanceId, std::string* afterProductId);

// The friendly name written back for the maker's adapter on port `name`.
std::string UcaFriendlyName(const std::string& afterProductId, const std::string& name);

// The record CommPortEnum describes; false when the port name is not accepted.
// `rewrittenFriendlyName` is set when the device's friendly name should be written back.
bool DeviceFromWin32(const Win32DeviceStrings& strings, PortDevice* device,
                     std::string* rewrittenFriendlyName);

}  // namespace korr
