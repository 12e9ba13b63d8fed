/*
 * Turns the strings read for one Ports device into a PortDevice. The PortName must be "COM"
 * followed by digits, and the friendly name loses its trailing "(COMn)". A device whose friendly
 * name holds the adapter family, and whose instance id holds the product tag followed by the mark,
 * is flagged as USB. It then gets the fixed product id, its serial and a friendly name to write
 * back.
 */
#include "serial/Win32DeviceText.h"

namespace korr {

namespace {

constexpr const char* kAdapterFamily = "Korrin USB";
constexpr const char* kUcaProduct = "PID_8414\\";
constexpr const char* kUcaMark = "KORRIN_UCA";
constexpr const char* kUcaName = "Korrin UCA";
constexpr uint16_t kUcaProductId = 0x8414;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool AcceptComPortName(const std::string& portName, int* number) {
    // "COM7" passes with 7; "COM" fails the length test and "COMX" fails the digit test.
    if (portName.size() <= 3 || portName.compare(0, 3, "COM") != 0 || !IsDigit(portName[3])) {
        return false;
    }
    long value = 0;
    // Digits are read up to the first other character, so "COM12a" is accepted with 12.
    for (size_t i = 3; i < portName.size() && IsDigit(portName[i]); ++i) {
        value = value * 10 + (portName[i] - '0');
        // Checked after each digit, so the long cannot overflow and "COM1000000" is refused.
        if (value > 999999) return false;  // no system numbers its ports this high
    }
    *number = static_cast<int>(value);
    return true;
}

std::string CutFriendlyName(const std::string& friendlyName) {
    std::string cut = friendlyName;
    const size_t bracket = cut.find("(COM");
    // Everything from the first "(COM" on is dropped, even when more text follows it.
    if (bracket != std::string::npos) cut.erase(bracket);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut;
}

bool FindUcaInstance(const std::string& instanceId, std::string* afterProductId) {
    const size_t product = instanceId.find(kUcaProduct);
    if (product == std::string::npos) return false;
    // Only the text after the first product tag is searched for kUcaMark, and that same text is
    // handed back as the serial.
    const std::string after = instanceId.substr(product + std::char_traits<char>::length(kUcaProduct));
    if (after.find(kUcaMark) == std::string::npos) return false;
    *afterProductId = after;
    return true;
}

std::string UcaFriendlyName(const std::string& afterProductId, const std::string& name) {
    // A bracket in the serial part puts that part into the name: "X[1]" on COM5 gives kUcaName,
    // then " X[1] (COM5)".
    if (afterProductId.find('[') != std::string::npos) {
        return std::string(kUcaName) + " " + afterProductId + " (" + name + ")";
    }
    return std::string(kUcaName) + " (" + name + ")";
}

bool DeviceFromWin32(const Win32DeviceStrings& strings, PortDevice* device,
                     std::string* rewrittenFriendlyName) {
    int number = 0;
    const std::string portName = CleanDeviceText(strings.portName);
    if (!AcceptComPortName(portName, &number)) return false;
    PortDevice d;
    d.name = portName;
    d.hasParent = true;  // every device of the Ports class is backed by hardware
    const std::string friendly = CleanDeviceText(strings.friendlyName);
    d.friendlyName = CutFriendlyName(friendly);
    // Cleared first, so an empty result tells the caller that nothing is to be written back.
    rewrittenFriendlyName->clear();
    std::string after;
    // The family is looked for in the uncut friendly name, so text after "(COM" still counts.
    if (friendly.find(kAdapterFamily) != std::string::npos &&
        FindUcaInstance(CleanDeviceText(strings.instanceId), &after)) {
        // CommPortEnum names the maker's adapter from its USB identity.
        d.isUsb = true;
        d.productId = kUcaProductId;
        d.serial = after;
        *rewrittenFriendlyName = UcaFriendlyName(after, portName);
    }
    *device = std::move(d);
    return true;
}

}  // namespace korr
