/*
 * Keeps the input text in one control and shuttles it between file bytes, the editable text and
 * the result of a read. Load decodes the bytes and remembers which encoding worked, so Bytes can
 * encode the text the same way. ShowRead turns a result's line number into character offsets
 * through LineSpan and colours that range. Changes made by the code itself run with m_updating
 * set, which makes OnText ignore them. The caption's star and the Reload button are derived again
 * in UpdateCaption, which must follow each change of path, modified state or enabled commands.
 */
#include "gui/InputEditor.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "gui/CommandIds.h"
#include "gui/ReportText.h"

namespace quorl {

namespace {

/// The background of a line the reader rejected.
const wxColour kErrorLine(255, 190, 190);
const wxColour kErrorText(180, 0, 0);

}  // namespace

std::pair<std::size_t, std::size_t> LineSpan(const std::wstring& text, std::int64_t line) {
    std::size_t begin = 0;
    for (std::int64_t n = 1; n < line; ++n) {
        const std::size_t end = text.find(L'\n', begin);
        if (end == std::wstring::npos) return {text.size(), text.size()};
        begin = end + 1;
    }
    std::size_t end = text.find(L'\n', begin);
    if (end == std::wstring::npos) end = text.size();
    return {begin, end};
}

InputEditor::InputEditor(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    m_caption = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_ELLIPSIZE_START);
    m_caption->SetFont(m_caption->GetFont().Bold());
    header->Add(m_caption, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    m_save = new wxButton(this, ID_SAVE_INPUT, _("Save"), wxDefaultPosition, wxDefaultSize,
                          wxBU_EXACTFIT);
    m_save->SetToolTip(_("Save the text to its file (Ctrl+S)"));
    m_reload = new wxButton(this, ID_RELOAD_INPUT, _("Reload"), wxDefaultPosition, wxDefaultSize,
                            wxBU_EXACTFIT);
    m_reload->SetToolTip(_("Read the file again, dropping the edits"));
    m_run = new wxButton(this, ID_RUN, _("Run"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_run->SetToolTip(_("Read this text and compute it (Ctrl+R)"));
    for (wxButton* button : {m_save, m_reload, m_run}) header->Add(button, 0, wxALL, FromDIP(2));

    // On Windows the highlight depends on the rich style, because a plain text control ignores
    // SetStyle.
    m_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_RICH2 | wxTE_DONTWRAP | wxHSCROLL,
                            wxDefaultValidator, "input");
    m_text->SetFont(wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT));
    m_error = new wxStaticText(this, wxID_ANY, wxEmptyString);
    m_error->SetForegroundColour(kErrorText);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(header, 0, wxEXPAND);
    sizer->Add(m_text, 1, wxEXPAND);
    sizer->Add(m_error, 0, wxEXPAND | wxALL, FromDIP(3));
    SetSizer(sizer);
    m_error->Hide();

    m_text->Bind(wxEVT_TEXT, &InputEditor::OnText, this);
    // Needs all the controls above to exist, as it reads the text and the Run button's state.
    UpdateCaption();
}

void InputEditor::Load(const std::string& bytes, const std::string& path) {
    m_updating = true;
    const wxString decoded = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 yields an empty string for invalid input, but an empty file decodes to one too;
    // only non-empty bytes with an empty result mean 8-bit text.
    m_eightBit = decoded.empty() && !bytes.empty();
    m_text->ChangeValue(m_eightBit ? wxString::From8BitData(bytes.data(), bytes.size()) : decoded);
    m_text->DiscardEdits();
    m_text->SetInsertionPoint(0);
    m_updating = false;
    m_path = path;
    ShowRead(ReadResult{});
    UpdateCaption();
}

std::string InputEditor::Bytes() const {
    const wxString text = m_text->GetValue();
    if (m_eightBit) {
        const wxCharBuffer buffer = text.To8BitData();
        return std::string(buffer.data(), buffer.length());
    }
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

void InputEditor::SetPath(const std::string& path) {
    m_path = path;
    UpdateCaption();
}

bool InputEditor::IsModified() const { return m_text->IsModified(); }

void InputEditor::MarkSaved() {
    m_text->DiscardEdits();
    UpdateCaption();
}

void InputEditor::ShowRead(const ReadResult& read) {
    // Must come before m_updating is set below: ClearHighlight resets that flag to false on its
    // way out.
    ClearHighlight();
    m_errorText.clear();
    if (read.status != ReadStatus::Ok) {
        m_errorText = read.message;
        // A rejected line, or the line of the first element a refused geometry names (the
        // message names its lines itself).
        if (read.line > 0) {
            if (read.status == ReadStatus::LineError) {
                m_errorText = "Line " + std::to_string(read.line) + ": " + read.message;
            }
            const auto [begin, end] = LineSpan(m_text->GetValue().ToStdWstring(), read.line);
            m_updating = true;
            // The highlight reaches one past the line's end, so that an empty line shows.
            const long last = m_text->GetLastPosition();
            m_text->SetStyle(static_cast<long>(begin), std::min(static_cast<long>(end) + 1, last),
                             wxTextAttr(*wxBLACK, kErrorLine));
            m_updating = false;
            m_text->ShowPosition(static_cast<long>(begin));
        }
    }
    m_error->SetLabel(ReportText(m_errorText));
    m_error->SetToolTip(ReportText(m_errorText));
    // Wrap puts line breaks into the label, so it follows SetLabel. The lower bound keeps the
    // width positive while the panel is still very narrow.
    m_error->Wrap(std::max(GetClientSize().x - FromDIP(8), FromDIP(100)));
    m_error->Show(!m_errorText.empty());
    Layout();
}

void InputEditor::EnableCommands(bool enable) {
    for (wxButton* button : {m_save, m_reload, m_run}) button->Enable(enable);
    // The loop has enabled Reload even for text without a file; UpdateCaption turns it off again
    // in that case.
    if (enable) UpdateCaption();
}

void InputEditor::OnText(wxCommandEvent& event) {
    event.Skip();
    if (m_updating) return;
    UpdateCaption();
}

void InputEditor::UpdateCaption() {
    wxString name =
        m_path.empty() ? _("Input (no file)") : wxFileName(ReportText(m_path)).GetFullName();
    if (IsModified()) name += " *";
    m_caption->SetLabel(name);
    m_caption->SetToolTip(ReportText(m_path));
    // Run's enabled state stands for whether commands are allowed, so typing during a computation
    // does not bring Reload back.
    m_reload->Enable(!m_path.empty() && m_run->IsEnabled());
}

void InputEditor::ClearHighlight() {
    m_updating = true;
    m_text->SetStyle(0, m_text->GetLastPosition(),
                     wxTextAttr(*wxBLACK, m_text->GetBackgroundColour()));
    m_updating = false;
}

}  // namespace quorl
