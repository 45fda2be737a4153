#pragma once

#include <wx/app.h>

#include <optional>
#include <string>

namespace quorl {

/// The toolkit's application object of a window run. OnInit does the window steps of
/// start-up; the batch decision and the first read happened before the toolkit started.
class QuorlApp : public wxApp {
public:
    /// The input path of the command line (its first argument), if any, for OnInit.
    static void SetInputPath(std::optional<std::string> path);

    /// Creates, shows and titles the main frame; computes at once when the file read at
    /// start-up asks for "run". Never parses the command line itself.
    bool OnInit() override;
};

}  // namespace quorl

wxDECLARE_APP(quorl::QuorlApp);
