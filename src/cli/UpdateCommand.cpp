/*
 * Runs a firmware update from the command line. The options are first checked against rules the
 * window enforces through its menus. They are then turned into a session setup, with a simulated
 * instrument when one is asked for. The session is started with an event pump that polls for stop
 * requests. When it returns, one report says what happened, what the instrument now holds and
 * which command goes on from there, as lines of text or as one JSON object. The exit status
 * separates success, settings not back, cancel and failure.
 */
#include "cli/Platform.h"
#include "cli/UpdateCommand.h"


#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/SerialNumberRule.h"
#include "app/UpdateSession.h"
#include "cli/DataFolder.h"
#include "cli/ErrorText.h"
#include "cli/JsonLine.h"
#include "cli/PortsCommand.h"
#include "cli/UpdateInterrupts.h"
#include "cli/UpdateUi.h"
#include "host/SimUpdateTarget.h"
#include "serial/Clock.h"

namespace korrcli {

namespace {

// CLI11 fills one instance at parse time. simTime defaults to "real", which is why CheckUsage
// tests whether an option was given with count and not by its value.
struct UpdateOptions {
    std::string port;
    std::string firmware;
    bool rep = false;
    bool factory = false;
    std::string newSerial;
    bool dontErase = false;
    bool yes = false;
    bool restoreLeftSettings = false;
    bool dryRun = false;
    bool json = false;
    bool simulate = false;
    std::string simTime = "real";
    korrsim::SimOptions sim;
};

// The simulator's own options, which make sense only with --simulate.
constexpr const char* kSimOnlyOptions[] = {"--type",          "--firmware-version",
                                           "--loader-active", "--loader-waiting",
                                           "--no-loader",     "--loader-version-lines",
                                           "--seed",          "--lose",
                                           "--corrupt",       "--noise",
                                           "--sim-time"};

// Codes missing from this table fall back to the system's meaning in ResultMeaning.
constexpr CodeText kResultTexts[] = {
    {.code = -1, .text = "the instrument or its loader refused"},
    {.code = -10, .text = "there is no firmware image to send"},
    {.code = -11, .text = "the firmware image or the memory map is out of range for the loader"},
    {.code = -20, .text = "no usable connection to the instrument"},
    {.code = -21, .text = "no answer from the instrument"},
    {.code = -30, .text = "the instrument's answer was not understood"},
    {.code = -40, .text = "cancelled"},
    {.code = -60, .text = "out of memory"},
    {.code = -65, .text = "the instrument's data storage chip reports errors"},
    {.code = -80, .text = "the firmware loader answers instead of the firmware"},
    {.code = -81, .text = "the firmware loader is waiting instead of the firmware"},
    {.code = -100, .text = "the firmware file is not valid TI-Text"},
    {.code = -101, .text = "the built-in firmware image is damaged"},
    {.code = -103, .text = "the firmware image does not fit the instrument"},
    {.code = -105, .text = "the settings file could not be opened"},
    {.code = -106, .text = "the settings file could not be read"},
    {.code = -110, .text = "the firmware loader did not answer"},
    {.code = -112, .text = "the instrument has no working firmware loader"},
    {.code = -120, .text = "the instrument's firmware is too old for an update"},
    {.code = -121, .text = "the instrument is of another type"},
    {.code = -130, .text = "the instrument's battery is too low"},
    {.code = -140, .text = "another update uses this instrument's settings file"},
};

// A failed loader step says whether the loader refused or the line damaged what went to and fro;
// the code alone (-1) cannot.
std::string ResultMeaning(int32_t code, const korr::UpdateSession& session) {
    if (session.LoaderFailure() != korr::LoaderTrouble::None) return session.LoaderFailureMeaning();
    return CodeMeaning(kResultTexts, code, SystemErrorMeaning(code).c_str());
}

std::string SimulationFolder(const std::string& dataFolder) {
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "simulated";
    std::error_code ec;
    // When the folder already exists, ec stays clear and the subfolder is used. When creation
    // fails, the plain data folder is used instead.
    std::filesystem::create_directories(folder, ec);
    return ec ? dataFolder : folder.string();
}

int UsageError(const std::string& what) {
    return ReportUsageError("update", what);
}

// The usage rules the window's menus enforce by what they offer.
std::optional<int> CheckUsage(const UpdateOptions& o, const CLI::App& sub) {
    if (!o.simulate) {
        // count counts only what was typed, so a default value such as simTime's never trips the
        // rule.
        for (const char* name : kSimOnlyOptions) {
            if (sub.count(name) > 0) return UsageError(std::string(name) + " needs --simulate");
        }
    }
    // Only a simulation may go without a port, and it then uses "sim0". Otherwise the known ports
    // are listed to stderr so the user can choose one.
    if (o.port.empty() && !o.simulate) {
        std::fprintf(stderr, "korrbsl update: --port is required; the serial ports are:\n");
        PrintPortList(stderr, false, nullptr);
        return kExitUsage;
    }
    // The rules are tested in this order, and only the first broken rule is reported.
    if (!o.firmware.empty() && !o.rep && !o.factory)
        return UsageError("--firmware needs --rep or --factory");
    if (!o.newSerial.empty() && !o.factory) return UsageError("--new-serial needs --factory");
    if (o.dontErase && !o.factory) return UsageError("--dont-erase needs --factory");
    if (!o.newSerial.empty()) {
        const std::string problem = korr::SerialNumberProblem(o.newSerial);
        if (!problem.empty()) return UsageError("--new-serial is refused: " + problem);
    }
    // RunUpdate later dereferences FindInstrumentType's result without a check, which relies on
    // this refusal.
    if (o.simulate && korrsim::FindInstrumentType(o.sim.type) == nullptr)
        return UsageError("unknown simulated device type \"" + o.sim.type + "\"");
    return std::nullopt;
}

korr::AppSetup SetupFor(const UpdateOptions& o) {
    korr::AppSetup setup;
    setup.dataFolder = DataFolder();
    // A simulated instrument's settings must never be taken for a real one's.
    if (o.simulate) setup.dataFolder = SimulationFolder(setup.dataFolder);
    setup.factoryMode = o.factory;
    // Factory mode implies representative mode.
    setup.repMode = o.rep || o.factory;
    setup.portName = o.port;
    return setup;
}

// The command that goes on from where an update ended; empty when there is none (or the
// instrument was a simulated one, gone with this run).
std::string NextCommand(const UpdateOptions& o, const korr::UpdateOutcome& outcome) {
    if (o.simulate) return "";
    const std::string port = "--port " + o.port;
    switch (outcome.next) {
        case korr::NextStep::None:
            break;
        // --factory wins over --rep. For example, --rep --factory --firmware f.txt on ttyUSB0
        // gives: korrbsl update --port ttyUSB0 --factory --firmware "f.txt".
        case korr::NextStep::UpdateAgain: {
            std::string command = "korrbsl update " + port;
            if (o.factory) command += " --factory";
            if (o.rep && !o.factory) command += " --rep";
            if (!o.firmware.empty()) command += " --firmware \"" + o.firmware + "\"";
            return command;
        }
        case korr::NextStep::RestoreSettings:
            return "korrbsl settings restore " + port + " \"" + outcome.settingsFile + "\"";
    }
    return "";
}

// The next command, and what it does.
std::string NextCommandLine(const korr::UpdateOutcome& outcome, const std::string& command) {
    // An Untouched instrument needs the cause mended first. The three unfinished states need the
    // update finished. Updated falls through to the settings-restore wording.
    switch (outcome.holds) {
        case korr::InstrumentHolds::Untouched:
            return "Next, once the cause is mended: " + command;
        case korr::InstrumentHolds::LoaderWaiting:
        case korr::InstrumentHolds::HalfProgrammed:
        case korr::InstrumentHolds::Unchecked:
            return "Next: " + command + " (finishes the update" +
                   (outcome.settingsFile.empty() ? ")" : " and puts the kept settings back)");
        case korr::InstrumentHolds::Updated:
            break;
    }
    return "Next: " + command + " (puts the kept settings back)";
}

// Another instrument's settings go into this one only when asked for on purpose: a question
// nobody can answer keeps the file aside.
korr::LeftSettingsChoice LeftSettingsChoiceFor(const UpdateOptions& o, bool terminal) {
    // The priority is an explicit restore, then keeping the file aside under --yes or without a
    // terminal on stdin, and only otherwise asking.
    if (o.restoreLeftSettings) return korr::LeftSettingsChoice::Restore;
    if (o.yes || !terminal) return korr::LeftSettingsChoice::KeepAside;
    return korr::LeftSettingsChoice::Ask;
}

// The end of the last line: what became of the settings.
std::string SettingsEnding(const korr::UpdateSession& session) {
    const std::string& kept = session.KeptSettingsFile();
    const std::string& missing = session.MissingSettings();
    switch (session.SettingsResult()) {
        case korr::SettingsOutcome::Restored:
            return " and its settings restored.";
        case korr::SettingsOutcome::NotKept:
            return "; it keeps no settings across an update.";
        case korr::SettingsOutcome::PartlyRestored:
            // For a partial restore, lost settings are named when the session lists them.
            // Otherwise the message only says the settings did not all go back.
            if (!missing.empty()) {
                return "; some of its settings could not be saved and are lost (" + missing + ")" +
                       (kept.empty() ? "." : "; the settings file is kept in " + kept + ".");
            }
            return "; its settings did not all go back" +
                   (kept.empty() ? std::string(".") : " and are kept in " + kept + ".");
        case korr::SettingsOutcome::NotRestored:
            break;
    }
    return "; its settings were NOT restored" +
           (kept.empty() ? std::string(".") : " (the settings file is kept in " + kept + ").");
}

// The last lines: what happened, what the instrument holds now and what goes on from there.
void ReportResult(const UpdateOptions& o, korr::UpdateSession& session, int32_t result,
                  uint32_t seconds) {
    const korr::AppState& state = session.State();
    const std::string verdict = korr::DryRunVerdict(session.DryRun(), state.productName);
    const korr::UpdateOutcome& outcome = session.Outcome();
    const std::string next = NextCommand(o, outcome);
    // JSON puts everything on one line on stdout. The settings field is left out of dry runs, and
    // after a failure it is always "not restored".
    if (o.json) {
        JsonLine line("result");
        line.Add("code", int64_t{result})
            .Add("meaning", result < 0 ? ResultMeaning(result, session)
                            : o.dryRun ? verdict
                                       : std::string("updated"))
            .Add("seconds", int64_t{seconds})
            .Add("log", state.errorLogPath)
            .Add("settings-kept", session.KeptSettingsFile())
            .Add("instrument", korr::HoldsName(outcome.holds))
            .Add("next", next)
            .Add("settings-missing", session.MissingSettings());
        if (!o.dryRun) {
            line.Add("settings", result >= 0 ? korr::SettingsOutcomeName(session.SettingsResult())
                                             : "not restored");
        }
        if (o.dryRun) line.Add("dry-run", true);
        line.Write(stdout);
        return;
    }
    if (result < 0) {
        // Only the cancel code with continueFlag cleared is reported as a stop. Any other failure
        // gets its meaning from ResultMeaning.
        const bool stopped = result == korr::kUpdateCancelled && !state.continueFlag;
        // The command's last line tells where the log is.
        ReportError(result,
                    stopped ? "the update was stopped" : ResultMeaning(result, session).c_str());
        // A failed dry run does not print the outcome or the next-command lines, because the
        // instrument was not changed.
        if (o.dryRun) {
            std::fprintf(stderr,
                         "Dry run: a real update would stop here. Nothing was erased; the "
                         "instrument was left as it was.\n");
            return;
        }
        std::fprintf(stderr, "%s\n", korr::OutcomeText(outcome, state.productName).c_str());
        if (!next.empty()) std::fprintf(stderr, "%s\n", NextCommandLine(outcome, next).c_str());
        return;
    }
    if (o.dryRun) {
        std::printf("Dry run: %s. Nothing was erased; the instrument was left as it was.\n",
                    verdict.c_str());
        return;
    }
    const char* simulated = o.simulate ? "simulated " : "";
    std::printf("The %s%s was updated to %s%s\n", simulated, state.productName.c_str(),
                session.Host().image.name, SettingsEnding(session).c_str());
}

// What a stop asked for now will do, said at once: the update may still run for a while.
const char* StopWillDo(korr::UpdateStage stage) {
    // Checking changes nothing. The loader stages stop at the loader's next step. Programmed and
    // Restored fall through to the last text, where the update finishes anyway.
    switch (stage) {
        case korr::UpdateStage::Checking:
            return "Stopping before the firmware loader starts: nothing on the instrument is "
                   "changed.";
        case korr::UpdateStage::LoaderStarting:
        case korr::UpdateStage::Erasing:
            return "Stopping at the loader's next step; the last lines say what that leaves "
                   "and how to finish the update.";
        case korr::UpdateStage::Programmed:
        case korr::UpdateStage::Restored:
            break;
    }
    return "The new firmware is already programmed: the update finishes its last steps "
           "instead of stopping.";
}

int ExitStatus(int32_t result, const CliUserInterface& ui, const korr::UpdateSession& session,
               bool dryRun) {
    // A success exits 0 only when every setting came back or the instrument keeps none. For
    // example, PartlyRestored gives kExitSettingsNotBack, while a successful dry run always gives
    // kExitOk.
    if (result >= 0) {
        if (dryRun) return kExitOk;  // nothing was erased, nothing had to come back
        const korr::SettingsOutcome s = session.SettingsResult();
        const bool allBack =
            s == korr::SettingsOutcome::Restored || s == korr::SettingsOutcome::NotKept;
        return allBack ? kExitOk : kExitSettingsNotBack;
    }
    // Among failures, a cancel the interface recorded is told apart from every other cause.
    return ui.Cancelled() ? kExitCancelled : kExitFailed;
}

// Everything an update needs before Start: the image, the toggles.
int32_t Prepare(const UpdateOptions& o, korr::UpdateSession& session) {
    // A negative image status means the session could not load its own firmware image. The
    // constructor's error is shown and its code is returned without going further.
    if (session.Host().image.status < 0) {
        session.ShowConstructorError();
        return session.Host().image.status;
    }
    if (!o.firmware.empty()) {
        const int32_t r = session.OpenFirmwareFile(o.firmware);
        if (r < 0) return r;
    }
    if (!o.newSerial.empty()) {
        session.SetReplaceSerialNumber(true);
        session.SetNewSerialNumber(o.newSerial);
    }
    session.SetDontEraseData(o.dontErase);
    session.SetDryRun(o.dryRun);
    return 1;
}

int RunUpdate(const UpdateOptions& o, const CLI::App& sub, CommandLog& log) {
    if (auto usage = CheckUsage(o, sub)) return *usage;

    // The instrument outlives the session, whose loader engine lets go of the port last.
    std::optional<korrsim::SimUpdateTarget> sim;
    korr::AppSetup setup = SetupFor(o);
    if (o.simulate) {
        // The third argument picks real time when simTime is "real". The session then uses
        // whatever port the simulated instrument reports.
        sim.emplace(o.sim, *korrsim::FindInstrumentType(o.sim.type), o.simTime == "real",
                    o.port.empty() ? "sim0" : o.port);
        setup.portName = sim->Port();
    }
    log.ConcernPort(setup.portName, o.simulate);
    // Whether stdin is a terminal decides both whether the interface may ask questions and which
    // left-settings choice is used.
    const bool terminal = IsTerminal(stdin);
    CliUserInterface ui({.json = o.json, .yes = o.yes, .askTerminal = terminal});
    korr::UpdateSession session(ui, setup, log.Log());
    session.State().leftSettingsChoice = LeftSettingsChoiceFor(o, terminal);
    const int32_t prepared = Prepare(o, session);
    // A preparation failure is reported with 0 seconds, before any stop handling is installed.
    if (prepared < 0) {
        ReportResult(o, session, prepared, 0);
        return kExitFailed;
    }

    // The first callback has the session warn against stopping. The second ends the progress line,
    // says what a stop does at the current stage (with "Asked to end." when the request came from
    // outside) and abandons the update.
    UpdateInterrupts interrupts([&] { session.WarnAgainstStopping(); },
                                [&](bool asked) {
                                    ui.EndLine();
                                    std::fprintf(stderr, "%s%s\n",
                                                 asked ? "Asked to end. " : "",
                                                 StopWillDo(session.Stage()));
                                    session.AbandonUpdate();
                                });
    ui.SetEventHandler([&] { interrupts.Poll(); });
    // Each wait sleeps at most 100 ms before polling, so a stop is noticed within about that time.
    // For example, a wait of 2500 ms sleeps only 100 ms per call.
    korr::SetEventPump([&](uint32_t maxMs) {
        korr::SleepMs(maxMs < 100 ? maxMs : 100);
        interrupts.Poll();
    });

    if (!session.StartRequested()) return kExitUsage;
    const uint32_t start = korr::TickMs();
    const int32_t result = session.timerStartTimer();
    // The duration is taken around timerStartTimer only, so it excludes checks and preparation.
    const uint32_t seconds = korr::ElapsedSeconds(start, korr::TickMs());
    // The pump is cleared once the session returns, because its lambda refers to interrupts, which
    // ends with this function.
    korr::SetEventPump(nullptr);
    ui.EndLine();
    ReportResult(o, session, result, seconds);
    return ExitStatus(result, ui, session, o.dryRun);
}

}  // namespace

// The sub pointer is captured so that CheckUsage can ask at run time which options were given.
void RegisterUpdateCommand(CLI::App& app, Commands& commands) {
    CLI::App* sub = app.add_subcommand(
        "update", "Update an instrument's firmware, keeping its settings (the window's Start)");
    auto o = std::make_shared<UpdateOptions>();
    sub->add_option("--port", o->port, "serial port of the instrument (ttyUSB0 or a path)");
    // CLI::ExistingFile refuses a missing file at parse time, before any usage rule is checked.
    sub->add_option("--firmware", o->firmware, "TI-Text file to install (needs --rep or --factory)")
        ->check(CLI::ExistingFile);
    sub->add_flag("--rep", o->rep, "representative mode: other firmware files may be installed");
    sub->add_flag("--factory", o->factory,
                  "factory mode: any device, no newer-firmware question, --new-serial, "
                  "--dont-erase");
    sub->add_option("--new-serial", o->newSerial, "give the instrument this serial number");
    sub->add_flag("--dont-erase", o->dontErase, "keep the instrument's stored data");
    sub->add_flag("--yes", o->yes,
                  "answer OK to every OK/Cancel question (a settings file of another update is "
                  "kept aside, not restored)");
    sub->add_flag("--restore-left-settings", o->restoreLeftSettings,
                  "restore a settings file an unfinished update left even when nothing ties it "
                  "to this instrument");
    sub->add_flag("--dry-run", o->dryRun,
                  "run every check up to the first erase, then stop without starting the "
                  "loader: exit 0 when a real update would go ahead");
    sub->add_flag("--json", o->json, "one JSON object a line on stdout, for scripts");
    AddLogOptions(sub, commands.logOptions);
    sub->add_flag("--simulate", o->simulate,
                  "update the built-in simulated instrument instead of a real one");
    sub->add_option("--sim-time", o->simTime, "simulated time: real (default) or virtual")
        ->check(CLI::IsMember({"real", "virtual"}));
    // The simulator's own options fill o->sim, and CheckUsage refuses every one in kSimOnlyOptions
    // that is given without --simulate.
    korrsim::AddSimOptions(*sub, o->sim);
    commands.entries.emplace_back(
        sub, [o, sub, &commands] { return RunUpdate(*o, *sub, commands.log); });
}

}  // namespace korrcli
