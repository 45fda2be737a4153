#include "app/Startup.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "app/TerminalProgress.h"
#include "app/WindowEntry.h"
#include "app/WindowHint.h"
#include "core/FileIdentity.h"
#include "core/MessageChannel.h"
#include "core/ResultFile.h"
#include "numerics/LapackLu.h"
#include "report/ResultData.h"
#include "report/ResultReport.h"
#include "report/SpiceNetlist.h"
#include "report/SvgPicture.h"
#include "run/Compute.h"
#include "run/ThreadDefault.h"

namespace quorl {

namespace {

/// Writes a result file; a failure is one line on standard error and exit status 1.
void WriteResult(const std::string& path, const std::string& content, StartupDecision& decision) {
    const std::string failure = WriteResultFile(path, content);
    if (failure.empty()) return;
    std::fprintf(stderr, "quorl: %s\n", failure.c_str());
    decision.exitStatus = kExitCannotStart;
}

/// The JSON file of a run that ends in batch, when one is asked for.
void WriteJson(const ProgramOptions& options, RunRecord record, StartupDecision& decision) {
    if (options.jsonPath.empty()) return;
    record.input = *options.input;  // also when the log's refusal left no problem read
    record.exitStatus = decision.exitStatus;
    WriteResult(options.jsonPath, ResultJson(record), decision);
}

/// The netlist of --spice, when the run gave line parameters; otherwise one line and
/// status 1 (a computation that failed keeps its own status).
void WriteSpice(const ProgramOptions& options, const SolveResult& result,
                StartupDecision& decision) {
    if (!result.ok()) return;
    if (!result.lineParameters) {
        std::fprintf(stderr,
                     "quorl: --spice: no line parameters (the input needs eps, normal mode, and "
                     "positive definite L and C matrices)\n");
        decision.exitStatus = kExitCannotStart;
        return;
    }
    WriteResult(options.spicePath, SpiceNetlist(result, options.spiceLengthUm, *options.input),
                decision);
}

/// The first pair of the input, its log and the result files that name one file, as
/// one line ("--json names the input file"); "" when there is none.
std::string NamedFileClash(const ProgramOptions& options) {
    struct Named {
        std::string what;
        std::string identity;
    };
    std::vector<Named> named;
    auto add = [&named](const std::string& what, const std::string& path) {
        if (path.empty() || path == "-") return;
        const std::string identity = FileIdentity(path);
        if (!identity.empty()) named.push_back({what, identity});
    };
    add("the input file", *options.input);
    add("the log file", *options.input + ".log");
    add("--json", options.jsonPath);
    add("--csv", options.csvPath);
    add("--svg", options.svgPath);
    add("--spice", options.spicePath);
    for (std::size_t j = 2; j < named.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            if (named[i].identity != named[j].identity) continue;
            if (i < 2) return named[j].what + " names " + named[i].what;
            return named[i].what + " and " + named[j].what + " name the same file";
        }
    }
    return {};
}

/// Opens the log at `logPath`. When no file stands there and its folder may not be
/// written, the log is the input's file name + ".log" in the current folder instead
/// (unless that names the input or a result file): `logPath` then names it, and one line
/// on standard error says so. Returns "" or the reason the log cannot be used.
std::string OpenBatchLog(const ProgramOptions& options, std::string& logPath) {
    const LogOpening beside = OpenLog(logPath);
    if (!beside.folderNotWritable) return beside.refusal;
    const std::string here = std::filesystem::path(*options.input).filename().string() + ".log";
    const std::string identity = FileIdentity(here);
    // The current folder is the input's: the same refusal again.
    if (identity.empty() || identity == FileIdentity(logPath)) return beside.refusal;
    const std::pair<const char*, const std::string*> others[] = {
        {"the input file", &*options.input},
        {"--json", &options.jsonPath},
        {"--csv", &options.csvPath},
        {"--svg", &options.svgPath},
        {"--spice", &options.spicePath}};
    std::string refusal;
    for (const auto& [what, path] : others) {
        if (path->empty() || *path == "-" || FileIdentity(*path) != identity) continue;
        refusal = std::string(what) + " names it";
        break;
    }
    if (refusal.empty()) refusal = OpenLog(here).refusal;
    if (!refusal.empty()) {
        return beside.refusal + " (and " + here + " in the current folder: " + refusal + ")";
    }
    std::fprintf(stderr, "quorl: the log is %s in the current folder: %s cannot be created (%s)\n",
                 here.c_str(), logPath.c_str(), beside.refusal.c_str());
    logPath = here;
    return {};
}

/// True when standard error and standard output are one file (the terminal both show,
/// or 2>&1): a line of the report on standard output is then on standard error too.
bool StandardErrorIsStandardOutput() {
    struct stat out {};
    struct stat err {};
    return ::fstat(fileno(stdout), &out) == 0 && ::fstat(fileno(stderr), &err) == 0 &&
           out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

/// What a batch run says on standard error besides its own "quorl: " lines: the report's
/// warnings and the reason of a failure, each once per stream. They are written there
/// unless the report goes to standard output and that is where standard error goes too.
class StandardErrorEcho {
public:
    explicit StandardErrorEcho(bool reportOnStdout)
        : wanted_(!(reportOnStdout && StandardErrorIsStandardOutput())) {}

    void Warnings(const std::vector<std::string>& warnings) const {
        if (!wanted_) return;
        std::fflush(stdout);  // the report's text first, when both reach one reader
        for (const std::string& warning : warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    }
    /// The reason a run gave no results (or not the asked accuracy), on one line.
    void Failure(const std::string& reason) const {
        if (!wanted_) return;
        std::string line;
        for (const char c : reason) {
            if (c != '\n') {
                line += c;
            } else if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) return;
        std::fflush(stdout);
        std::fprintf(stderr, "quorl: %s\n", line.c_str());
    }

private:
    bool wanted_;
};

int StandardOutputStatus(int status) {
    // A report or result that did not reach standard output (a full disk, a closed
    // descriptor) is a failure: said on standard error, status 1 (a failed computation
    // keeps its 2).
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    std::fprintf(stderr, "quorl: could not write standard output\n");
    return status == kExitComputeFailed ? status : kExitCannotStart;
}

/// Computes one FILE of several in batch (its options from OptionsForFile) and returns
/// its exit status. Several files never open a window: a refused log is a line on
/// standard error.
int RunOneOfSeveral(const ProgramOptions& options) {
    const StartupDecision decision = StartBatch(options);
    CloseLogFile();  // the next file's text never reaches this log
    if (!decision.refusal.empty()) std::fprintf(stderr, "quorl: %s\n", decision.refusal.c_str());
    return decision.exitStatus;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

/// Computes the files `jobs` at once, each in a process of its own whose standard output
/// (and standard error, when both are one file) is kept in a temporary file and written
/// whole once the file is done, in the order of the files: reports never interleave.
/// Returns the worst exit status.
int RunFilesAtOnce(const std::vector<ProgramOptions>& files, std::size_t jobs) {
    struct Job {
        pid_t process = -1;
        std::unique_ptr<std::FILE, FileCloser> output;
        bool done = false;
        int exitStatus = kExitOk;
    };
    const bool errorIsOutput = StandardErrorIsStandardOutput();
    // LAPACK is loaded once here, before the processes part, rather than by each file's
    // (its loading costs more than a small file's computation). A load that fails leaves
    // it to each file, which then says why.
    try {
        LapackParallelMode();
    } catch (const std::exception&) {
    }
    std::vector<Job> all(files.size());
    std::size_t started = 0;
    std::size_t written = 0;
    std::size_t running = 0;
    int worst = kExitOk;
    auto writeDone = [&] {
        for (; written < all.size() && all[written].done; ++written) {
            Job& job = all[written];
            if (job.output) {
                std::rewind(job.output.get());
                char buffer[1 << 16];
                std::size_t size = 0;
                while ((size = std::fread(buffer, 1, sizeof buffer, job.output.get())) > 0) {
                    std::fwrite(buffer, 1, size, stdout);
                }
                std::fflush(stdout);
                job.output.reset();
            }
            worst = WorseExitStatus(worst, job.exitStatus);
        }
    };
    auto failed = [&](std::size_t index, const char* what) {
        std::fprintf(stderr, "quorl: %s: %s (%s)\n", files[index].input->c_str(), what,
                     std::strerror(errno));
        all[index].done = true;
        all[index].exitStatus = kExitCannotStart;
    };
    while (written < all.size()) {
        for (; running < jobs && started < all.size(); ++started) {
            Job& job = all[started];
            job.output.reset(std::tmpfile());
            if (!job.output) {
                failed(started, "no temporary file for its report");
                continue;
            }
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t program = ::getpid();
            const pid_t process = ::fork();
            if (process == 0) {
                // The computation ends with the program (a SIGTERM to it alone).
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (::getppid() != program) std::_Exit(kExitCannotStart);
                const int descriptor = fileno(job.output.get());
                ::dup2(descriptor, STDOUT_FILENO);
                if (errorIsOutput) ::dup2(descriptor, STDERR_FILENO);
                // Its report must reach the temporary file whole (StandardOutputStatus).
                const int status = StandardOutputStatus(RunOneOfSeveral(files[started]));
                std::fflush(stderr);
                std::_Exit(status);
            }
            if (process < 0) {
                failed(started, "cannot start its computation");
                continue;
            }
            job.process = process;
            ++running;
        }
        writeDone();
        if (running == 0) continue;
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR) continue;
            break;  // no child left: cannot happen while one runs
        }
        const auto job = std::find_if(all.begin(), all.end(),
                                      [ended](const Job& j) { return j.process == ended; });
        if (job == all.end()) continue;
        --running;
        job->done = true;
        job->process = -1;
        if (WIFEXITED(status)) {
            job->exitStatus = WEXITSTATUS(status);
        } else {
            job->exitStatus = kExitComputeFailed;
            std::fprintf(stderr, "quorl: %s: the computation ended by signal %d\n",
                         files[static_cast<std::size_t>(job - all.begin())].input->c_str(),
                         WTERMSIG(status));
        }
    }
    writeDone();
    return worst;
}

/// Computes several FILEs in batch, one after the other or `jobs` at once, each on its
/// share of the threads; returns the worst of their exit statuses.
int RunSeveralFiles(const ProgramOptions& options) {
    const std::vector<ProgramOptions> files =
        FileRuns(options, options.threads > 0 ? options.threads : DefaultThreadCount());
    const auto jobs = static_cast<std::size_t>(files.front().jobs);
    if (jobs > 1) return RunFilesAtOnce(files, jobs);
    int worst = kExitOk;
    for (const ProgramOptions& file : files) {
        worst = WorseExitStatus(worst, RunOneOfSeveral(file));
        std::fflush(stderr);
    }
    return worst;
}

}  // namespace

RunSettings SettingsOf(const ProgramOptions& options) {
    RunSettings settings;
    settings.tolerance = options.tolerance;
    settings.threads = options.threads;
    if (options.maxUnknowns > 0) settings.refinement.maxUnknowns = options.maxUnknowns;
    if (options.maxSeconds > 0.0) settings.refinement.maxSeconds = options.maxSeconds;
    return settings;
}

StartupDecision StartBatch(const ProgramOptions& options) {
    StartupDecision decision;
    if (!options.input) return decision;
    // A result file on standard output keeps it for the data alone.
    const bool dataOnStdout = options.jsonPath == "-" || options.csvPath == "-" ||
                              options.svgPath == "-" || options.spicePath == "-";
    const bool reportOnStdout = !options.quiet && !dataOnStdout;
    SetStandardOutputEnabled(reportOnStdout);
    const StandardErrorEcho echo(reportOnStdout);

    const std::string& inputPath = *options.input;
    std::string logPath = inputPath + ".log";
    auto cannotStart = [&decision](const std::string& reason) {
        std::fprintf(stderr, "quorl: %s\n", reason.c_str());
        decision.finished = true;
        decision.exitStatus = kExitCannotStart;
        return decision;
    };
    // No file is created or replaced before every path was checked: a result file may
    // not be the input, the log or another result, whatever the spelling.
    if (const std::string clash = NamedFileClash(options); !clash.empty()) {
        return cannotStart(clash);
    }
    // A result file that cannot be written is found before the computation, not after.
    for (const std::string* path :
         {&options.jsonPath, &options.csvPath, &options.spicePath, &options.svgPath}) {
        if (path->empty()) continue;
        const std::string failure = CheckResultPath(*path);
        if (!failure.empty()) return cannotStart(failure);
    }
    // The input is read before the log is opened: an input that cannot be read leaves
    // no log behind. The reader's report is passed on once the log is open.
    Problem& problem = decision.problem;
    std::string readReport;
    ReadResult read;
    try {
        read =
            problem.read(inputPath, [&readReport](const std::string& text) { readReport += text; });
    } catch (const std::bad_alloc&) {
        OutputMessage(readReport);
        OutputMessage("\nError memory allocation for main arrays;\n");
        echo.Failure("Error memory allocation for main arrays;");
        decision.finished = true;
        decision.exitStatus = kExitComputeFailed;
        return decision;
    }
    if (read.status != ReadStatus::CannotOpen) {
        if (const std::string reason = OpenBatchLog(options, logPath); !reason.empty()) {
            decision.finished = true;
            decision.exitStatus = kExitCannotStart;
            decision.refusal = "Can not open file  " + logPath + ": " + reason;
            RunRecord record;
            record.startupError = decision.refusal;
            WriteJson(options, record, decision);
            return decision;
        }
    }
    OutputMessage(readReport);
    decision.read = read;
    if ((options.batch || problem.invisible) && !problem.dataReady) {
        echo.Warnings(read.warnings);
        echo.Failure(read.message);
        // Asked for a batch run (by an option, or by the file's "invisible" before or
        // after its error): an input error ends it here, no window.
        decision.finished = true;
        decision.exitStatus = kExitCannotStart;
        WriteJson(options, ReadFailure(problem, read), decision);
        return decision;
    }
    if (problem.dataReady && (problem.invisible || options.batch)) {
        // A person at a terminal sees a long run's progress on standard error.
        std::optional<TerminalProgress> progress;
        // Files computed at once would overwrite one another's progress line.
        if (options.jobs <= 1 && TerminalProgress::Wanted()) {
            const bool reportOnTerminal = reportOnStdout && isatty(fileno(stdout)) == 1;
            progress.emplace(
                [](const std::string& text) {
                    std::fflush(stdout);  // the report's text first, where it belongs
                    std::fputs(text.c_str(), stderr);
                    std::fflush(stderr);
                },
                TerminalProgress::ModeFor(reportOnTerminal));
        }
        ReportWriter report(ChannelSink(), progress ? &*progress : nullptr);
        const RunRecord record = Compute(problem, SettingsOf(options), report);
        if (progress) progress->Finish();
        echo.Warnings(RunWarnings(record));
        const SolveResult& solved = *record.solve;
        if (!solved.ok()) {
            echo.Failure(solved.message);
        } else if (solved.refinement && !solved.refinement->toleranceReached()) {
            echo.Failure(ToleranceNotReachedText(*solved.refinement));
        }
        decision.finished = true;
        decision.exitStatus = record.exitStatus;
        if (LogWriteFailed()) {
            // Standard output has the whole report, but the log a script may read is
            // incomplete: say so, and do not report success.
            std::fprintf(stderr, "quorl: could not write the log file %s\n", logPath.c_str());
            if (decision.exitStatus != kExitComputeFailed) decision.exitStatus = kExitCannotStart;
        }
        if (!options.csvPath.empty() && record.solve->ok()) {
            WriteResult(options.csvPath, ResultCsv(*record.solve), decision);
        }
        if (!options.spicePath.empty()) WriteSpice(options, *record.solve, decision);
        if (!options.svgPath.empty() && record.solve->ok()) {
            WriteResult(options.svgPath,
                        SvgPicture(problem, *record.solve, SvgOptions{options.svgNodes}), decision);
        }
        WriteJson(options, record, decision);
    }
    return decision;
}

int RunProgram(int argc, char** argv) {
    const CommandLine line = ParseCommandLine(argc, argv);
    if (line.exitNow) {
        std::fputs(line.standardOutput.c_str(), stdout);
        std::fputs(line.standardError.c_str(), stderr);
        return StandardOutputStatus(line.exitStatus);
    }
    if (!line.options.moreInputs.empty()) {
        return StandardOutputStatus(RunSeveralFiles(line.options));
    }
    ProgramOptions options =
        line.options.input ? OptionsForFile(line.options, *line.options.input) : line.options;
    options.jobs = 1;
    StartupDecision decision = StartBatch(options);
    if (!decision.refusal.empty()) ShowStartupRefusal(decision.refusal);
    if (decision.finished) return StandardOutputStatus(decision.exitStatus);
    SetStandardOutputEnabled(true);
    WindowStart start{options.input, std::move(decision.problem), SettingsOf(options),
                      WindowHint(options.input.has_value(), decision.read)};
    return RunWindow(argc > 0 ? argv[0] : nullptr, std::move(start));
}

}  // namespace quorl
