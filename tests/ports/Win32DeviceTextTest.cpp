// The strings Windows' device setup services give for a port, as recorded from real machines,
// turned into the port list's entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/KorrLog.h"
#include "serial/CommPortEnum.h"
#include "serial/TablePortSource.h"
#include "serial/Win32DeviceText.h"

using namespace korr;

namespace {

// A name is accepted only when it starts with upper-case COM followed by a digit. The number stops
// at the first non-digit, so COM1a gives 1, and a number as long as the one in COM9999999 is
// refused.
TEST(Win32DeviceText, OnlyComNamesWithADigitAreAccepted) {
    const struct Case {
        const char* portName;
        bool accepted;
        int number;
    } cases[] = {
        {"COM3", true, 3},    {"COM12", true, 12}, {"COM1a", true, 1}, {"LPT1", false, 0},
        {"COM", false, 0},    {"COMX", false, 0},  {"com3", false, 0}, {"", false, 0},
        {"COM9999999", false, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows whether the number was written; it is checked only for accepted
        // names.
        int number = -1;
        EXPECT_EQ(AcceptComPortName(c.portName, &number), c.accepted) << c.portName;
        if (c.accepted) {
            EXPECT_EQ(number, c.number) << c.portName;
        }
    }
}

// Each recorded set of strings is turned into a device and run through the real enumerator, so the
// description is the one the port list would show. A friendly name to write back, holding the
// serial part and the port, is produced only for the maker's adapter: PID_8414 in the third string
// and the family name in the friendly name.
TEST(Win32DeviceText, RecordedDevicesBecomeTheseEntries) {
    const struct Case {
        Win32DeviceStrings strings;
        const char* description;  // as the port list shows it
        const char* rewritten;    // the friendly name written back, if any
    } cases[] = {
        {{"COM4", "USB Serial Port (COM4)", ""}, "COM4 USB Serial Port", ""},
        {{"COM1", "Communications Port (COM1)", ""}, "COM1 Communications Port", ""},
        {{"COM7", "", ""}, "COM7 Communications Port", ""},
        {{"COM5", "Prolific USB-to-Serial Comm Port (COM5)", ""},
         "COM5 Prolific USB-to-Serial Comm Port", ""},
        {{"COM9", "Korrin USB Serial Port (COM9)", "USB\\VID_0403&PID_8414\\KORRIN_UCA[Bench 2]"},
         "COM9 Korrin UCA [Bench 2]", "Korrin UCA KORRIN_UCA[Bench 2] (COM9)"},
        {{"COM10", "Korrin USB Serial Port (COM10)", "USB\\VID_0403&PID_8414\\KORRIN_UCA0042"},
         "COM10 Korrin UCA", "Korrin UCA (COM10)"},
        // "Korrin USB" in the name but another product id: an ordinary port.
        {{"COM11", "Korrin USB Serial Port (COM11)", "USB\\VID_0403&PID_6001\\A600XYZ"},
         "COM11 Korrin USB Serial Port", ""},
        // The mark without the family name is not looked at.
        {{"COM6", "USB Serial Port (COM6)", "USB\\VID_0403&PID_8414\\KORRIN_UCA0042"},
         "COM6 USB Serial Port", ""},
        {{"COM8", "Digi PKG-U (COM8)", ""}, "COM8 Korrin USB Tm8", ""},
        {{"COM3\r\n", "Line\x01" "Feed (COM3)", ""}, "COM3 Line Feed", ""},
    };
    // The last case shows the port name trimmed of its line ending, and a control character in the
    // friendly name turned into a space.
    for (const Case& c : cases) {
        PortDevice device;
        // Starting with text shows that the string is emptied for a device needing no rewrite.
        std::string rewritten = "left over";
        ASSERT_TRUE(DeviceFromWin32(c.strings, &device, &rewritten)) << c.strings.portName;
        EXPECT_EQ(rewritten, c.rewritten) << c.strings.portName;
        TablePortSource source;
        source.devices = {device};
        // An answer of 0 keeps the busy mark off the description.
        source.answers = {{device.name, 0}};
        KorrSerial enumerator(nullptr);
        CommPortInfo list[kCommPortListSize] = {};
        int32_t count = kCommPortListSize;
        ASSERT_GE(CommPortEnum(enumerator, list, &count, false, source), 0);
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(list[0].description, c.description) << c.strings.portName;
    }
}

// A port name that is not COM, or is empty, is refused even when a friendly name is given.
TEST(Win32DeviceText, PortsOtherThanComAreLeftOut) {
    PortDevice device;
    std::string rewritten;
    EXPECT_FALSE(DeviceFromWin32({"LPT1", "Printer Port (LPT1)", ""}, &device, &rewritten));
    EXPECT_FALSE(DeviceFromWin32({"", "USB Serial Port", ""}, &device, &rewritten));
}

// Entries made from Windows strings sort by number, so COM12 comes after COM7, though as text it
// would come before COM3.
TEST(Win32DeviceText, EnumeratedPortsSortByNumber) {
    TablePortSource source;
    for (const char* name : {"COM12", "COM3", "COM7"}) {
        PortDevice device;
        std::string rewritten;
        ASSERT_TRUE(DeviceFromWin32({name, "", ""}, &device, &rewritten));
        source.devices.push_back(device);
        source.answers.push_back({name, 0});
    }
    KorrSerial enumerator(nullptr);
    CommPortInfo list[kCommPortListSize] = {};
    int32_t count = kCommPortListSize;
    ASSERT_GE(CommPortEnum(enumerator, list, &count, false, source), 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[0].name, "COM3");
    EXPECT_STREQ(list[1].name, "COM7");
    EXPECT_STREQ(list[2].name, "COM12");
    EXPECT_EQ(list[2].number, 12);
}

}  // namespace
