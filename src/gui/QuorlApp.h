#pragma once

#include <wx/app.h>

#include "app/WindowEntry.h"

namespace quorl {

/// The toolkit's application object of a window run. OnInit does the window steps of
/// start-up; the batch decision and the first read happened before the toolkit started.
class QuorlApp : public wxApp {
public:
    /// What the window starts with (the start-up's read), for OnInit.
    void SetStart(WindowStart start);

    /// Creates, shows and titles the main frame; computes at once when the file read at
    /// start-up asks for "run". Never parses the command line itself.
    bool OnInit() override;

private:
    WindowStart m_start;
};

}  // namespace quorl

wxDECLARE_APP(quorl::QuorlApp);
