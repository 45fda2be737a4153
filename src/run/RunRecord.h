#pragma once

#include <optional>
#include <string>

#include "model/Problem.h"
#include "solver/SolveResult.h"

namespace quorl {

/// Everything one run tells: the input, how its read ended, the computation when one was
/// made, and the exit status. The JSON file and the Python module's results render it.
struct RunRecord {
    std::string input;    ///< the input path as given (or the name of text read from memory)
    std::string comment;  ///< the file's comment ("cc")
    ReadResult read;      ///< how the read ended
    /// The computation, when one was made (absent after a read error).
    std::optional<SolveResult> solve;
    /// A start-up failure that is neither a read nor a computation (the log file).
    std::string startupError;
    int exitStatus = 0;
};

}  // namespace quorl
