#pragma once

#include <wx/frame.h>

class wxTextCtrl;

namespace quorl {

class GeometryView;

/// Command ids of the main frame's tools.
enum QuorlCommand : int { ID_OPEN = 2, ID_ABOUT = 3, ID_RUN = 5 };

/// The program's only top-level window: a toolbar (Open, Run, About), the geometry view
/// over a read-only report text area (5 : 1), and a three-field status bar. While it
/// exists the message channel writes into its text area, title and view.
class QuorlFrame : public wxFrame {
public:
    QuorlFrame(const wxString& title, const wxPoint& position, const wxSize& size);
    ~QuorlFrame() override;

    /// Computes theProblem as the Run command does ("No data opened;" without data).
    void RunComputation();

    GeometryView* geometryView() const { return m_geometryView; }

private:
    void OnOpen(wxCommandEvent& event);
    void OnRun(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    /// The report text area's sink: appends, and while a computation runs lets the
    /// window repaint so that progress lines show as they come.
    void AppendReport(const std::string& text);

    GeometryView* m_geometryView = nullptr;
    wxTextCtrl* m_textCtrl = nullptr;
    /// True while a computation runs inside RunComputation.
    bool m_computing = false;

    wxDECLARE_CLASS(QuorlFrame);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorl
