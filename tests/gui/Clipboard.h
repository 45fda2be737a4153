#pragma once

#include <string>

namespace quorl::test {

/// The text on the CLIPBOARD selection of the X display `display` (":N"), as UTF-8; ""
/// when no program owns the clipboard or its owner gives no text within five seconds.
std::string ReadClipboard(const std::string& display);

}  // namespace quorl::test
