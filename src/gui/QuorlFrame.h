#pragma once

#include <wx/filehistory.h>
#include <wx/frame.h>

#include <optional>
#include <string>

#include "gui/CommandIds.h"
#include "model/Problem.h"
#include "run/RunSettings.h"
#include "solver/SolveResult.h"

class wxChoice;
class wxGauge;
class wxMenu;
class wxTextCtrl;

namespace quorl {

class GeometryView;
class InputEditor;
class ResultsPanel;

/// The program's only top-level window: a menu bar (File, Run, Help) with its shortcuts,
/// a toolbar (Open, Run, About, Save picture, the driven conductor of the picture), the
/// geometry view beside the input editor, the read-only report text area beside the
/// results panel, and a four-field status bar (cursor; the last action's message; N or
/// the phase; the run time or a progress gauge). It owns the open problem (the document):
/// Open reads a file into it and its text into the editor, then sets the title and tells
/// the view, which only paints the problem. While the frame exists the message channel
/// writes into its text area.
class QuorlFrame : public wxFrame {
public:
    /// A frame titled `title` that owns `problem` (the file read at start-up, or an empty
    /// model), draws it in its view from the first paint and computes with `settings`.
    QuorlFrame(const wxString& title, const wxPoint& position, const wxSize& size, Problem problem,
               RunSettings settings);
    ~QuorlFrame() override;

    /// Computes the open problem as the Run command does: the editor's text first when
    /// it differs from the text last read; "No data opened;" (with the read's error, if
    /// any) when there is nothing to compute.
    void RunComputation();

    /// After start-up: shows the text of the file read at start-up (`path`) in the editor,
    /// with its error when the read failed, and adds it to the recent files.
    void ShowStartFile(const std::string& path);

private:
    void OnOpen(wxCommandEvent& event);
    void OnRecentFile(wxCommandEvent& event);
    void OnRun(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnSavePicture(wxCommandEvent& event);
    void OnSaveInput(wxCommandEvent& event);
    void OnReloadInput(wxCommandEvent& event);
    void OnCopyResults(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnShowMeshNodes(wxCommandEvent& event);
    /// Show mesh nodes: enabled while a computation's result is shown, checked while the
    /// view draws its nodes.
    void OnUpdateShowMeshNodes(wxUpdateUIEvent& event);
    void OnDrivenConductor(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    void CreateMenus();
    /// Reads the file `path` into the problem and its text into the editor, as Open does.
    void OpenFile(const std::string& path);
    /// Reads the editor's text into the problem (its report to the text area).
    void ReadEditorText();
    /// After any read into the problem: the title, the view, the results, the editor's
    /// error and the status bar follow it.
    void ProblemRead(const ReadResult& read, const std::string& name);
    /// Asks before edits that were not saved are dropped; true to go on.
    bool ConfirmDiscardEdits();
    /// The last action's message in status field 1; it replaces the one before.
    void SetMessage(const wxString& text);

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
    InputEditor* m_editor = nullptr;
    ResultsPanel* m_resultsPanel = nullptr;
    wxTextCtrl* m_textCtrl = nullptr;
    wxMenu* m_recentMenu = nullptr;
    wxFileHistory m_fileHistory;
    /// The text the problem was last read from (file or editor), and that read's outcome.
    std::string m_readBytes;
    ReadResult m_lastRead;
    wxChoice* m_drivenChoice = nullptr;
    wxGauge* m_gauge = nullptr;
    /// The problem of the last computation and its result (with results only).
    std::optional<Problem> m_resultProblem;
    std::optional<SolveResult> m_result;
    /// True while a computation runs inside RunComputation.
    bool m_computing = false;
    /// Set by Stop while a computation runs; the computation asks for it between its steps.
    bool m_stopRequested = false;

    wxDECLARE_CLASS(QuorlFrame);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorl
