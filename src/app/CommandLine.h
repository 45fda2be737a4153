#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorl {

/// What the command line asks for.
struct ProgramOptions {
    /// The input file (the first FILE); none: the window with no file loaded.
    std::optional<std::string> input;
    /// The FILEs after the first: several files are computed in batch, one after the
    /// other (or `jobs` at once), each with its own log and result files.
    std::vector<std::string> moreInputs;
    /// -j/--jobs: how many of several FILEs are computed at once, each on its share of
    /// the threads.
    int jobs = 1;
    /// Result files ("-" is standard output; a PATH ending in '/' is a folder: the
    /// results of FILE go to PATH + NAME + the result's extension, NAME the FILE's file
    /// name without ".quorlin", see ResultPathFor); empty: none.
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

/// Parses `quorl [OPTIONS] [FILE...]`. An unknown option (named with the option it likely
/// misspells) is a usage error; so is, with several FILEs, a result PATH that is not a
/// folder (standard output holds the results of one FILE).
CommandLine ParseCommandLine(int argc, const char* const* argv);

/// The result file of `input` for a result PATH: PATH itself, or for a folder (a PATH
/// ending in '/') the folder + the input's file name without ".quorlin" + `extension`.
std::string ResultPathFor(const std::string& path, const std::string& input, const char* extension);

/// The options of the run of one FILE of several (or of the only one): `input` is that
/// FILE, no further FILEs, and the result paths are its own files (ResultPathFor).
ProgramOptions OptionsForFile(const ProgramOptions& options, const std::string& input);

/// The runs of every FILE (`input`, then `moreInputs`), in order (OptionsForFile): their
/// `jobs` is the files computed at once (-j, at most the number of files), and with more
/// than one at once each has its share of `threads` (the --threads or default count):
/// threads / jobs, at least 1.
std::vector<ProgramOptions> FileRuns(const ProgramOptions& options, int threads);

}  // namespace quorl
