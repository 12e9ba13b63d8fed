/*
 * Shows a labelled percentage. On a terminal it redraws one bar in place with a carriage return.
 * Elsewhere it prints a plain line only when a new tenth is reached, at a stop, or at an end that
 * shows a new value.
 */
#include "cli/ProgressBar.h"

#include "cli/Platform.h"


namespace korrcli {

namespace {
constexpr int kBarWidth = 30;
constexpr int kPlainStep = 10;  // percent between plain lines
}  // namespace

ProgressBar::ProgressBar(std::FILE* out) : out_(out), terminal_(IsTerminal(out)) {}

void ProgressBar::Draw(const char* label, uint32_t done, uint32_t total, int ending) {
    if (label_ != label) {
        label_ = label;
        lastShown_ = -1;
    }
    // The product is taken in 64 bits so that done*100 cannot overflow, and an empty total counts
    // as complete. For example, 7 of 20 gives 35, and the bar then fills 35*30/100 = 10 cells.
    int percent = total == 0 ? 100 : static_cast<int>(uint64_t{done} * 100 / total);
    if (percent > 100) percent = 100;
    const char* stopped = ending < 0 ? " (stopped)" : "";
    if (terminal_) {
        const int filled = percent * kBarWidth / 100;
        std::fprintf(out_, "\r%-28s [%.*s%*s] %3d%%%s", label, filled,
                     "##############################", kBarWidth - filled, "", percent, stopped);
        if (ending != 0) std::fputc('\n', out_);
    } else if (ending < 0 || lastShown_ < 0 || percent / kPlainStep > lastShown_ / kPlainStep ||
               (ending > 0 && percent != lastShown_)) {
        std::fprintf(out_, "%s: %d%%%s\n", label, percent, stopped);
        lastShown_ = percent;
    }
    std::fflush(out_);
}

}  // namespace korrcli
