#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorl {

/// What the command line asks for.
struct ProgramOptions {
    /// The input file; none: the window with no file loaded.
    std::optional<std::string> input;
    /// Result files ("-" is standard output); empty: none.
    std::string jsonPath;
    std::string csvPath;
    /// A netlist of the line (--spice LENGTH_UM PATH); empty path: none.
    std::string spicePath;
    double spiceLengthUm = 0.0;
    /// The picture as SVG ("-" is standard output); empty: none.
    std::string svgPath;
    /// --svg-nodes: the picture dots the mesh nodes (only with --svg).
    bool svgNodes = false;
    /// Compute without a window even when the file lacks "invisible".
    bool batch = false;
    /// No report on standard output (the log is still written).
    bool quiet = false;
    /// Threads of the fill and the factorisation; 0: the default (DefaultThreadCount).
    int threads = 0;
    /// --tol: the refinement loop's relative accuracy in place of the file's `tol`;
    /// 0: the file's.
    double tolerance = 0.0;
    /// --max-unknowns, --max-seconds: the refinement's limits; 0 for the defaults.
    std::int64_t maxUnknowns = 0;
    double maxSeconds = 0.0;
};

/// The parsed command line, or what to print and the status to exit with at once
/// (--help, --version, a usage error).
struct CommandLine {
    ProgramOptions options;
    bool exitNow = false;
    int exitStatus = 0;
    std::string standardOutput;  ///< help or version text
    std::string standardError;   ///< a usage error: one line naming it, then the usage
};

/// Parses `quorl [OPTIONS] [FILE]`. A second FILE, or an unknown option (named with the
/// option it likely misspells), is a usage error.
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace quorl
