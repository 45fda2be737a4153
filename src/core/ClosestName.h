#pragma once

#include <string>
#include <vector>

namespace quorl {

/// The name of `names` that `word` most likely misspells (a letter missing, added,
/// changed or two letters swapped; a second such slip in names of four or more letters),
/// for a "did you mean" hint; "" when none is that close. Of equally close names, one
/// with the word's letters wins, then the first.
std::string ClosestName(const std::string& word, const std::vector<std::string>& names);

}  // namespace quorl
