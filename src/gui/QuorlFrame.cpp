#include "gui/QuorlFrame.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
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
#include "core/Version.h"
#include "gui/GeometryView.h"
#include "gui/ReportText.h"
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
/// directory of the executable; the toolkit's stock picture `fallback` when neither
/// can be loaded.
wxBitmap LoadToolBitmap(const wxString& name, const wxArtID& fallback) {
    wxLogNull quiet;  // a missing picture is no reason for an error box
    const wxString besideProgram =
        wxFileName(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(), name)
            .GetFullPath();
    for (const wxString& path : {name, besideProgram}) {
        if (!wxFileName::FileExists(path)) continue;
        wxBitmap bitmap(path, wxBITMAP_TYPE_BMP);
        if (!bitmap.IsOk()) continue;
        bitmap.SetMask(new wxMask(bitmap, kToolMaskColour));  // owned by the bitmap
        return bitmap;
    }
    return wxArtProvider::GetBitmap(fallback, wxART_TOOLBAR, wxSize(24, 24));
}

using SteadyClock = std::chrono::steady_clock;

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
        frame_.SetStatusText(PhaseText(phase), 1);
        Show(0.0);
    }
    void PhaseDone(RunPhase, const SolveResult&) override { Show(1.0); }
    void Meshed(const SolveResult& result) override { large_ = result.systemSize >= kLongRunSize; }
    void Progress(RunPhase phase, double fraction) override {
        if (phase == phase_) Show(fraction);
    }

private:
    void Show(double fraction) {
        const int start = PhaseStart(phase_);
        gauge_.SetValue(
            start + static_cast<int>((PhaseEnd(phase_) - start) * std::clamp(fraction, 0.0, 1.0)));
        if (!gauge_.IsShown() &&
            (large_ || SteadyClock::now() - start_ >= std::chrono::seconds(1))) {
            wxRect field;
            if (frame_.GetStatusBar()->GetFieldRect(2, field)) gauge_.SetSize(field.Deflate(2));
            frame_.SetStatusText(wxEmptyString, 2);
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
    EVT_TOOL(ID_OPEN, QuorlFrame::OnOpen)
    EVT_TOOL(ID_RUN, QuorlFrame::OnRun)
    EVT_TOOL(ID_ABOUT, QuorlFrame::OnAbout)
    EVT_TOOL(ID_SAVE_PICTURE, QuorlFrame::OnSavePicture)
    EVT_CHOICE(ID_DRIVEN_CONDUCTOR, QuorlFrame::OnDrivenConductor)
    EVT_CLOSE(QuorlFrame::OnClose)
wxEND_EVENT_TABLE();
// clang-format on

QuorlFrame::QuorlFrame(const wxString& title, const wxPoint& position, const wxSize& size,
                       Problem problem, RunSettings settings)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE, wxFrameNameStr),
      m_problem(std::move(problem)),
      m_settings(settings) {
    SetIcon(wxICON(Quorl));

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

    CreateStatusBar(3, wxSTB_DEFAULT_STYLE, 0, "status_line");
    SetStatusText(_("Ready"), 0);
    // The tools have no long help: hovering them must not blank the status field.
    SetStatusBarPane(-1);

    m_gauge = new wxGauge(GetStatusBar(), wxID_ANY, 1000);
    m_gauge->Hide();

    m_geometryView = new GeometryView(this, m_problem);
    m_textCtrl = new wxTextCtrl(this, wxID_ANY, "Ny?\n", wxPoint(0, 0), wxSize(100, 100),
                                wxTE_MULTILINE | wxTE_READONLY | wxSUNKEN_BORDER,
                                wxDefaultValidator, "text");

    // The toolkit's own diagnostics go to the report area; the replaced target is deleted.
    std::unique_ptr<wxLog> replaced(wxLog::SetActiveTarget(new wxLogTextCtrl(m_textCtrl)));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_geometryView, 5, wxEXPAND, 0);
    sizer->Add(m_textCtrl, 1, wxEXPAND, 0);
    SetSizer(sizer);  // the frame owns the sizer

    FillDrivenChoice();

    InstallWindowSink([this](const std::string& text) { AppendReport(text); });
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
    wxFileDialog dialog(this, "Open Quorl input file;", wxEmptyString, wxEmptyString,
                        "Quorl files (*.quorlin)|*.quorlin|All files (*.*)|*.*", wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path(dialog.GetPath().fn_str());
    SetTitle("Quorl: waiting input file; ");
    const ReadResult read = m_problem.read(path);
    // The title names a file that was read to its end, whether assembly accepted it or
    // not; a file that could not be opened or had a line error keeps the waiting title.
    // Any read leaves a new model: without data (dataReady false) the view draws nothing.
    if (read.status == ReadStatus::Ok || read.status == ReadStatus::Refused)
        SetTitle(ReportText("Quorl: " + path));
    // The last computation's picture belongs to the problem it computed.
    m_result.reset();
    m_resultProblem.reset();
    m_geometryView->ClearCurrentPicture();
    m_geometryView->ProblemChanged();
    SetStatusText(wxEmptyString, 1);
    SetStatusText(wxEmptyString, 2);
    FillDrivenChoice();
    if (m_problem.dataReady && m_problem.runRequested) RunComputation();
}

void QuorlFrame::OnRun(wxCommandEvent&) { RunComputation(); }

void QuorlFrame::RunComputation() {
    if (m_computing) return;
    if (!m_problem.dataReady) {
        wxMessageBox(_("No data opened;"), _("Quorl"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    Compute(m_problem, true);
}

void QuorlFrame::EnableCommands(bool enable) {
    m_computing = !enable;
    wxToolBar* toolBar = GetToolBar();
    for (const int id : {ID_RUN, ID_OPEN, ID_ABOUT, ID_SAVE_PICTURE})
        toolBar->EnableTool(id, enable);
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
                  1);
    SetStatusText(
        wxString::Format(result.ok() ? _("run %.2f s") : _("failed after %.2f s"), seconds), 2);
    if (!result.ok()) {
        m_result.reset();
        m_resultProblem.reset();
        m_geometryView->ClearCurrentPicture();
        return;
    }
    if (!m_resultProblem || &problem != &*m_resultProblem) m_resultProblem = problem;
    m_geometryView->SetCurrentPicture(MakeCurrentPicture(m_resultProblem->elements, result));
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
    SetStatusText(_("Picture saved: ") + path, 0);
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
