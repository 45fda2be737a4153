#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "solver/RunObserver.h"

namespace quorl {

/// The progress of a long batch run for a person watching a terminal: nothing during
/// the first second, then the phase and its percent at most four times a second, all
/// of it erased again before the report goes on, so it never stays in what is
/// written. It goes to its own writer (standard error), never into the report.
class TerminalProgress : public RunObserver {
public:
    enum class Mode {
        /// The report is on the same terminal: the percent stands after the report's own
        /// phase line ("Filling main matrix ..... 42%") and the cursor goes back, so that
        /// the report's next text overwrites it.
        AfterReport,
        /// The report goes elsewhere: one line "quorl: <phase> 42%" rewritten in place
        /// and erased at the end of the run.
        OwnLine,
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Writer = std::function<void(const std::string&)>;

    TerminalProgress(Writer write, Mode mode, Clock clock = std::chrono::steady_clock::now);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void PhaseStarted(RunPhase phase, const SolveResult& result) override;
    void PhaseDone(RunPhase phase, const SolveResult& result) override;
    void Progress(RunPhase phase, double fraction) override;
    /// With a tolerance: the next mesh's place in the refinement, shown with its phases.
    void Refined(const RefinementStatus& status) override;
    /// Erases what is shown (also done by the destructor).
    void Finish();

    /// The progress observer for a batch run, or none: standard error must be a
    /// terminal; `reportOnTerminal` tells whether the report goes to standard output and
    /// that is a terminal too.
    static bool Wanted();
    static Mode ModeFor(bool reportOnTerminal);

private:
    /// Shows `fraction` (negative: none) of the current phase when the run has lasted a
    /// second and the last update is old enough (always when `force`).
    void Show(double fraction, bool force);

    Writer write_;
    Mode mode_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_;
    RunPhase phase_ = RunPhase::Mesh;
    /// Characters shown after the report's text (AfterReport), or whether the own line
    /// holds text (OwnLine).
    std::size_t shown_ = 0;
    /// Where the refinement stands ("mesh 3 of at most 8, ..."); empty without one.
    std::string refinement_;
};

}  // namespace quorl
