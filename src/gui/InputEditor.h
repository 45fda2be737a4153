#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <string>
#include <utility>

#include "model/Problem.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace quorl {

/// The text of the open .quorlin file beside the view: edited in place, its Save, Reload
/// and Run buttons send ID_SAVE_INPUT, ID_RELOAD_INPUT and ID_RUN to the frame, and a read
/// error is shown under the text with its line highlighted. The editor holds text only;
/// the frame reads it into the problem.
class InputEditor : public wxPanel {
public:
    explicit InputEditor(wxWindow* parent);

    /// Shows `bytes` (the file's contents, UTF-8 or else 8-bit) as the text of `path`
    /// ("" for text that belongs to no file), unmodified and without an error.
    void Load(const std::string& bytes, const std::string& path);
    /// The text in the encoding it was loaded in.
    std::string Bytes() const;
    const std::string& Path() const { return m_path; }
    void SetPath(const std::string& path);

    /// Edits not yet saved.
    bool IsModified() const;
    void MarkSaved();

    /// Shows a read's error: the message under the text and its line (the rejected one, or
    /// the first a refused geometry names) highlighted and scrolled into sight. A read without
    /// error clears both.
    void ShowRead(const ReadResult& read);
    /// The message of the error shown ("" when none).
    const std::string& ErrorText() const { return m_errorText; }

    /// The commands that must wait while a computation runs.
    void EnableCommands(bool enable);

private:
    void OnText(wxCommandEvent& event);
    void UpdateCaption();
    /// Back to the plain style everywhere.
    void ClearHighlight();

    wxStaticText* m_caption = nullptr;
    wxTextCtrl* m_text = nullptr;
    wxStaticText* m_error = nullptr;
    wxButton* m_save = nullptr;
    wxButton* m_reload = nullptr;
    wxButton* m_run = nullptr;
    std::string m_path;
    std::string m_errorText;
    /// The text was not valid UTF-8 and is kept byte for byte.
    bool m_eightBit = false;
    /// Set while the text is replaced or styled by the program, not edited.
    bool m_updating = false;
};

/// The 1-based line `line` of `text` as [begin, end) offsets into it (end before the line
/// break); {text size, text size} past the last line.
std::pair<std::size_t, std::size_t> LineSpan(const std::wstring& text, std::int64_t line);

}  // namespace quorl
