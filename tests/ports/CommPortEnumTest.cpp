// The port list from a table of devices: order, what is skipped, descriptions, the maker's
// adapters, busy marks and trying further nodes. No real port is opened here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log/KorrLog.h"
#include "serial/CommPortEnum.h"
#include "serial/SystemErrors.h"
#include "serial/TablePortSource.h"
#include "support/TempDir.h"

using namespace korr;

namespace {

// Every device the helpers build starts here. A hasParent of false stands for an entry with no
// device behind it, such as a virtual console, which the enumerator skips.
PortDevice Dev(const char* name, bool hasParent = true) {
    PortDevice d;
    d.name = name;
    d.hasParent = hasParent;
    return d;
}

// A uartType of 0 marks a slot with no chip, which is skipped and logged as no UART. The default
// of 4 makes a listed port.
PortDevice Uart(const char* name, int32_t type = 4) {
    PortDevice d = Dev(name);
    d.uartType = type;
    d.driver = "serial";
    return d;
}

// Every USB device gets the same vendor id, so productId alone chooses among the adapter cases.
// Under 0x8414 a KORRIN_UCA serial names the maker's adapter, while under 0x8415 the same serial
// does not.
PortDevice Usb(const char* name, uint16_t productId, const char* manufacturer, const char* product,
               const char* serial = "") {
    PortDevice d = Dev(name);
    d.isUsb = true;
    d.vendorId = 0x0403;
    d.productId = productId;
    d.manufacturer = manufacturer;
    d.product = product;
    d.serial = serial;
    d.driver = "ftdi_sio";
    return d;
}

PortDevice Named(const char* name, const char* friendlyName) {
    PortDevice d = Dev(name);
    d.friendlyName = friendlyName;
    return d;
}

// A description falls back to the driver name when the device has no friendly name, no USB strings
// and no database names.
PortDevice Driven(const char* name, const char* driver) {
    PortDevice d = Dev(name);
    d.driver = driver;
    return d;
}

PortDevice InDatabase(const char* name, const char* vendorName, const char* modelName) {
    PortDevice d = Uart(name);
    d.vendorName = vendorName;
    d.modelName = modelName;
    return d;
}

// The log is written at trace level to a file in a temporary folder, so tests can search it for
// what the enumerator skipped or refused.
class CommPortEnumTest : public ::testing::Test {
  protected:
    korrtest::TempDir dir;
    std::string logPath = dir.File("log.txt");
    KorrLog log{logPath.c_str(), LOG_TRACE};
    KorrSerial enumerator{&log};
    TablePortSource source;
    CommPortInfo list[kCommPortListSize] = {};
    int32_t count = 0;

    // count goes in as the list's capacity and comes back as the number of entries filled. The
    // return value is checked apart from count because it does not always equal it: with findAll
    // it is 1.
    int32_t Run(bool findAll = false, int32_t capacity = kCommPortListSize) {
        count = capacity;
        return CommPortEnum(enumerator, list, &count, findAll, source);
    }
    // Only the first count entries are read, so anything an earlier Run left beyond them is
    // ignored.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i) names.emplace_back(list[i].name);
        return names;
    }
    std::vector<std::string> Descriptions() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i) out.emplace_back(list[i].description);
        return out;
    }
};

using Strings = std::vector<std::string>;

// Probe answers by what they mean, in this platform's numbers.
const int32_t kHeld = PortErrorCodeOf(PortErrorKind::InUse);
const int32_t kUnplugged = PortErrorCodeOf(PortErrorKind::Unplugged);
const int32_t kNoChip = PortErrorCodeOf(PortErrorKind::NoDevice);
const int32_t kNotOurs = PortErrorCodeOf(PortErrorKind::Permission);
// Windows has no "not ours": a port held by another program answers "access denied" there.
const bool kPermissionIsKnown = KindOfPortError(kNotOurs) == PortErrorKind::Permission;

// Ports sort by prefix, then by number. ttyS12 follows ttyS7, though as text it would come before
// ttyS3, and number holds that trailing value.
TEST_F(CommPortEnumTest, PortsComeBackInNaturalNameOrder) {
    source.devices = {Uart("ttyS12"), Uart("ttyS3"), Uart("ttyS7")};
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(Names(), (Strings{"ttyS3", "ttyS7", "ttyS12"}));
    EXPECT_EQ(list[0].number, 3);
    EXPECT_EQ(list[2].number, 12);

    // Prefixes order as text, so ttyACM, ttyS and ttyUSB come in that order whatever order the
    // source gives.
    source.devices = {Usb("ttyUSB0", 0x6001, "FTDI", "FT232R"), Uart("ttyS10"),
                      Driven("ttyACM1", "cdc_acm"), Uart("ttyS2")};
    EXPECT_EQ(Run(), 4);
    EXPECT_EQ(Names(), (Strings{"ttyACM1", "ttyS2", "ttyS10", "ttyUSB0"}));
}

// With room for 2, ttyS9 and ttyS3 are kept as found and ttyS1 is dropped, though it would sort
// first. Sorting happens only after the list is filled.
TEST_F(CommPortEnumTest, AFullListKeepsTheFirstFoundThenSorts) {
    source.devices = {Uart("ttyS9"), Uart("ttyS3"), Uart("ttyS1")};
    EXPECT_EQ(Run(false, 2), 2);
    EXPECT_EQ(Names(), (Strings{"ttyS3", "ttyS9"}));
}

TEST_F(CommPortEnumTest, ConsolesEmptySlotsAndNamelessEntriesAreSkipped) {
    source.devices = {
        Dev("tty1", false),  // a virtual console: no device
        Dev("console"),      // no number, not a port
        Dev(""),             // nameless
        Uart("ttyS1", 0),    // a UART slot with no chip
        Uart("ttyS0"),
        Uart("ttyVeryLongDeviceName100"),  // 24 characters: would not fit
        Usb("ttyUSB0", 0x6001, "FTDI", "FT232R"),
    };
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(Names(), (Strings{"ttyS0", "ttyUSB0"}));
    // A skipped device leaves its reason in the log, by name.
    EXPECT_NE(korrtest::ReadFile(logPath).find("CommPortEnum skipped \"ttyS1\" (no UART)"),
              std::string::npos);
}

struct DescriptionCase {
    const char* what;
    PortDevice device;
    const char* description;
};

// The friendly name loses only a bracket naming this port, and the generic name is used when
// nothing is left. USB text joins maker and product unless the product already starts with the
// maker. The cut at 63 characters works like this: "ttyUSB0 " takes 8, leaving 55 for the product,
// which then ends at "Goes On And On".
TEST_F(CommPortEnumTest, DescriptionsNameWhatAPersonRecognises) {
    // The maker's adapter is recognised only under product id 0x8414, either by a KORRIN_UCA
    // serial, whose bracketed part is shown, or by a KORRIN_UCA product string. A MaxStream or
    // Digi device is named Korrin USB Tm8 whatever its product string.
    const DescriptionCase cases[] = {
        {"bracketed port cut off", Named("ttyUSB0", "USB Serial Port (ttyUSB0)"),
         "ttyUSB0 USB Serial Port"},
        {"nothing left after the cut", Named("ttyUSB0", "(ttyUSB0)"),
         "ttyUSB0 Communications Port"},
        {"another port's bracket stays", Named("ttyUSB1", "Hub (ttyUSB10)"),
         "ttyUSB1 Hub (ttyUSB10)"},
        {"USB maker and product", Usb("ttyUSB0", 0x6001, "FTDI", "FT232R USB UART"),
         "ttyUSB0 FTDI FT232R USB UART"},
        {"product already names the maker",
         Usb("ttyUSB0", 0xea60, "Silicon Labs", "Silicon Labs CP2102"),
         "ttyUSB0 Silicon Labs CP2102"},
        {"product alone", Usb("ttyUSB0", 0x6001, "", "FT232R"), "ttyUSB0 FT232R"},
        {"hardware database names", InDatabase("ttyS4", "Oxford Semiconductor", "OX16PCI954"),
         "ttyS4 Oxford Semiconductor OX16PCI954"},
        {"the driver when nothing else", Driven("ttyACM0", "cdc_acm"), "ttyACM0 cdc_acm"},
        {"a PC's own UART", Uart("ttyS0"), "ttyS0 Communications Port"},
        {"cut to 63 characters",
         Usb("ttyUSB0", 0x6001, "",
             "An Extremely Verbose Product String That Goes On And On And On"),
         "ttyUSB0 An Extremely Verbose Product String That Goes On And On"},
        {"UCA adapter with a bracketed part",
         Usb("ttyUSB3", 0x8414, "Korrin", "Korrin USB", "KORRIN_UCA[0042]"),
         "ttyUSB3 Korrin UCA [0042]"},
        {"UCA adapter known by its product string",
         Usb("ttyUSB3", 0x8414, "Korrin", "KORRIN_UCA", "A900X1"), "ttyUSB3 Korrin UCA"},
        {"UCA mark under another product id",
         Usb("ttyUSB3", 0x8415, "Korrin", "Korrin USB", "KORRIN_UCA[0042]"), "ttyUSB3 Korrin USB"},
        {"radio modem, MaxStream", Usb("ttyUSB1", 0x6001, "MaxStream", "MaxStream PKG-U"),
         "ttyUSB1 Korrin USB Tm8"},
        {"radio modem, Digi", Usb("ttyUSB1", 0x6001, "Digi", "PKG-U"), "ttyUSB1 Korrin USB Tm8"},
    };
    for (const DescriptionCase& c : cases) {
        // Each case runs alone, so list[0] is that device's entry.
        source.devices = {c.device};
        EXPECT_EQ(Run(), 1) << c.what;
        EXPECT_STREQ(list[0].description, c.description) << c.what;
    }
}

// Only the in-use answer adds the busy mark; a permission answer leaves the description plain.
TEST_F(CommPortEnumTest, OnlyAPortHeldByAnotherProgramIsMarkedBusy) {
    source.devices = {Uart("ttyS0"), Uart("ttyS1"), Uart("ttyS2"),
                      Usb("ttyUSB0", 0x6001, "MaxStream", "MaxStream PKG-U"),
                      Usb("ttyUSB1", 0x6001, "",
                          "An Extremely Verbose Product String That Goes On And On And On")};
    source.answers = {{"ttyS0", kHeld},
                      {"ttyS1", kHeld},
                      {"ttyS2", kNotOurs},
                      {"ttyUSB0", kHeld},
                      {"ttyUSB1", kHeld}};
    EXPECT_EQ(Run(), 5);
    EXPECT_EQ(Names(), (Strings{"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyUSB1"}));
    EXPECT_EQ(Descriptions(), (Strings{
                                  "ttyS0 Communications Port (busy)",
                                  "ttyS1 Communications Port (busy)",
                                  "ttyS2 Communications Port",  // not ours to open, not held
                                  "ttyUSB0 Korrin USB Tm8 (busy)",
                                  "ttyUSB1 An Extremely Verbose Product String That Goes On (busy)",
                              }));
    // The mark still fits in 63 characters. The text is cut to 56 ("ttyUSB1 " plus 48 characters
    // of the product, up to "Goes On"), and " (busy)" adds 7.
    EXPECT_EQ(std::strlen(list[4].description), 63u);
}

// With findAll the listed ports come first, then each probe name not already listed, in probe
// order. An in-use answer or an answer of 0 adds the node; a missing chip or an unplugged answer
// does not. An added node gets the generic description.
TEST_F(CommPortEnumTest, FindAllAddsExistingNodesAfterTheListedOnes) {
    source.devices = {Uart("ttyS2"), Uart("ttyS1")};
    source.probeNames = {"ttyS0", "ttyS1", "ttyS2",   "ttyS3",
                         "ttyS4", "ttyS5", "ttyUSB0", "ttyACM0"};
    source.answers = {{"ttyS0", kNoChip},    {"ttyS3", kUnplugged},   {"ttyS4", kHeld},
                      {"ttyS5", 0},          {"ttyUSB0", kNotOurs},   {"ttyACM0", kUnplugged}};
    EXPECT_EQ(Run(true), 1) << "a port added by trying makes the result 1";
    Strings names{"ttyS1", "ttyS2", "ttyS4", "ttyS5"};
    Strings descriptions{
        "ttyS1 Communications Port",
        "ttyS2 Communications Port",
        "ttyS4 Communications Port (busy)",
        "ttyS5 Communications Port",
    };
    if (kPermissionIsKnown) {  // a port that is there but not ours is still listed
        names.emplace_back("ttyUSB0");
        descriptions.emplace_back("ttyUSB0 Communications Port");
    }
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(Descriptions(), descriptions);
    // list[3] is ttyS5, the second node added by probing, with its number taken from the name.
    EXPECT_EQ(list[3].number, 5);
    // Listed ports are probed once, for their busy mark.
    EXPECT_EQ(source.probed, (Strings{"ttyS1", "ttyS2", "ttyS0", "ttyS3", "ttyS4", "ttyS5",
                                      "ttyUSB0", "ttyACM0"}));
}

// With room for 3, the listed ttyS1 and the probed ttyS4 and ttyS5 fill the list, so ttyS6 is
// never probed.
TEST_F(CommPortEnumTest, FindAllStopsWhenTheListIsFull) {
    source.devices = {Uart("ttyS1")};
    source.probeNames = {"ttyS4", "ttyS5", "ttyS6"};
    source.answers = {{"ttyS4", 0}, {"ttyS5", 0}, {"ttyS6", 0}};
    EXPECT_EQ(Run(true, 3), 1);
    EXPECT_EQ(Names(), (Strings{"ttyS1", "ttyS4", "ttyS5"}));
    EXPECT_EQ(source.probed.back(), "ttyS5");
}

// Without findAll the probe names are ignored and only the listed port is probed, for its busy
// mark.
TEST_F(CommPortEnumTest, WithoutFindAllNoFurtherNodeIsTried) {
    source.devices = {Uart("ttyS1")};
    source.probeNames = {"ttyS4"};
    source.answers = {{"ttyS4", 0}};
    EXPECT_EQ(Run(false), 1);
    EXPECT_EQ(Names(), (Strings{"ttyS1"}));
    EXPECT_EQ(source.probed, (Strings{"ttyS1"}));
}

// With canEnumerate false the device table is never read. With no probe names the list is empty
// though the call returns 1; with probe names only ttyS1, answered 0, is listed.
TEST_F(CommPortEnumTest, WithoutDeviceEnumerationEveryNodeIsTried) {
    source.canEnumerate = false;
    source.devices = {Uart("ttyS1")};  // never seen
    EXPECT_EQ(Run(false), 1);
    EXPECT_EQ(count, 0);

    source.probeNames = {"ttyS0", "ttyS1"};
    source.answers = {{"ttyS1", 0}};
    EXPECT_EQ(Run(false), 1);
    EXPECT_EQ(Names(), (Strings{"ttyS1"}));
}

// A count of zero or below gives -11 and a null list or count gives -10, both before any port is
// probed. The failure is logged with its code.
TEST_F(CommPortEnumTest, ArgumentsAndAnEmptySystem) {
    source.devices = {Uart("ttyS1")};
    count = 0;
    EXPECT_EQ(CommPortEnum(enumerator, list, &count, false, source), -11);
    count = -3;
    EXPECT_EQ(CommPortEnum(enumerator, list, &count, false, source), -11);
    count = 4;
    EXPECT_EQ(CommPortEnum(enumerator, nullptr, &count, false, source), -10);
    EXPECT_EQ(CommPortEnum(enumerator, list, nullptr, false, source), -10);
    EXPECT_TRUE(source.probed.empty());
    EXPECT_NE(korrtest::ReadFile(logPath).find("CommPortEnum failed with error -11"),
              std::string::npos);

    source.devices.clear();
    EXPECT_EQ(Run(true), 0) << "no ports is still success";
    EXPECT_EQ(count, 0);

    KorrSerial silent;  // an enumerator without a log works the same
    source.devices = {Uart("ttyS1")};
    count = 1;
    EXPECT_EQ(CommPortEnum(silent, list, &count, false, source), 1);
}

}  // namespace
