// korrbsl flash as a user runs it, against the in-process simulated instrument (--simulate).
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/Spawn.h"
#include "support/TempDir.h"

namespace {

using korrtest::SpawnResult;

// Each test gets a fresh folder; Run passes args through unchanged, so each case names the
// subcommand itself.
class FlashCli : public ::testing::Test {
  protected:
    // Runs korrbsl with its data folder in the test's own folder.
    SpawnResult Run(const std::vector<std::string>& args) {
        return korrtest::Spawn(KORRBSL_PATH, args, korrtest::DataHomeEnvironment(dir.File("data")));
    }
    // The default log path under the test's data folder; failure messages must name it, and tests
    // read it back.
    std::string LogFile() const {
        return (dir.Path() / "data" / "Korrin" / "KorrBSL" / "Quorra Series 7 Firmware Updater.errors.txt")
            .string();
    }
    // A plain substring test; an empty part always matches because find("") returns 0.
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    korrtest::TempDir dir;
};

// A missing --port, an unknown device type and --port without its value: each exits 2, names
// korrbsl on stderr and prints nothing on stdout.
TEST_F(FlashCli, UsageErrorsExitTwo) {
    const std::vector<std::string> cases[] = {
        {"flash"},
        {"flash", "--simulate", "--device-type", "NOPE"},
        {"flash", "--port"},
    };
    for (const std::vector<std::string>& args : cases) {
        SpawnResult o = Run(args);
        // Prints the argument vector so a failure shows which case it was.
        const std::string shown = ::testing::PrintToString(args);
        EXPECT_EQ(o.status, 2) << shown << "\n" << o.err;
        EXPECT_TRUE(Has(o.err, "korrbsl")) << o.err;
        EXPECT_EQ(o.out, "") << shown;
    }
}

TEST_F(FlashCli, ProgramsTheSimulatedInstrumentAndChecksWhatItProgrammed) {
    SpawnResult o = Run({"flash", "--simulate", "--yes"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    // Checks the four opening lines as one string, so their order and adjacency are checked too.
    EXPECT_TRUE(Has(o.out,
                    "Identifying the instrument on sim0...\nFound Quorra Series 7 (QS7 "
                    "3.55).\nflash resets the instrument's settings to factory values; "
                    "\"korrbsl update --port sim0\" keeps them.\nStarting the firmware loader "
                    "on sim0...\n"))
        << o.out;
    EXPECT_TRUE(Has(o.out, "Uploading new firmware code: 100%")) << o.out;
    EXPECT_TRUE(Has(o.out, "Programmed QS7 3.60 into the Quorra Series 7 in ")) << o.out;
    EXPECT_TRUE(Has(o.out,
                    "The Quorra Series 7 runs QS7 3.60.\nIts self-test: the firmware reports "
                    "itself sound.\nsettings reset to factory values; `korrbsl update` keeps "
                    "them\n"))
        << o.out;
    // A successful run prints nothing at all on stderr.
    EXPECT_EQ(o.err, "");
}

TEST_F(FlashCli, DryRunStopsBeforeTheLoader) {
    SpawnResult o = Run({"flash", "--simulate", "--dry-run"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    // The whole stdout is compared: a dry run prints exactly the identification, the settings
    // warning and the dry-run summary.
    EXPECT_EQ(o.out,
              "Identifying the instrument on sim0...\nFound Quorra Series 7 (QS7 3.55).\nflash resets "
              "the instrument's settings to factory values; \"korrbsl update --port sim0\" keeps "
              "them.\nDry run: programming would go ahead (QS7 3.60 into the Quorra Series 7). Nothing was "
              "erased and the firmware loader was not started.\n");
    // A dry run against another device type still fails with 1 and says nothing was erased.
    o = Run({"flash", "--simulate", "--dry-run", "--device-type", "QE8"});
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_TRUE(Has(o.err, "Nothing was erased")) << o.err;
}

TEST_F(FlashCli, ARunningInstrumentIsProgrammedOnlyWithYes) {
    // No terminal to ask: nothing is touched.
    SpawnResult o = Run({"flash", "--simulate"});
    // Exit 3 means not programmed for want of consent: without a terminal and without --yes
    // nothing goes ahead.
    EXPECT_EQ(o.status, 3) << o.out << o.err;
    EXPECT_TRUE(Has(o.out, "flash resets the instrument's settings to factory values")) << o.out;
    EXPECT_TRUE(Has(o.err, "Not programming: no terminal to ask (--yes goes on). Nothing was "
                           "erased.\n"))
        << o.err;
    EXPECT_FALSE(Has(o.out, "Starting the firmware loader")) << o.out;
}

TEST_F(FlashCli, FirmwareThatFailsItsSelfTestIsAFailure) {
    // One byte of the image changed: it programs, starts and reports itself corrupt.
    std::string text = korrtest::ReadFile(std::string(KORR_FIRMWARE_DIR) + "/QS7 3-60.txt");
    // The character just after the first newline at or past the middle, which is the first
    // character of a line.
    const size_t line = text.find('\n', text.size() / 2) + 1;
    // A '0' becomes '1' and any other character becomes '0', so the character always changes.
    text[line] = text[line] == '0' ? '1' : '0';
    const std::string file = dir.File("QS7 3-60.txt");
    korrtest::WriteFile(file, text);
    SpawnResult o = Run({"flash", "--simulate", "--yes", "--firmware", file});
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_TRUE(Has(o.out, "The Quorra Series 7 runs QS7 3.60.\n")) << o.out;
    EXPECT_TRUE(Has(o.err,
                    "error -1: the new firmware reports itself corrupt\nThe firmware is "
                    "programmed, but it does not run as sound firmware.\n"))
        << o.err;
    // The success reminder about settings is not printed when the self-test fails.
    EXPECT_FALSE(Has(o.out, "settings reset to factory values; `korrbsl update`")) << o.out;
}

TEST_F(FlashCli, VerboseLogGoesToTheDataFolderAndToStderr) {
    SpawnResult o = Run({"flash", "--simulate", "--yes", "-v"});
    ASSERT_EQ(o.status, 0) << o.err;
    // The same verbose line must reach stderr and the log file.
    const std::string line =
        "KorrBSL [sim0, simulated]: BSLConnect connected to device running KorrBSL version 12";
    EXPECT_TRUE(Has(o.err, line)) << o.err;
    EXPECT_TRUE(Has(korrtest::ReadFile(LogFile()), line));
}

TEST_F(FlashCli, FailuresExitOneNamingTheCauseAndTheLog) {
    const std::string firmware = std::string(KORR_FIRMWARE_DIR) + "/QE8 2-10.txt";
    // The QS7 image under a QE8 name: it fits a QS7, but its name says it is for another type.
    const std::string corrupt = dir.File("QS7 9-98.txt");
    korrtest::WriteFile(corrupt, "@1100\n31 40 00 0A\nB2 ZZ 80 5A\n@FFFE\n00 11\nq\n");
    const std::string qs7NamedQe8 = dir.File("QE8 1-00.txt");
    korrtest::WriteFile(qs7NamedQe8,
                        korrtest::ReadFile(std::string(KORR_FIRMWARE_DIR) + "/QS7 3-60.txt"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
        const char* logged;
    } cases[] = {
        {.args = {"flash", "--port", "/dev/korrtest-no-such-port"},
         .message = "error: /dev/korrtest-no-such-port isn't available",
         .logged = "Opening the port failed"},
        {.args = {"flash", "--port", "x", "--firmware", "/no/such/file.txt"},
         .message = "error: cannot read /no/such/file.txt: No such file or directory\n",
         .logged = "BSLLoadTIFile got error 2"},
        // A byte of the file replaced by "ZZ": not a shifted image programmed, but nothing sent.
        {.args = {"flash", "--simulate", "--firmware", corrupt},
         .message = "error: " + corrupt +
                    " is not a valid TI-Text firmware file: reading stopped "
                    "at line 3: \"ZZ\" is not two hex digits\n",
         .logged = ""},  // the reader's lines are details, logged with -v
        // Another product, and an image for another type: refused before anything is erased.
        {.args = {"flash", "--simulate", "--firmware", firmware},
         .message = "error: not programming: found Quorra 8 (QE8 3.55), but this updater is for "
                    "the Quorra Series 7. Nothing was erased (--factory overrides this)\n",
         .logged = "Update refused"},
        {.args = {"flash", "--simulate", "--firmware", qs7NamedQe8, "--device-type", "QS7"},
         .message = "error: not programming: the firmware QE8 1.00 is for the Quorra 8, but the "
                    "instrument is a Quorra Series 7 (QS7 3.55)",
         .logged = "Update refused"},
        // An image that does not fit the type's memory is refused before the instrument is even
        // asked, whatever --factory says: erased first, it would stop half-way.
        {.args = {"flash", "--simulate", "--firmware", firmware, "--device-type", "QS7"},
         .message = "error: not programming: the firmware QE8 2.10 does not fit the Quorra "
                    "Series 7: the bytes 0x10000-0x137FF lie outside the Quorra Series 7's flash "
                    "(0x1100-0xF9FF) and information memory (0x1000-0x10FF). Nothing was erased\n",
         .logged = "Update refused: the image QE8 2.10 does not fit"},
        {.args = {"flash", "--simulate", "--device-type", "qe8", "--factory"},
         .message = "error: not programming: the firmware QS7 3.60 does not fit the Quorra 8: "
                    "the bytes 0x1100-0x20FF lie outside the Quorra 8's flash (0x2100-0x1FF00) "
                    "and information memory (0x1000-0x10BF). Nothing was erased\n",
         .logged = "does not fit"},
    };
    for (const Case& c : cases) {
        SpawnResult o = Run(c.args);
        const std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(o.status, 1) << shown;
        EXPECT_TRUE(Has(o.err, c.message)) << shown << "\n" << o.err;
        // Every failure ends its stderr by naming the log path on a line of its own.
        EXPECT_TRUE(Has(o.err, "The log is in " + LogFile() + "\n")) << shown << "\n" << o.err;
        EXPECT_TRUE(Has(korrtest::ReadFile(LogFile()), c.logged)) << shown;
    }
}

TEST_F(FlashCli, FactoryProgramsAnotherProduct) {
    const std::string firmware = std::string(KORR_FIRMWARE_DIR) + "/QE8 2-10.txt";
    SpawnResult o = Run({"flash", "--simulate", "--yes", "--firmware", firmware, "--factory"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    // With --factory another product is programmed anyway, after a note on stdout.
    EXPECT_TRUE(Has(o.out, "Going on anyway (--factory): found Quorra 8 (QE8 3.55)")) << o.out;
    EXPECT_TRUE(Has(o.out, "Programmed QE8 2.10 into the Quorra 8")) << o.out;
}

TEST_F(FlashCli, SimulatedLinesSaySoAndCarryTheRealDate) {
    ASSERT_EQ(Run({"flash", "--simulate", "--yes", "-v"}).status, 0);
    const std::string log = korrtest::ReadFile(LogFile());
    EXPECT_TRUE(Has(log, " - KorrBSL [sim0, simulated]: BSLConnect connected")) << log;
    // Today's date, not the simulator's clock (which starts on 1 December 2026).
    const std::time_t now = std::time(nullptr);
    // localtime_r fills a caller-owned struct and does not use shared static storage.
    std::tm local{};
    localtime_r(&now, &local);
    char monthYear[16];
    // The padded month-and-year text fits the 16-byte buffer.
    std::strftime(monthYear, sizeof monthYear, " %b %Y ", &local);
    // tm_mday is not zero-padded, so the fifth of a month gives "5 "; the log must start with
    // today's day, month and year.
    EXPECT_EQ(log.rfind(std::to_string(local.tm_mday) + monthYear, 0), 0u) << log;
}

TEST_F(FlashCli, TheHelpNamesTheLogAndAnUnwritableLogIsAWarning) {
    SpawnResult help = Run({"flash", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Has(help.out, LogFile())) << help.out;
    // The folder does not exist, so the log cannot be written there.
    const std::string bad = dir.File("no/such/folder/x.log");
    SpawnResult o = Run({"flash", "--simulate", "--yes", "--log", bad});
    // An unwritable log is only a warning: programming still succeeds with exit 0.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(Has(o.err, "korrbsl: warning: cannot write the log " + bad)) << o.err;
}

}  // namespace
