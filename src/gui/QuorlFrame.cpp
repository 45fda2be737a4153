#include "gui/QuorlFrame.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/MessageChannel.h"
#include "core/OutputPath.h"
#include "core/Version.h"
#include "gui/GeometryView.h"
#include "gui/InputEditor.h"
#include "gui/InputRead.h"
#include "gui/ReportText.h"
#include "gui/ResultsPanel.h"
#include "report/CurrentPicture.h"
#include "report/ResultReport.h"
#include "run/Compute.h"

#ifndef wxHAS_IMAGES_IN_RESOURCES
#include "quorl.xpm"
#endif

namespace quorl {

namespace {

/// The colour of the toolbar pictures' background, shown transparent.
const wxColour kToolMaskColour(255, 0, 255);

/// The About box's text, with the program's version.
wxString AboutText() {
    return wxString::Format(
        "Quorl %s - 2D per-um [pH] transmission line superconductor inductances;\n"
        "The Quorl authors\n"
        "\n"
        "Built with wxWidgets, https://www.wxwidgets.org",
        Version());
}

/// A toolbar picture: the BMP file `name` from the current directory, else from the
/// directory of the executable, else from the installed data directory (QUORL_DATA_DIR,
/// relative to the executable's directory); the toolkit's stock picture `fallback` when
/// none can be loaded.
wxBitmap LoadToolBitmap(const wxString& name, const wxArtID& fallback) {
    wxLogNull quiet;  // a missing picture is no reason for an error box
    const wxString programDir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    const wxString besideProgram = wxFileName(programDir, name).GetFullPath();
    wxFileName installed(programDir + wxFileName::GetPathSeparator() + QUORL_DATA_DIR, name);
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    for (const wxString& path : {name, besideProgram, installed.GetFullPath()}) {
        if (!wxFileName::FileExists(path)) continue;
        wxBitmap bitmap(path, wxBITMAP_TYPE_BMP);
        if (!bitmap.IsOk()) continue;
        bitmap.SetMask(new wxMask(bitmap, kToolMaskColour));  // owned by the bitmap
        return bitmap;
    }
    return wxArtProvider::GetBitmap(fallback, wxART_TOOLBAR, wxSize(24, 24));
}

using SteadyClock = std::chrono::steady_clock;

/// The status bar's fields.
enum StatusField : int { kCursorField = 0, kMessageField, kSizeField, kTimeField, kFieldCount };

/// The name a read of edited text reports, and the editor's caption, for text of no file.
const char* const kUntitled = "(edited text)";

/// The last component of a path, for the status bar (the title holds the whole path).
wxString FileName(const std::string& path) { return wxFileName(ReportText(path)).GetFullName(); }

/// The status bar's name of a phase.
wxString PhaseText(RunPhase phase) {
    switch (phase) {
        case RunPhase::Mesh:
            return _("Meshing");
        case RunPhase::Allocate:
            return _("Memory allocation");
        case RunPhase::Fill:
            return _("Filling the matrix");
        case RunPhase::Factorise:
            return _("LU decomposition");
        case RunPhase::Solve:
            return _("Solving");
    }
    return wxEmptyString;
}

/// Where each phase begins on the gauge (range 1000); the next phase's start is its end.
/// The fill and the factorisation take most of a long run.
int PhaseStart(RunPhase phase) {
    switch (phase) {
        case RunPhase::Mesh:
            return 0;
        case RunPhase::Allocate:
            return 20;
        case RunPhase::Fill:
            return 50;
        case RunPhase::Factorise:
            return 450;
        case RunPhase::Solve:
            return 950;
    }
    return 0;
}
int PhaseEnd(RunPhase phase) {
    return phase == RunPhase::Solve
               ? 1000
               : PhaseStart(static_cast<RunPhase>(static_cast<int>(phase) + 1));
}

/// Systems from this size on take about a second or more to factorise.
constexpr std::int64_t kLongRunSize = 2500;

/// Shows a computation's phase in status field 1 and, on a run that lasts a second or
/// more, a gauge over field 2 that moves through the phases (the fill and the solves by
/// their fraction done; the factorisation cannot tell its own). The window can only be
/// updated between the solver's events, so the gauge appears at the first event after a
/// second, or as soon as meshing shows a system large enough to take that long. Hidden
/// again at the end.
class GaugeProgress : public RunObserver {
public:
    GaugeProgress(wxFrame& frame, wxGauge& gauge)
        : frame_(frame), gauge_(gauge), start_(SteadyClock::now()) {}
    ~GaugeProgress() override { gauge_.Hide(); }
    GaugeProgress(const GaugeProgress&) = delete;
    GaugeProgress& operator=(const GaugeProgress&) = delete;

    void PhaseStarted(RunPhase phase, const SolveResult&) override {
        phase_ = phase;
        frame_.SetStatusText(PhaseText(phase), kSizeField);
        Show(0.0);
    }
    void PhaseDone(RunPhase, const SolveResult&) override { Show(1.0); }
    void Meshed(const SolveResult& result) override { large_ = result.systemSize >= kLongRunSize; }
    void Progress(RunPhase phase, double fraction) override {
        if (phase == phase_) Show(fraction);
    }
    /// A tolerance run: where the refinement stands, in the message field.
    void Refined(const RefinementStatus& status) override {
        frame_.SetStatusText(
            wxString(_("Refining: ")) + wxString::FromUTF8(RefinementStatusText(status)),
            kMessageField);
        wxTheApp->Yield(true);
    }

private:
    void Show(double fraction) {
        const int start = PhaseStart(phase_);
        gauge_.SetValue(
            start + static_cast<int>((PhaseEnd(phase_) - start) * std::clamp(fraction, 0.0, 1.0)));
        if (!gauge_.IsShown() &&
            (large_ || SteadyClock::now() - start_ >= std::chrono::seconds(1))) {
            wxRect field;
            if (frame_.GetStatusBar()->GetFieldRect(kTimeField, field))
                gauge_.SetSize(field.Deflate(2));
            frame_.SetStatusText(wxEmptyString, kTimeField);
            gauge_.Show();
        }
        // The report's own text lets the window repaint; the fill's progress does too.
        wxTheApp->Yield(true);
    }

    wxFrame& frame_;
    wxGauge& gauge_;
    SteadyClock::time_point start_;
    RunPhase phase_ = RunPhase::Mesh;
    bool large_ = false;
};

}  // namespace

wxIMPLEMENT_CLASS(QuorlFrame, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(QuorlFrame, wxFrame)
    EVT_MENU(ID_OPEN, QuorlFrame::OnOpen)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, QuorlFrame::OnRecentFile)
    EVT_MENU(ID_RUN, QuorlFrame::OnRun)
    EVT_BUTTON(ID_RUN, QuorlFrame::OnRun)
    EVT_MENU(ID_ABOUT, QuorlFrame::OnAbout)
    EVT_MENU(ID_SAVE_PICTURE, QuorlFrame::OnSavePicture)
    EVT_MENU(ID_SAVE_INPUT, QuorlFrame::OnSaveInput)
    EVT_BUTTON(ID_SAVE_INPUT, QuorlFrame::OnSaveInput)
    EVT_MENU(ID_RELOAD_INPUT, QuorlFrame::OnReloadInput)
    EVT_BUTTON(ID_RELOAD_INPUT, QuorlFrame::OnReloadInput)
    EVT_MENU(ID_COPY_RESULTS, QuorlFrame::OnCopyResults)
    EVT_MENU(wxID_EXIT, QuorlFrame::OnQuit)
    EVT_MENU(ID_STOP, QuorlFrame::OnStop)
    EVT_MENU(ID_SHOW_MESH_NODES, QuorlFrame::OnShowMeshNodes)
    EVT_UPDATE_UI(ID_SHOW_MESH_NODES, QuorlFrame::OnUpdateShowMeshNodes)
    EVT_CHOICE(ID_DRIVEN_CONDUCTOR, QuorlFrame::OnDrivenConductor)
    EVT_CLOSE(QuorlFrame::OnClose)
wxEND_EVENT_TABLE();
// clang-format on

QuorlFrame::QuorlFrame(const wxString& title, const wxPoint& position, const wxSize& size,
                       Problem problem, RunSettings settings)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE, wxFrameNameStr),
      m_problem(std::move(problem)),
      m_settings(std::move(settings)) {
    SetIcon(wxICON(Quorl));
    CreateMenus();

    const wxBitmap helpBitmap = LoadToolBitmap("help.bmp", wxART_HELP);
    const wxBitmap openBitmap = LoadToolBitmap("open.bmp", wxART_FILE_OPEN);
    const wxBitmap runBitmap = LoadToolBitmap("run.bmp", wxART_GO_FORWARD);
    const wxBitmap pictureBitmap = LoadToolBitmap("picture.bmp", wxART_FILE_SAVE_AS);

    wxToolBar* toolBar =
        CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxNO_BORDER, wxID_ANY, wxToolBarNameStr);
    toolBar->SetToolBitmapSize(openBitmap.GetSize());
    toolBar->AddTool(ID_OPEN, _("Open File"), openBitmap, _("Open Input File"));
    toolBar->AddTool(ID_RUN, _("Run"), runBitmap, _("Run L Calc"));
    toolBar->AddTool(ID_ABOUT, _("About"), helpBitmap, _("About Quorl"));
    toolBar->AddSeparator();
    toolBar->AddTool(ID_SAVE_PICTURE, _("Save picture"), pictureBitmap,
                     _("Save the view as a PNG picture"));
    toolBar->AddControl(new wxStaticText(toolBar, wxID_ANY, _(" Current of conductor ")));
    m_drivenChoice = new wxChoice(toolBar, ID_DRIVEN_CONDUCTOR);
    m_drivenChoice->SetToolTip(_("The driven conductor whose current the picture shows"));
    toolBar->AddControl(m_drivenChoice);
    toolBar->Realize();

    CreateStatusBar(kFieldCount, wxSTB_DEFAULT_STYLE, 0, "status_line");
    const int widths[kFieldCount] = {FromDIP(150), -1, FromDIP(110), FromDIP(130)};
    SetStatusWidths(kFieldCount, widths);
    SetStatusText(_("Ready"), kMessageField);
    // The tools have no long help: hovering them must not blank the status field.
    SetStatusBarPane(-1);

    m_gauge = new wxGauge(GetStatusBar(), wxID_ANY, 1000);
    m_gauge->Hide();

    // The view beside the editor over the report beside the results; every pane can be
    // resized by its sash.
    auto* rows = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxSP_LIVE_UPDATE | wxSP_3DSASH);
    auto* top = new wxSplitterWindow(rows, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxSP_LIVE_UPDATE | wxSP_3DSASH);
    auto* bottom = new wxSplitterWindow(rows, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxSP_LIVE_UPDATE | wxSP_3DSASH);
    m_geometryView = new GeometryView(top, m_problem);
    m_editor = new InputEditor(top);
    m_textCtrl = new wxTextCtrl(bottom, wxID_ANY, "Ny?\n", wxPoint(0, 0), wxSize(100, 100),
                                wxTE_MULTILINE | wxTE_READONLY | wxSUNKEN_BORDER,
                                wxDefaultValidator, "text");
    m_resultsPanel = new ResultsPanel(bottom);
    for (wxSplitterWindow* splitter : {rows, top, bottom})
        splitter->SetMinimumPaneSize(FromDIP(60));
    // Growing the frame grows the view and the report most.
    top->SetSashGravity(1.0);
    bottom->SetSashGravity(1.0);
    rows->SetSashGravity(1.0);
    // Negative positions size the right and bottom panes; the frame is not laid out yet.
    top->SplitVertically(m_geometryView, m_editor, -FromDIP(300));
    bottom->SplitVertically(m_textCtrl, m_resultsPanel, -FromDIP(300));
    rows->SplitHorizontally(top, bottom, -FromDIP(190));

    // The toolkit's own diagnostics go to the report area; the replaced target is deleted.
    std::unique_ptr<wxLog> replaced(wxLog::SetActiveTarget(new wxLogTextCtrl(m_textCtrl)));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(rows, 1, wxEXPAND, 0);
    SetSizer(sizer);  // the frame owns the sizer

    FillDrivenChoice();

    InstallWindowSink([this](const std::string& text) { AppendReport(text); });
}

void QuorlFrame::CreateMenus() {
    auto* file = new wxMenu;
    file->Append(ID_OPEN, _("&Open...\tCtrl+O"), _("Read a .quorlin file"));
    m_recentMenu = new wxMenu;
    file->AppendSubMenu(m_recentMenu, _("Recent &files"));
    file->Append(ID_SAVE_INPUT, _("&Save input\tCtrl+S"), _("Save the edited text to its file"));
    file->Append(ID_RELOAD_INPUT, _("Re&load input"), _("Read the file again, dropping the edits"));
    file->AppendSeparator();
    file->Append(ID_SAVE_PICTURE, _("Save &picture...\tCtrl+Shift+S"),
                 _("Save the view as a PNG picture"));
    file->AppendSeparator();
    file->Append(wxID_EXIT, _("&Quit\tCtrl+Q"), _("Close the window"));

    auto* run = new wxMenu;
    run->Append(ID_RUN, _("&Run\tCtrl+R"), _("Compute the open problem (the edited text)"));
    run->Append(ID_STOP, _("&Stop\tEsc"), _("End the computation without results"));
    run->Enable(ID_STOP, false);
    run->Append(ID_COPY_RESULTS, _("&Copy results\tCtrl+Shift+C"),
                _("Copy the results as tab-separated text"));

    auto* view = new wxMenu;
    view->AppendCheckItem(ID_SHOW_MESH_NODES, _("Show mesh &nodes\tCtrl+Shift+N"),
                          _("Dot the nodes of the last computation's mesh"));

    auto* help = new wxMenu;
    help->Append(ID_ABOUT, _("&About\tF1"), _("About Quorl"));

    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(run, _("&Run"));
    bar->Append(view, _("&View"));
    bar->Append(help, _("&Help"));
    SetMenuBar(bar);

    // The recent files live in the user's configuration (~/.quorl).
    m_fileHistory.UseMenu(m_recentMenu);
    m_fileHistory.Load(*wxConfigBase::Get());
}

void QuorlFrame::SetMessage(const wxString& text) { SetStatusText(text, kMessageField); }

void QuorlFrame::ShowStartFile(const std::string& path) {
    const std::optional<std::string> bytes = ReadFileBytes(path);
    m_editor->Load(bytes.value_or(std::string()), path);
    m_readBytes = bytes.value_or(std::string());
    if (!bytes) {
        m_lastRead =
            ReadResult{ReadStatus::CannotOpen, 0, "Can not open this input file: " + path, {}};
    } else if (!m_problem.dataReady) {
        // The start-up read reported to standard output; read the same text again,
        // silently, for its error.
        Problem probe;
        m_lastRead = ReadInputText(probe, *bytes, path, [](const std::string&) {});
    } else {
        m_lastRead = ReadResult{};
    }
    m_editor->ShowRead(m_lastRead);
    if (bytes) {
        m_fileHistory.AddFileToHistory(ReportText(path));
        m_fileHistory.Save(*wxConfigBase::Get());
    }
    SetMessage(m_lastRead.status == ReadStatus::Ok ? _("Opened ") + FileName(path)
                                                   : ReportText(m_editor->ErrorText()));
}

QuorlFrame::~QuorlFrame() {
    // Nothing may write into this window once it is gone: the channel goes back to
    // standard output and the log, the toolkit's diagnostics to its default target.
    InstallWindowSink({});
    std::unique_ptr<wxLog> own(wxLog::SetActiveTarget(nullptr));
    // The view reads m_problem: it goes now, before the members, not with the other
    // children after them.
    m_geometryView->Destroy();
    m_geometryView = nullptr;
}

void QuorlFrame::AppendReport(const std::string& text) {
    m_textCtrl->AppendText(ReportText(text));
    if (m_computing) wxTheApp->Yield(true);
}

void QuorlFrame::OnOpen(wxCommandEvent&) {
    if (m_computing || !ConfirmDiscardEdits()) return;
    wxFileDialog dialog(this, "Open Quorl input file;", wxEmptyString, wxEmptyString,
                        "Quorl files (*.quorlin)|*.quorlin|All files (*.*)|*.*", wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK) return;
    OpenFile(std::string(dialog.GetPath().fn_str()));
}

void QuorlFrame::OnRecentFile(wxCommandEvent& event) {
    const int index = event.GetId() - wxID_FILE1;
    if (m_computing || index < 0 || static_cast<size_t>(index) >= m_fileHistory.GetCount() ||
        !ConfirmDiscardEdits())
        return;
    OpenFile(std::string(m_fileHistory.GetHistoryFile(static_cast<size_t>(index)).fn_str()));
}

void QuorlFrame::OpenFile(const std::string& path) {
    SetTitle("Quorl: waiting input file; ");
    const ReadResult read = ReadInputFile(m_problem, path);
    const std::optional<std::string> bytes = ReadFileBytes(path);
    m_editor->Load(bytes.value_or(std::string()), path);
    m_readBytes = bytes.value_or(std::string());
    if (read.status != ReadStatus::CannotOpen && bytes) {
        m_fileHistory.AddFileToHistory(ReportText(path));
        m_fileHistory.Save(*wxConfigBase::Get());
        wxConfigBase::Get()->Flush();
    }
    ProblemRead(read, path);
    if (read.status == ReadStatus::Ok) SetMessage(_("Opened ") + FileName(path));
    if (m_problem.dataReady && m_problem.runRequested) RunComputation();
}

void QuorlFrame::ReadEditorText() {
    m_readBytes = m_editor->Bytes();
    const std::string name = m_editor->Path().empty() ? kUntitled : m_editor->Path();
    SetTitle("Quorl: waiting input file; ");
    const ReadResult read = ReadInputText(m_problem, m_readBytes, name);
    ProblemRead(read, name);
}

void QuorlFrame::ProblemRead(const ReadResult& read, const std::string& name) {
    m_lastRead = read;
    // The title names a file that was read to its end, whether assembly accepted it or
    // not; a file that could not be opened or had a line error keeps the waiting title.
    // Any read leaves a new model: without data (dataReady false) the view draws nothing.
    if (read.status == ReadStatus::Ok || read.status == ReadStatus::Refused)
        SetTitle(ReportText("Quorl: " + name));
    // The last computation's picture and results belong to the problem it computed.
    m_result.reset();
    m_resultProblem.reset();
    m_resultsPanel->Clear();
    m_geometryView->ClearCurrentPicture();
    m_geometryView->ProblemChanged();
    m_editor->ShowRead(read);
    SetStatusText(wxEmptyString, kSizeField);
    SetStatusText(wxEmptyString, kTimeField);
    SetMessage(read.status == ReadStatus::Ok ? _("Read ") + FileName(name)
                                             : ReportText(m_editor->ErrorText()));
    FillDrivenChoice();
}

bool QuorlFrame::ConfirmDiscardEdits() {
    if (!m_editor->IsModified()) return true;
    return wxMessageBox(_("The input text has edits that were not saved. Drop them?"), _("Quorl"),
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES;
}

void QuorlFrame::OnRun(wxCommandEvent&) { RunComputation(); }

void QuorlFrame::RunComputation() {
    if (m_computing) return;
    // Edited text is what the user means to compute.
    if (m_editor->Bytes() != m_readBytes) {
        ReadEditorText();
        if (!m_problem.dataReady) return;  // the error is shown in the editor
    }
    if (!m_problem.dataReady) {
        wxString text = _("No data opened;");
        if (m_lastRead.status != ReadStatus::Ok && !m_editor->ErrorText().empty())
            text += "\n" + ReportText(m_editor->ErrorText());
        wxMessageBox(text, _("Quorl"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    Compute(m_problem, true);
}

void QuorlFrame::OnSaveInput(wxCommandEvent&) {
    if (m_computing) return;
    std::string path = m_editor->Path();
    if (path.empty()) {
        wxFileDialog dialog(this, _("Save input"), wxEmptyString, "cross-section.quorlin",
                            "Quorl files (*.quorlin)|*.quorlin|All files (*.*)|*.*",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) return;
        path = std::string(dialog.GetPath().fn_str());
    }
    const std::string error = WriteFileWhole(path, m_editor->Bytes());
    if (!error.empty()) {
        wxMessageBox(ReportText(error), _("Quorl"), wxOK | wxICON_ERROR, this);
        SetMessage(_("Not saved: ") + ReportText(error));
        return;
    }
    m_editor->SetPath(path);
    m_editor->MarkSaved();
    SetMessage(_("Saved ") + FileName(path));
}

void QuorlFrame::OnReloadInput(wxCommandEvent&) {
    if (m_computing || m_editor->Path().empty() || !ConfirmDiscardEdits()) return;
    OpenFile(m_editor->Path());
}

void QuorlFrame::OnCopyResults(wxCommandEvent&) {
    if (m_resultsPanel->CopyToClipboard()) {
        SetMessage(_("Results copied"));
    } else {
        SetMessage(_("No results to copy"));
    }
}

void QuorlFrame::OnQuit(wxCommandEvent&) { Close(false); }

void QuorlFrame::OnStop(wxCommandEvent&) {
    if (!m_computing) return;
    m_stopRequested = true;
    SetMessage(_("Stopping..."));
}

void QuorlFrame::OnShowMeshNodes(wxCommandEvent& event) {
    m_geometryView->ShowMeshNodes(event.IsChecked() && m_result.has_value());
}

void QuorlFrame::OnUpdateShowMeshNodes(wxUpdateUIEvent& event) {
    // The view drops the nodes (and stops showing them) with the result they belong to.
    event.Enable(m_result.has_value() && !m_computing);
    event.Check(m_geometryView->ShowsMeshNodes());
}

void QuorlFrame::EnableCommands(bool enable) {
    m_computing = !enable;
    wxToolBar* toolBar = GetToolBar();
    for (const int id : {ID_RUN, ID_OPEN, ID_ABOUT, ID_SAVE_PICTURE})
        toolBar->EnableTool(id, enable);
    wxMenuBar* menus = GetMenuBar();
    const int menuIds[] = {ID_RUN,        ID_OPEN,         ID_ABOUT,        ID_SAVE_PICTURE,
                           ID_SAVE_INPUT, ID_RELOAD_INPUT, ID_COPY_RESULTS, wxID_EXIT};
    for (const int id : menuIds) menus->Enable(id, enable);
    for (wxMenuItem* item : m_recentMenu->GetMenuItems()) item->Enable(enable);
    menus->Enable(ID_STOP, !enable);
    m_editor->EnableCommands(enable);
    m_drivenChoice->Enable(enable && !(m_problem.dataReady && m_problem.aggressorMode));
}

void QuorlFrame::Compute(const Problem& problem, bool report) {
    if (m_computing) return;
    // Restores the commands however the computation ends.
    struct Busy {
        QuorlFrame& frame;
        wxBusyCursor cursor;
        explicit Busy(QuorlFrame& f) : frame(f) { frame.EnableCommands(false); }
        ~Busy() { frame.EnableCommands(true); }
    } busy(*this);

    RunSettings settings = m_settings;
    settings.pictureConductor = ChosenConductor();
    // Asked on this thread between the computation's steps, in the fill and between the
    // factorisation's panels: the events waiting (a Stop among them) are handled first.
    m_stopRequested = false;
    settings.stopRequested = [this] {
        wxTheApp->Yield(true);
        return m_stopRequested;
    };
    SetMessage(_("Computing..."));
    const TextSink discard = [](const std::string&) {};
    const auto start = SteadyClock::now();
    SolveResult result;
    {
        GaugeProgress progress(*this, *m_gauge);
        ReportWriter writer(report ? ChannelSink() : discard, &progress);
        result = *quorl::Compute(problem, settings, writer).solve;
    }
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    SetStatusText(result.systemSize > 0
                      ? wxString::Format("N = %lld", static_cast<long long>(result.systemSize))
                      : wxString(),
                  kSizeField);
    SetStatusText(
        wxString::Format(result.ok() ? _("run %.2f s") : _("failed after %.2f s"), seconds),
        kTimeField);
    if (!result.ok()) {
        m_result.reset();
        m_resultProblem.reset();
        m_resultsPanel->Clear();
        m_geometryView->ClearCurrentPicture();
        SetMessage(m_stopRequested ? _("Stopped") : _("Run failed: ") + ReportText(result.message));
        return;
    }
    if (!m_resultProblem || &problem != &*m_resultProblem) m_resultProblem = problem;
    m_geometryView->SetCurrentPicture(MakeCurrentPicture(m_resultProblem->elements, result));
    m_geometryView->SetMeshNodes(MeshNodes(m_resultProblem->elements, result));
    if (report) {
        m_resultsPanel->ShowResult(result);
        SetMessage(wxString::Format(_("Computed: current of %s %d shown"),
                                    result.aggressorMode ? _("aggressor") : _("conductor"),
                                    result.drivenConductor));
    } else {
        SetMessage(wxString::Format(_("Current of conductor %d shown"), result.drivenConductor));
    }
    m_result = std::move(result);
}

void QuorlFrame::FillDrivenChoice() {
    m_drivenChoice->Clear();
    if (m_problem.dataReady && m_problem.aggressorMode) {
        m_drivenChoice->Append(wxString::Format("%d", m_problem.aggressor));
        m_drivenChoice->SetSelection(0);
        m_drivenChoice->Enable(false);
    } else {
        const int last = m_problem.dataReady ? std::max(m_problem.lastConductor, 1) : 1;
        for (int c = 1; c <= last; ++c) m_drivenChoice->Append(wxString::Format("%d", c));
        m_drivenChoice->SetSelection(0);
        m_drivenChoice->Enable(!m_computing);
    }
    m_drivenChoice->SetSize(m_drivenChoice->GetBestSize());
    GetToolBar()->Realize();
}

int QuorlFrame::ChosenConductor() const {
    long value = 1;
    const int selection = m_drivenChoice->GetSelection();
    if (selection == wxNOT_FOUND || !m_drivenChoice->GetString(selection).ToLong(&value)) return 1;
    return static_cast<int>(value);
}

void QuorlFrame::OnDrivenConductor(wxCommandEvent&) {
    // A new picture of the computed problem: its solve for the chosen conductor. The
    // report of that problem is already in the text area.
    if (m_computing || !m_result || !m_resultProblem || m_result->aggressorMode) return;
    if (ChosenConductor() == m_result->drivenConductor) return;
    Compute(*m_resultProblem, false);
}

void QuorlFrame::OnSavePicture(wxCommandEvent&) {
    wxFileDialog dialog(this, _("Save picture"), wxEmptyString, "quorl.png",
                        "PNG pictures (*.png)|*.png", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    wxString path = dialog.GetPath();
    if (wxFileName(path).GetExt().empty()) path += ".png";
    if (!m_geometryView->SavePicture(path)) {
        wxMessageBox(_("Can not write the picture ") + path, _("Quorl"), wxOK | wxICON_ERROR, this);
        return;
    }
    SetMessage(_("Picture saved: ") + path);
}

void QuorlFrame::OnAbout(wxCommandEvent&) {
    wxMessageBox(AboutText(), _("Quorl"), wxOK | wxICON_INFORMATION, this);
}

void QuorlFrame::OnClose(wxCloseEvent& event) {
    // The computation runs inside a handler of this frame: it must not go away under it.
    if (m_computing && event.CanVeto()) {
        event.Veto();
        return;
    }
    event.Skip();
}

}  // namespace quorl
