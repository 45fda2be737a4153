#pragma once

#include <wx/frame.h>

#include <optional>

#include "model/Problem.h"
#include "run/RunSettings.h"
#include "solver/SolveResult.h"

class wxChoice;
class wxGauge;
class wxTextCtrl;

namespace quorl {

class GeometryView;

/// Command ids of the main frame's tools.
enum QuorlCommand : int {
    ID_OPEN = 2,
    ID_ABOUT = 3,
    ID_RUN = 5,
    ID_SAVE_PICTURE = 6,
    ID_DRIVEN_CONDUCTOR = 7,
};

/// The program's only top-level window: a toolbar (Open, Run, About, Save picture, the
/// driven conductor of the picture), the geometry view over a read-only report text area
/// (5 : 1), and a three-field status bar (cursor; N or the phase; the run time or a
/// progress gauge). It owns the open problem (the document): Open reads a file into it,
/// then sets the title and tells the view, which only paints the problem. While the frame
/// exists the message channel writes into its text area.
class QuorlFrame : public wxFrame {
public:
    /// A frame titled `title` that owns `problem` (the file read at start-up, or an empty
    /// model), draws it in its view from the first paint and computes with `settings`.
    QuorlFrame(const wxString& title, const wxPoint& position, const wxSize& size, Problem problem,
               RunSettings settings);
    ~QuorlFrame() override;

    /// Computes the open problem as the Run command does ("No data opened;" without data).
    void RunComputation();

private:
    void OnOpen(wxCommandEvent& event);
    void OnRun(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnSavePicture(wxCommandEvent& event);
    void OnDrivenConductor(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    /// Computes `problem` with the chosen conductor's current recorded; `report`: the
    /// report goes to the text area (a Run), otherwise nowhere (a new picture of the
    /// same problem). Keeps the result and shows its picture, N and the run time.
    void Compute(const Problem& problem, bool report);
    /// The driven-conductor choice for the open problem: 1..lastConductor, or the aggressor
    /// alone (disabled) in aggressor mode.
    void FillDrivenChoice();
    /// The conductor the choice names (1 when none).
    int ChosenConductor() const;
    /// The commands that must wait while a computation runs.
    void EnableCommands(bool enable);

    /// The report text area's sink: appends, and while a computation runs lets the
    /// window repaint so that progress lines show as they come.
    void AppendReport(const std::string& text);

    /// The open problem (the document) and the settings of its runs.
    Problem m_problem;
    RunSettings m_settings;
    GeometryView* m_geometryView = nullptr;
    wxTextCtrl* m_textCtrl = nullptr;
    wxChoice* m_drivenChoice = nullptr;
    wxGauge* m_gauge = nullptr;
    /// The problem of the last computation and its result (with results only).
    std::optional<Problem> m_resultProblem;
    std::optional<SolveResult> m_result;
    /// True while a computation runs inside RunComputation.
    bool m_computing = false;

    wxDECLARE_CLASS(QuorlFrame);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorl
