#include "gui/QuorlFrame.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <memory>

#include "app/ProgramObjects.h"
#include "core/MessageChannel.h"
#include "gui/GeometryView.h"
#include "gui/ReportText.h"
#include "report/ResultReport.h"

#ifndef wxHAS_IMAGES_IN_RESOURCES
#include "quorl.xpm"
#endif

namespace quorl {

namespace {

/// The colour of the toolbar pictures' background, shown transparent.
const wxColour kToolMaskColour(255, 0, 255);

const char* const kAboutText =
    "Quorl 2.0 - 2D per-um [pH] transmission line superconductor inductances;\n"
    "The Quorl authors, quorl@example.org\n"
    "\n"
    "Built with wxWidgets, https://www.wxwidgets.org";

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

}  // namespace

wxIMPLEMENT_CLASS(QuorlFrame, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(QuorlFrame, wxFrame)
    EVT_TOOL(ID_OPEN, QuorlFrame::OnOpen)
    EVT_TOOL(ID_RUN, QuorlFrame::OnRun)
    EVT_TOOL(ID_ABOUT, QuorlFrame::OnAbout)
    EVT_CLOSE(QuorlFrame::OnClose)
wxEND_EVENT_TABLE();
// clang-format on

QuorlFrame::QuorlFrame(const wxString& title, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE, wxFrameNameStr) {
    SetIcon(wxICON(Quorl));

    const wxBitmap helpBitmap = LoadToolBitmap("help.bmp", wxART_HELP);
    const wxBitmap openBitmap = LoadToolBitmap("open.bmp", wxART_FILE_OPEN);
    const wxBitmap runBitmap = LoadToolBitmap("run.bmp", wxART_GO_FORWARD);

    wxToolBar* toolBar =
        CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxNO_BORDER, wxID_ANY, wxToolBarNameStr);
    toolBar->SetToolBitmapSize(openBitmap.GetSize());
    toolBar->AddTool(ID_OPEN, _("Open File"), openBitmap, _("Open Input File"));
    toolBar->AddTool(ID_RUN, _("Run"), runBitmap, _("Run L Calc"));
    toolBar->AddTool(ID_ABOUT, _("About"), helpBitmap, _("About Quorl"));
    toolBar->Realize();

    CreateStatusBar(3, wxSTB_DEFAULT_STYLE, 0, "status_line");
    SetStatusText(_("Ready"), 0);
    // The tools have no long help: hovering them must not blank the status field.
    SetStatusBarPane(-1);

    m_geometryView = new GeometryView(this);
    m_textCtrl = new wxTextCtrl(this, wxID_ANY, "Ny?\n", wxPoint(0, 0), wxSize(100, 100),
                                wxTE_MULTILINE | wxTE_READONLY | wxSUNKEN_BORDER,
                                wxDefaultValidator, "text");

    // The toolkit's own diagnostics go to the report area; the replaced target is deleted.
    std::unique_ptr<wxLog> replaced(wxLog::SetActiveTarget(new wxLogTextCtrl(m_textCtrl)));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_geometryView, 5, wxEXPAND, 0);
    sizer->Add(m_textCtrl, 1, wxEXPAND, 0);
    SetSizer(sizer);  // the frame owns the sizer

    SetTitle("Quorl ");

    InstallWindowSink([this](const std::string& text) { AppendReport(text); });
}

QuorlFrame::~QuorlFrame() {
    // Nothing may write into this window once it is gone: the channel goes back to
    // standard output and the log, the toolkit's diagnostics to its default target.
    InstallWindowSink({});
    std::unique_ptr<wxLog> own(wxLog::SetActiveTarget(nullptr));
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
    const ReadResult read = theProblem.read(path);
    // The view shows what the reader got as far as assembly, whether it was accepted or
    // not; a file that could not be opened or had a line error leaves an empty model.
    if (read.status == ReadStatus::Ok || read.status == ReadStatus::Refused) {
        m_geometryView->SetWorldExtent(theProblem.xMin, theProblem.xMax, theProblem.yMin,
                                       theProblem.yMax);
        SetTitle(ReportText("Quorl: " + path));
    }
    m_geometryView->Refresh(true);
    if (theProblem.dataReady && theProblem.runRequested) RunComputation();
}

void QuorlFrame::OnRun(wxCommandEvent&) { RunComputation(); }

void QuorlFrame::RunComputation() {
    if (m_computing) return;
    if (!theProblem.dataReady) {
        wxMessageBox(_("No data opened;"), _("Quorl"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    wxToolBar* toolBar = GetToolBar();
    // Restores the commands however the computation ends.
    struct Busy {
        QuorlFrame& frame;
        wxToolBar* toolBar;
        wxBusyCursor cursor;
        Busy(QuorlFrame& f, wxToolBar* t) : frame(f), toolBar(t) { Enable(false); }
        ~Busy() { Enable(true); }
        void Enable(bool enable) {
            frame.m_computing = !enable;
            toolBar->EnableTool(ID_RUN, enable);
            toolBar->EnableTool(ID_OPEN, enable);
        }
    } busy(*this, toolBar);
    ComputeWithReport(theProblem, theSolverOptions, ChannelSink());
}

void QuorlFrame::OnAbout(wxCommandEvent&) {
    wxMessageBox(wxString::Format("%s", kAboutText), _("Quorl"), wxOK | wxICON_INFORMATION, this);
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
