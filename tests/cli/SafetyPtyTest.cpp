// korrbsl as a technician meets it, against korrsim on a pseudo-terminal in real time: nothing
// is erased on an instrument that is not the right one, a cancel stops where it says, and a
// later run programs an instrument left half-programmed and checks what it programmed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/OutputText.h"
#include "support/SmallFirmware.h"
#include "support/Spawn.h"
#include "support/TempDir.h"

namespace {

using korrtest::ChildProcess;
using korrtest::Has;

// The first line of calibration data korrsim --calibration puts at 0x1000, as its dump shows it.
constexpr const char* kCalibrationLine = "@1000\n5A 5B 58 59 5E 5F 5C 5D 52 53 50 51 56 57 54 55";

// korrsim on a link in the test's folder; its flash is dumped when it is stopped.
class Korrsim {
  public:
    Korrsim(korrtest::TempDir& dir, const std::vector<std::string>& options)
        : port_(dir.File("port")), dump_(dir.File("flash.txt")), child_(Args(options)) {}

    // The start counts only if korrsim's first line, read within 5000, begins with "/dev/". Any
    // other first line leaves Started false and the test's ASSERT stops.
    bool Started() { return child_.ReadLine(5000).rfind("/dev/", 0) == 0; }
    const std::string& Port() const { return port_; }
    // Stops korrsim and returns its flash as TI-Text.
    std::string StopAndDump() {
        // A nonzero exit returns a message in place of the dump text, so a comparison against a
        // dump fails visibly instead of reading a file that was never rewritten.
        child_.Signal(SIGTERM);
        if (child_.Wait(5000) != 0) return "korrsim did not stop";
        return korrtest::ReadFile(dump_);
    }

  private:
    // The korrsim path comes first, then the link and dump options, then the caller's options. For
    // example {"--calibration"} gives KORRSIM_PATH --link <dir>/port --dump-flash <dir>/flash.txt
    // --calibration.
    std::vector<std::string> Args(const std::vector<std::string>& options) const {
        std::vector<std::string> args{KORRSIM_PATH, "--link", port_, "--dump-flash", dump_};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    // Members are set in declaration order. Args reads port_ and dump_ while child_ is being
    // built, so child_ must stay declared after them or korrsim starts with empty paths.
    std::string port_;
    std::string dump_;
    ChildProcess child_;
};

class SafetyPty : public ::testing::Test {
  protected:
    // Points korrbsl's data folder at data inside the test folder, so the kept settings and the
    // log that the tests check are written there.
    std::vector<std::string> Env() const { return korrtest::DataHomeEnvironment(dir.File("data")); }
    korrtest::SpawnResult Korrbsl(const std::vector<std::string>& args) {
        return korrtest::SpawnCombined(KORRBSL_PATH, args, Env());
    }
    // A firmware file small enough to program in a few seconds at 9600 baud.
    std::string SmallFirmware(int bytes) {
        // The name gives the image its type and version: a later test expects "Programmed QS7
        // 9.99" after flashing this file.
        const std::string file = dir.File("QS7 9-99.txt");
        korrtest::WriteFile(file, korrtest::SmallFirmwareText(bytes));
        return file;
    }

    korrtest::TempDir dir;
};

TEST_F(SafetyPty, AnotherProductIsRefusedWithNothingErased) {
    // A QE8 instrument with calibration data: flash must refuse it before starting the loader, and
    // the dump taken afterwards must still show the calibration line.
    Korrsim sim(dir, {"--type", "QE8", "--calibration"});
    ASSERT_TRUE(sim.Started());
    const korrtest::SpawnResult r = Korrbsl({"flash", "--port", sim.Port()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out,
                    "found Quorra 8 (QE8 3.55), but this updater is for the Quorra "
                    "Series 7. Nothing was erased"))
        << r.out;
    EXPECT_FALSE(Has(r.out, "Starting the firmware loader")) << r.out;
    EXPECT_TRUE(Has(sim.StopAndDump(), kCalibrationLine)) << "the information memory is intact";
}

// A corrupt file and an image that does not fit the instrument are refused by flash and by
// update alike, and the instrument's flash is exactly what it was.
TEST_F(SafetyPty, ACorruptOrMisfittingFileLeavesTheFlashUntouched) {
    std::string untouched;
    {
        Korrsim fresh(dir, {"--calibration"});
        ASSERT_TRUE(fresh.Started());
        untouched = fresh.StopAndDump();
    }
    ASSERT_TRUE(Has(untouched, kCalibrationLine));
    const std::string corrupt = dir.File("QS7 9-98.txt");
    std::string text = korrtest::SmallFirmwareText(64);
    // find locates the first "0B " and replacing two characters turns "0B" into "ZZ" while keeping
    // the blank after it.
    text.replace(text.find("0B "), 2, "ZZ");  // the first byte, at 0x1100
    korrtest::WriteFile(corrupt, text);
    const std::string quorra8 = dir.File("QS7 9-99.txt");
    // The QE8 image is saved under a QS7 name, so only its contents can get it refused.
    korrtest::WriteFile(quorra8, korrtest::ReadFile(KORR_FIRMWARE_DIR "/QE8 2-10.txt"));

    Korrsim sim(dir, {"--calibration"});
    ASSERT_TRUE(sim.Started());
    const struct Case {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"flash", "--port", sim.Port(), "--firmware", corrupt}, "\"ZZ\" is not two hex digits"},
        {{"flash", "--port", sim.Port(), "--firmware", quorra8},
         "does not fit the Quorra Series 7: the bytes 0x10000-0x137FF lie outside"},
        {{"update", "--port", sim.Port(), "--rep", "--firmware", quorra8},
         "error -103: the firmware image does not fit the instrument"},
    };
    // All three runs share one korrsim. Each run must exit 1 before any "Erasing" line, and the
    // dump is compared only after the last run.
    for (const Case& c : cases) {
        const korrtest::SpawnResult r = Korrbsl(c.args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(Has(r.out, c.said)) << r.out;
        EXPECT_FALSE(Has(r.out, "Erasing")) << r.out;
    }
    // The dump must match the baseline character for character, not only in the calibration line.
    EXPECT_EQ(sim.StopAndDump(), untouched) << "the flash is exactly as it was";
}

TEST_F(SafetyPty, CtrlCWhileTheLoaderStartsErasesNothing) {
    Korrsim sim(dir, {"--calibration"});
    ASSERT_TRUE(sim.Started());
    ChildProcess flash({KORRBSL_PATH, "flash", "--port", sim.Port(), "--yes"}, Env(), true);
    // The run waits up to 10000 for the loader-start line, then sends SIGINT. The cancel thus
    // lands after the loader is started and before anything is erased.
    ASSERT_TRUE(flash.WaitForLine("Starting the firmware loader", 10000)) << flash.Output();
    flash.Signal(SIGINT);
    EXPECT_EQ(flash.Wait(15000), 1) << flash.Output();
    EXPECT_TRUE(Has(flash.Output(), "Cancelled. Nothing was erased, but the instrument may now "
                                    "wait in its firmware loader"))
        << flash.Output();
    EXPECT_FALSE(Has(flash.Output(), "Erasing")) << flash.Output();
    EXPECT_TRUE(Has(sim.StopAndDump(), kCalibrationLine)) << "the information memory is intact";
}

TEST_F(SafetyPty, ALaterRunReprogramsAnInstrumentCancelledMidUploadAndChecksIt) {
    // 1200 bytes keeps the upload short at 9600 baud but long enough to cancel while it is still
    // under way.
    const std::string firmware = SmallFirmware(1200);
    Korrsim sim(dir, {});
    // The inner scope ends the first ChildProcess before the second run opens the same port.
    ASSERT_TRUE(sim.Started());
    {
        // SIGTERM cancels as Ctrl-C does.
        ChildProcess flash(
            {KORRBSL_PATH, "flash", "--port", sim.Port(), "--firmware", firmware, "--yes"}, Env(),
            true);
        // The cancel is sent as soon as the upload reports 0%, so the instrument is left in its
        // loader with part of the firmware programmed.
        ASSERT_TRUE(flash.WaitForLine("Uploading new firmware code: 0%", 60000)) << flash.Output();
        flash.Signal(SIGTERM);
        EXPECT_EQ(flash.Wait(15000), 1) << flash.Output();
        EXPECT_TRUE(Has(flash.Output(),
                        "Cancelled. The instrument is half-programmed and cannot start its "
                        "firmware: its loader waits.\nNext: korrbsl flash --port " +
                            sim.Port() + " --firmware \"" + firmware + "\" (finishes the job)\n"))
            << flash.Output();
    }
    const korrtest::SpawnResult again =
        Korrbsl({"flash", "--port", sim.Port(), "--firmware", firmware});
    EXPECT_TRUE(Has(again.out, "The firmware loader answers: going on")) << again.out;
    EXPECT_TRUE(Has(again.out, "Programmed QS7 9.99")) << again.out;
    // The small test image carries no sound identity block: programmed, it starts but fails its
    // self-test, and flash says so instead of claiming success.
    EXPECT_EQ(again.status, 1) << again.out;
    EXPECT_TRUE(Has(again.out, "error -1: the new firmware reports itself corrupt\nThe firmware "
                               "is programmed, but it does not run as sound firmware.\n"))
        << again.out;
    // These are the first bytes SmallFirmwareText gives at 0x1100. The dump proves they were
    // actually written, not just reported as written.
    EXPECT_TRUE(Has(sim.StopAndDump(), "@1100\n0B 30 55 7A")) << "the new firmware is in flash";
}

TEST_F(SafetyPty, IdentifyTellsOfAnInterruptedUpdateAndTheSettingsItKept) {
    const std::string kept = dir.File("data/Korrin/KorrBSL/Quorra Series 7.settings.txt");
    const struct Case {
        const char* option;
        const char* state;
        bool settingsKept;
    } cases[] = {{.option = "--loader-active", .state = "active", .settingsKept = false},
                 {.option = "--loader-waiting", .state = "waiting", .settingsKept = true}};
    // Both cases share one folder. The settings file is written only in the waiting case and the
    // active case runs first, so the active case runs without it; reversing the order would change
    // what that case sees.
    for (const Case& c : cases) {
        Korrsim sim(dir, {c.option});
        ASSERT_TRUE(sim.Started());
        if (c.settingsKept) {
            std::filesystem::create_directories(dir.File("data/Korrin/KorrBSL"));
            korrtest::WriteFile(kept, "sn=QS7-104233\n");
        }
        const korrtest::SpawnResult r = Korrbsl({"identify", "--port", sim.Port()});
        EXPECT_EQ(r.status, 1) << r.out;
        const std::string update = "\"korrbsl update --port " + sim.Port() + "\" finishes it";
        // Only the waiting case, which has settings kept, extends the hint with the kept file's
        // path and the warning about flash.
        const std::string hint =
            c.settingsKept ? update + " and puts back the settings it kept in \"" + kept +
                                 "\" (\"korrbsl flash\" would leave the instrument with factory "
                                 "settings)\n"
                           : update + "\n";
        EXPECT_TRUE(Has(r.out, "error: on " + sim.Port() + " the instrument's firmware loader is " +
                                   c.state + ": an update was interrupted; " + hint))
            << r.out;
    }
}

TEST_F(SafetyPty, DryRunsLeaveTheInstrumentRunningItsFirmware) {
    const std::vector<std::string> commands[] = {{"flash", "--dry-run"},
                                                 {"update", "--dry-run", "--yes"}};
    // Each dry run gets a fresh korrsim. Identify afterwards must still find the running firmware,
    // "QS7 3.55", and the dump must keep the calibration line.
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        Korrsim sim(dir, {"--calibration"});
        ASSERT_TRUE(sim.Started());
        std::vector<std::string> args = command;
        // --port and the port are appended after the command's own options.
        args.insert(args.end(), {"--port", sim.Port()});
        const korrtest::SpawnResult r = Korrbsl(args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(Has(r.out, "Dry run: ")) << r.out;
        EXPECT_FALSE(Has(r.out, "Starting the firmware loader")) << r.out;
        const korrtest::SpawnResult identify = Korrbsl({"identify", "--port", sim.Port()});
        EXPECT_EQ(identify.status, 0) << identify.out;
        EXPECT_TRUE(Has(identify.out, "QS7 3.55")) << identify.out;
        EXPECT_TRUE(Has(sim.StopAndDump(), kCalibrationLine)) << "the information memory is intact";
    }
}

TEST_F(SafetyPty, FlashTellsALossyLineFromTheLoadersRefusal) {
    Korrsim sim(dir, {"--lose", "0.004", "--seed", "3"});
    ASSERT_TRUE(sim.Started());
    // With korrsim dropping bytes, flash must name the line as the cause and must not report it as
    // a refusal by the loader.
    const korrtest::SpawnResult r = Korrbsl({"flash", "--yes", "--port", sim.Port()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out,
                    "the line is losing or garbling bytes (check the cable and its "
                    "connections)\n"))
        << r.out;
    EXPECT_FALSE(Has(r.out, "the firmware loader refused the command")) << r.out;
}

TEST_F(SafetyPty, FlashOnALoaderNamesTheKeptSettingsAndAsksFirst) {
    const std::string kept = dir.File("data/Korrin/KorrBSL/Quorra Series 7.settings.txt");
    std::filesystem::create_directories(dir.File("data/Korrin/KorrBSL"));
    korrtest::WriteFile(kept, "sn=QS7-104233\n");
    Korrsim sim(dir, {"--loader-waiting"});
    ASSERT_TRUE(sim.Started());
    // Without --yes this run exits 3 after naming the kept settings, and nothing is erased.
    const korrtest::SpawnResult r = Korrbsl({"flash", "--port", sim.Port()});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(Has(r.out, "The interrupted update kept the instrument's settings in \"" + kept +
                               "\"; flash programs without them"))
        << r.out;
    EXPECT_FALSE(Has(r.out, "Erasing")) << r.out;
}

}  // namespace
