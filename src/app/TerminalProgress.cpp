/*
 * Turns the calls a run makes on its observer into short-lived progress text for a writer.
 * PhaseStarted and Progress both lead to Show, which drops updates that come too early or too soon
 * after the last one, while Refined only stores a text that later updates carry. Show leaves
 * shown_ nonzero once it has written, and Finish uses that to erase only when there is something
 * to erase.
 */
#include "app/TerminalProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/Format.h"
#include "report/ResultReport.h"

namespace quorl {

namespace {

constexpr std::chrono::milliseconds kQuietStart{1000};
constexpr std::chrono::milliseconds kInterval{250};

const char* PhaseName(RunPhase phase) {
    switch (phase) {
        case RunPhase::Mesh:
            return "meshing";
        case RunPhase::Allocate:
            return "memory allocation";
        case RunPhase::Fill:
            return "filling the matrix";
        case RunPhase::Factorise:
            return "LU decomposition";
        case RunPhase::Solve:
            return "solving";
    }
    return "";
}

/// Erases the rest of the terminal line from the cursor.
constexpr const char* kEraseToEnd = "\033[K";

}  // namespace

// start_ calls clock_ and lastShown_ copies start_, so the class must keep declaring them in this
// order.
TerminalProgress::TerminalProgress(Writer write, Mode mode, Clock clock)
    : write_(std::move(write)),
      mode_(mode),
      clock_(std::move(clock)),
      start_(clock_()),
      lastShown_(start_) {}

TerminalProgress::~TerminalProgress() { Finish(); }

bool TerminalProgress::Wanted() { return isatty(fileno(stderr)) == 1; }

TerminalProgress::Mode TerminalProgress::ModeFor(bool reportOnTerminal) {
    return reportOnTerminal ? Mode::AfterReport : Mode::OwnLine;
}

void TerminalProgress::PhaseStarted(RunPhase phase, const SolveResult&) {
    phase_ = phase;
    // The report's own line names the phase; the own line must say it.
    if (mode_ == Mode::OwnLine) Show(-1.0, true);
}

void TerminalProgress::PhaseDone(RunPhase, const SolveResult&) {
    if (mode_ == Mode::AfterReport) Finish();
}

void TerminalProgress::Progress(RunPhase phase, double fraction) {
    // Show names phase_, so a fraction of another phase would stand beside the wrong name.
    if (phase == phase_) Show(fraction, false);
}

void TerminalProgress::Refined(const RefinementStatus& status) {
    // Said with the next mesh's phases: the one after the mesh just solved.
    refinement_ = RefinementStatusText(status);
}

void TerminalProgress::Show(double fraction, bool force) {
    const auto now = clock_();
    // This holds for forced updates too; force skips only the interval test below.
    if (now - start_ < kQuietStart) return;
    if (!force && now - lastShown_ < kInterval) return;
    if (mode_ == Mode::AfterReport && fraction < 0.0) return;
    lastShown_ = now;
    char percent[16] = "";
    if (fraction >= 0.0) {
        // The fraction is capped at 1 and cut, not rounded: 0.429 gives 42 and 1.3 gives 100.
        std::snprintf(percent, sizeof percent, " %3d%%",
                      static_cast<int>(100.0 * (fraction > 1.0 ? 1.0 : fraction)));
    }
    if (mode_ == Mode::AfterReport) {
        std::string text = percent;
        if (!refinement_.empty()) text += " (" + refinement_ + ")";
        // One backspace per character puts the cursor back where the report's text ended.
        write_(text + std::string(text.size(), '\b'));
        shown_ = text.size();
    } else {
        const std::string where = refinement_.empty() ? "" : refinement_ + ": ";
        write_(std::string("\rquorl: ") + where + PhaseName(phase_) + percent + kEraseToEnd);
        // The own line is erased from its start, so its length is not needed.
        shown_ = 1;
    }
}

void TerminalProgress::Finish() {
    if (shown_ == 0) return;
    write_(mode_ == Mode::AfterReport ? std::string(kEraseToEnd) : std::string("\r") + kEraseToEnd);
    shown_ = 0;
}

}  // namespace quorl
