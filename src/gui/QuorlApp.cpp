#include "gui/QuorlApp.h"

#include <wx/msgdlg.h>
// The generic box needs the declarations of the native one first.
#include <wx/generic/msgdlgg.h>

#include <cstdio>

#include "app/Startup.h"
#include "app/WindowEntry.h"
#include "gui/QuorlFrame.h"
#include "gui/ReportText.h"

wxIMPLEMENT_APP_NO_MAIN(quorl::QuorlApp);

namespace quorl {

namespace {

/// Starts the toolkit with the program name only, so that no argument is ever taken
/// as a toolkit option. False when no window can be shown (no display).
bool StartToolkit(const char* programName) {
    static std::string name;
    name = programName ? programName : "quorl";
    static char* arguments[2];
    arguments[0] = name.data();
    arguments[1] = nullptr;
    int count = 1;
    // The toolkit's own complaint about a missing display is replaced by ours.
    wxLog::EnableLogging(false);
    const bool started = wxEntryStart(count, arguments);
    wxLog::EnableLogging(true);
    return started;
}

void ReportNoDisplay(const std::string& hint) {
    std::fprintf(stderr,
                 "quorl: cannot open the window: no display could be opened (is DISPLAY "
                 "set?); %s\n",
                 hint.c_str());
}

}  // namespace

void QuorlApp::SetStart(WindowStart start) { m_start = std::move(start); }

bool QuorlApp::OnInit() {
    // The recent files are kept in ~/.quorl whatever the program file is called.
    SetAppName("quorl");
    const bool runAtOnce = m_start.problem.dataReady && m_start.problem.runRequested;
    auto* frame = new QuorlFrame(_("Quorl "), wxPoint(50, 50), wxSize(960, 680),
                                 std::move(m_start.problem), m_start.settings);
    frame->Show(true);
    SetTopWindow(frame);
    if (m_start.inputPath) {
        frame->SetTitle(ReportText("Quorl:  " + *m_start.inputPath));
        frame->ShowStartFile(*m_start.inputPath);
    }
    if (runAtOnce) {
        // As if Run were given, once the event loop has shown the window.
        frame->CallAfter(&QuorlFrame::RunComputation);
    }
    return true;
}

namespace {

// Internal names: the program's own RunWindow and ShowStartupRefusal (exported to the
// module) open the module and call these through the C entry points below.
int RunWindowHere(const char* programName, WindowStart start) {
    if (!StartToolkit(programName)) {
        ReportNoDisplay(start.hint);
        return kExitCannotStart;
    }
    wxGetApp().SetStart(std::move(start));
    int status = kExitOk;
    if (wxTheApp->CallOnInit()) {
        wxTheApp->OnRun();
    } else {
        status = kExitCannotStart;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}

void ShowStartupRefusalHere(const std::string& text) {
    std::fprintf(stderr, "quorl: %s\n", text.c_str());
    if (!StartToolkit(nullptr)) return;
    // The toolkit's own GTK box drops its default caption "Message"; this one shows it.
    {
        wxGenericMessageDialog box(nullptr, text, wxMessageBoxCaptionStr, wxOK | wxCENTRE);
        box.ShowModal();
    }  // gone before the toolkit's clean-up deletes the windows it still knows
    wxEntryCleanup();
}

}  // namespace

}  // namespace quorl

// The module's entry points (app/WindowEntry.h).
extern "C" {

// NOLINTNEXTLINE(readability-identifier-naming): the C name the program looks up
__attribute__((visibility("default"))) int quorl_window_run(const char* programName,
                                                            quorl::WindowStart* start) {
    return quorl::RunWindowHere(programName, std::move(*start));
}

// NOLINTNEXTLINE(readability-identifier-naming): the C name the program looks up
__attribute__((visibility("default"))) void quorl_window_show_refusal(const std::string* text) {
    quorl::ShowStartupRefusalHere(*text);
}
}
