#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

#include "gui/ResultTables.h"

class wxBoxSizer;
class wxButton;
class wxScrolledWindow;
class wxStaticText;

namespace quorl {

/// The results of the last computation beside the report: one read-only grid per table
/// (MakeResultTables) under its title and unit, and a Copy button that puts all of them on
/// the clipboard as tab-separated text.
class ResultsPanel : public wxPanel {
public:
    explicit ResultsPanel(wxWindow* parent);

    /// Shows the tables of `result` (none for a result without results).
    void ShowResult(const SolveResult& result);
    /// Back to "No results".
    void Clear();
    /// The shown tables as tab-separated text ("" when none).
    std::string Text() const { return TabSeparated(m_tables); }
    /// Puts Text() on the clipboard; false when there is nothing to copy or the clipboard
    /// cannot be opened.
    bool CopyToClipboard();

private:
    void OnCopy(wxCommandEvent& event);
    /// Replaces the grids with those of m_tables.
    void Rebuild();

    std::vector<ResultTable> m_tables;
    wxScrolledWindow* m_tablesWindow = nullptr;
    wxBoxSizer* m_tablesSizer = nullptr;
    wxButton* m_copyButton = nullptr;
};

}  // namespace quorl
