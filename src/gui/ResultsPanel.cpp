/*
 * Shows result tables as grids in a scrolled window and copies them to the clipboard as text. The
 * tables held in m_tables are the one source for both: ShowResult and Clear change them and then
 * call Rebuild, which discards the old widgets and makes new ones, while the copy is formed from
 * the same tables. Any other change to m_tables would need a Rebuild too, or the grids and the
 * copied text would differ.
 */
#include "gui/ResultsPanel.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/grid.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/ReportText.h"

namespace quorl {

// The child windows belong to their wx parents, which destroy them, so the member pointers are
// never deleted here.
ResultsPanel::ResultsPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    auto* caption = new wxStaticText(this, wxID_ANY, _("Results"));
    caption->SetFont(caption->GetFont().Bold());
    header->Add(caption, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    m_copyButton =
        new wxButton(this, wxID_ANY, _("Copy"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_copyButton->SetToolTip(_("Copy the tables as tab-separated text"));
    header->Add(m_copyButton, 0, wxALL, FromDIP(2));

    m_tablesWindow = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxVSCROLL | wxHSCROLL | wxBORDER_THEME);
    m_tablesWindow->SetBackgroundColour(*wxWHITE);
    // Without a scroll rate the window would not scroll; FromDIP fits the step to the display's
    // scaling.
    m_tablesWindow->SetScrollRate(FromDIP(8), FromDIP(8));
    m_tablesSizer = new wxBoxSizer(wxVERTICAL);
    m_tablesWindow->SetSizer(m_tablesSizer);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(header, 0, wxEXPAND);
    sizer->Add(m_tablesWindow, 1, wxEXPAND);
    SetSizer(sizer);

    m_copyButton->Bind(wxEVT_BUTTON, &ResultsPanel::OnCopy, this);
    // Must come last, since Rebuild uses the button, the window and the sizer made above. With no
    // tables yet it shows the "No results" text and disables Copy.
    Rebuild();
}

// The tables hold their own strings, so the result need not outlive this call.
void ResultsPanel::ShowResult(const SolveResult& result) {
    m_tables = MakeResultTables(result);
    Rebuild();
}

void ResultsPanel::Clear() {
    m_tables.clear();
    Rebuild();
}

// The text is tested before the clipboard is opened, so an empty panel leaves the clipboard's
// contents alone. The locker closes the clipboard on every return.
bool ResultsPanel::CopyToClipboard() {
    const std::string text = Text();
    if (text.empty()) return false;
    wxClipboardLocker locker;
    if (!locker) return false;
    return wxTheClipboard->SetData(new wxTextDataObject(ReportText(text)));  // owned by it
}

void ResultsPanel::OnCopy(wxCommandEvent&) { CopyToClipboard(); }

void ResultsPanel::Rebuild() {
    // Holds back repainting while the widgets are replaced; it must be matched by the Thaw at the
    // end, so no early return may come between.
    m_tablesWindow->Freeze();
    m_tablesSizer->Clear(true);  // the old grids and titles go
    m_copyButton->Enable(!m_tables.empty());
    if (m_tables.empty()) {
        auto* none = new wxStaticText(m_tablesWindow, wxID_ANY, _("No results"));
        none->SetForegroundColour(wxColour(110, 110, 110));
        m_tablesSizer->Add(none, 0, wxALL, FromDIP(6));
    }
    for (const ResultTable& table : m_tables) {
        auto* title = new wxStaticText(m_tablesWindow, wxID_ANY, ReportText(table.title));
        title->SetFont(title->GetFont().Bold());
        m_tablesSizer->Add(title, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(6));
        auto* grid = new wxGrid(m_tablesWindow, wxID_ANY);
        // The row count comes from the cells, not from the labels, so a row without a label is
        // still shown.
        const int rows = static_cast<int>(table.cells.size());
        const int columns = static_cast<int>(table.columns.size());
        grid->CreateGrid(rows, columns, wxGrid::wxGridSelectCells);
        grid->EnableEditing(false);
        grid->EnableDragGridSize(false);
        grid->SetDefaultCellAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
        grid->SetRowLabelSize(wxGRID_AUTOSIZE);
        for (int c = 0; c < columns; ++c) grid->SetColLabelValue(c, ReportText(table.columns[c]));
        for (int r = 0; r < rows; ++r) {
            if (static_cast<std::size_t>(r) < table.rows.size())
                grid->SetRowLabelValue(r, ReportText(table.rows[r]));
            const std::vector<std::string>& cells = table.cells[r];
            // Bounded by both counts: a short row leaves its last cells blank, and cells beyond
            // the headings are dropped.
            for (int c = 0; c < columns && static_cast<std::size_t>(c) < cells.size(); ++c)
                grid->SetCellValue(r, c, ReportText(cells[c]));
        }
        // Sizes the grid to its contents, so it has to follow the filling of labels and cells.
        grid->AutoSize();
        // Each grid is shown at full size, and the scrolling is left to the surrounding window.
        grid->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
        m_tablesSizer->Add(grid, 0, wxALL, FromDIP(4));
    }
    // Recomputes the scrollable area from the new grids; without it the scrollbars would keep the
    // extent of the old ones.
    m_tablesWindow->FitInside();
    m_tablesWindow->Layout();
    m_tablesWindow->Thaw();
}

}  // namespace quorl
