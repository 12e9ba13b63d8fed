/*
 * Shows an updater's status, progress, messages and OK/Cancel questions on a console in one of
 * three styles: JSON lines on stdout, a single redrawn status-and-bar line when stdout is a
 * terminal, or plain lines. In the terminal style one line stays open for redrawing. EndLine
 * closes it before anything else is printed, so stderr messages start on a fresh line. A declined
 * question sets cancelled_.
 */
#include "cli/Platform.h"
#include "cli/UpdateUi.h"


#include <cctype>
#include <iostream>

#include "cli/JsonLine.h"

namespace korrcli {

namespace {

const char* RoleName(korr::FileRole role) {
    switch (role) {
        case korr::FileRole::ErrorLog:
            return "log";
        case korr::FileRole::SettingsFile:
            return "settings";
        case korr::FileRole::SettingsKept:
            return "settings-kept";
        case korr::FileRole::SettingsMovedAside:
            return "settings-moved-aside";
    }
    return "file";
}

const char* KindName(korr::MessageKind kind) {
    switch (kind) {
        case korr::MessageKind::Warning:
            return "warning";
        case korr::MessageKind::Error:
            return "error";
        case korr::MessageKind::Information:
            return "information";
        case korr::MessageKind::Confirmation:
            return "confirmation";
        case korr::MessageKind::Custom:
            break;
    }
    return "custom";
}

// Lowercases a copy, so "OK", "Yes" and "Y" count as yes; anything else, including an empty line
// or added spaces, counts as Cancel.
bool IsYes(std::string answer) {
    for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return answer == "ok" || answer == "o" || answer == "y" || answer == "yes";
}

}  // namespace

CliUserInterface::CliUserInterface(const UpdateUiOptions& options)
    : options_(options), terminal_(!options.json && IsTerminal(stdout)) {}

void CliUserInterface::EndLine() {
    if (!lineOpen_) return;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    lineOpen_ = false;
}

void CliUserInterface::DrawLine() {
    constexpr int kWidth = 30;
    // Redraws from column 0: the status padded or cut to 48 characters, then a 30-cell bar; at 50%
    // filled is 50*30/100 = 15, giving 15 '#' and 15 spaces before " 50%".
    const int filled = progress_ * kWidth / 100;
    std::printf("\r%-48.48s [%.*s%*s] %3d%%", status_.c_str(), filled,
                "##############################", kWidth - filled, "", progress_);
    std::fflush(stdout);
    lineOpen_ = true;
}

void CliUserInterface::SetText(korr::Control control, const std::string& text) {
    // Only the status text control is shown. On a terminal the open line is ended first, so each
    // status starts a new line and earlier ones stay visible above it.
    if (control != korr::Control::statusText || text.empty()) return;
    if (options_.json) {
        JsonLine("status").Add("text", text).Write(stdout);
        return;
    }
    status_ = text;
    if (terminal_) {
        EndLine();
        DrawLine();
        return;
    }
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void CliUserInterface::SetProgress(int position) {
    if (position == progress_) return;
    progress_ = position;
    if (options_.json) {
        JsonLine("progress").Add("position", int64_t{position}).Write(stdout);
        return;
    }
    if (terminal_) {
        // Before the first status, or after a message closed the line, progress is recorded but
        // not drawn.
        if (lineOpen_) DrawLine();
        return;
    }
    // Plain output: a line every tenth of the way.
    if (position / 10 > lastPlainTenth_) {
        lastPlainTenth_ = position / 10;
        std::printf("  %d%%\n", position);
        std::fflush(stdout);
    } else if (position < lastPlainTenth_ * 10) {
        // Going backwards, for example from 80% to 20% for a new stage, lowers the mark to 2, so
        // 30% prints again instead of nothing until 90%.
        lastPlainTenth_ = position / 10;
    }
}

void CliUserInterface::ShowMessageBox(const std::string& text, const std::string& title,
                                      korr::MessageKind kind) {
    if (options_.json) {
        JsonLine("box")
            .Add("title", title)
            .Add("kind", KindName(kind))
            .Add("text", text)
            .Write(stdout);
    } else {
        EndLine();
    }
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

int CliUserInterface::Answer(const std::string& title) {
    // --yes answers OK without asking; with no terminal the answer is Cancel rather than waiting,
    // and end of input also means Cancel.
    if (options_.yes) return korr::kAnswerOk;
    if (!options_.askTerminal) {
        std::fprintf(stderr, "%s: answered Cancel (no terminal to ask; --yes answers OK)\n",
                     title.c_str());
        return korr::kAnswerCancel;
    }
    std::fprintf(stderr, "%s: OK or Cancel? [ok/Cancel] ", title.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return korr::kAnswerCancel;
    return IsYes(answer) ? korr::kAnswerOk : korr::kAnswerCancel;
}

int CliUserInterface::PlatformMessageBox(const std::string& text, const std::string& title,
                                         uint32_t flags) {
    if (!options_.json) EndLine();
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    // Only the exact OK/Cancel flag value asks; any other flags show the text and report OK.
    const bool question = flags == korr::kBoxOkCancel;
    const int answer = question ? Answer(title) : korr::kAnswerOk;
    if (answer != korr::kAnswerOk) cancelled_ = true;
    if (options_.json) {
        JsonLine line(question ? "question" : "box");
        line.Add("title", title).Add("text", text);
        if (question) line.Add("answer", answer == korr::kAnswerOk ? "ok" : "cancel");
        line.Write(stdout);
    }
    return answer;
}

void CliUserInterface::ProcessPendingEvents() {
    if (onEvents_) onEvents_();
}

void CliUserInterface::PointToFile(korr::FileRole role, const std::string& path) {
    if (options_.json) {
        JsonLine("file").Add("role", RoleName(role)).Add("path", path).Write(stdout);
    }
}

}  // namespace korrcli
