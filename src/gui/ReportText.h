#pragma once

#include <wx/string.h>

#include <string>

namespace quorl {

/// Report and title text (8-bit, normally UTF-8, from file paths and file contents) as
/// the toolkit's string: decoded as UTF-8, or byte for byte when it is not valid UTF-8.
inline wxString ReportText(const std::string& text) {
    wxString decoded = wxString::FromUTF8(text.data(), text.size());
    if (decoded.empty() && !text.empty())
        decoded = wxString::From8BitData(text.data(), text.size());
    return decoded;
}

}  // namespace quorl
