/*
 * Turns the command line into options for a run, or into a text and an exit status when there is
 * nothing to run. CLI11 fills the option fields while it parses; the checks after it cover what
 * one option alone cannot show, such as unknown names, several FILEs and clashing result paths.
 * The first failed check ends the parsing, so one message is reported at a time. For several
 * FILEs, the accepted options are then split into one set per file, with the result paths and the
 * thread share worked out for that file.
 */
#include "app/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "core/ClosestName.h"
#include "core/Version.h"
#include "model/Tolerance.h"
#include "run/RunSettings.h"

namespace quorl {

namespace {

// Appended to each error text, which therefore has to end in its own newline first.
constexpr const char* kUsage =
    "Usage: quorl [OPTIONS] [FILE...]\nRun 'quorl --help' for the options.\n";

/// True for a result PATH that names a folder: the results go there, one file per FILE.
bool IsFolder(const std::string& path) { return !path.empty() && path.back() == '/'; }

/// The name of a FILE's results in a folder: its file name without ".quorlin".
std::string ResultName(const std::string& input) {
    // Folders are dropped, so "a/line.quorlin" gives "line", while "line.txt" keeps its extension.
    // The strict size comparison leaves a file named just ".quorlin" as it is, since stripping it
    // would give an empty name.
    std::string name = std::filesystem::path(input).filename().string();
    const std::string suffix = ".quorlin";
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return name;
}

}  // namespace

// A folder path already ends in '/', so plain joining is enough: "out/" with "a/line.quorlin" and
// ".json" gives "out/line.json". Any other path, including "-" and the empty one for a result not
// asked for, comes back unchanged.
std::string ResultPathFor(const std::string& path, const std::string& input,
                          const char* extension) {
    return IsFolder(path) ? path + ResultName(input) + extension : path;
}

// Works on a copy, so the shared options stay intact for the next file. Clearing moreInputs makes
// the copy stand for one input only.
ProgramOptions OptionsForFile(const ProgramOptions& options, const std::string& input) {
    ProgramOptions file = options;
    file.input = input;
    file.moreInputs.clear();
    file.jsonPath = ResultPathFor(options.jsonPath, input, ".json");
    file.csvPath = ResultPathFor(options.csvPath, input, ".csv");
    file.svgPath = ResultPathFor(options.svgPath, input, ".svg");
    file.spicePath = ResultPathFor(options.spicePath, input, ".cir");
    return file;
}

// Keeps the order of the command line: the first FILE is in input and the others in moreInputs, as
// ParseCommandLine splits them. Without an input the list is empty.
std::vector<ProgramOptions> FileRuns(const ProgramOptions& options, int threads) {
    std::vector<std::string> inputs;
    if (options.input) inputs.push_back(*options.input);
    inputs.insert(inputs.end(), options.moreInputs.begin(), options.moreInputs.end());
    // More jobs than files would only shrink each run's thread share: 8 jobs for 3 files become 3.
    // The inner max keeps the upper bound at 1 or more when there are no inputs, because
    // std::clamp needs its bounds in order.
    const int jobs = std::clamp(options.jobs, 1, std::max(1, static_cast<int>(inputs.size())));
    std::vector<ProgramOptions> runs;
    for (const std::string& input : inputs) {
        ProgramOptions run = OptionsForFile(options, input);
        run.jobs = jobs;
        // The division rounds down, so 8 threads over 3 jobs give 2 each, and 2 threads over 4
        // jobs are raised to 1 each. With a single job the thread setting of the options is left
        // untouched.
        if (jobs > 1) run.threads = std::max(1, threads / jobs);
        runs.push_back(std::move(run));
    }
    return runs;
}

// The options are bound by reference to the fields of the result, so those fields hold their
// parsed values only after app.parse. A caller has to look at exitNow before using them.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    ProgramOptions& options = line.options;
    CLI::App app(
        "Quorl: the per-unit-length inductance matrix of superconducting transmission lines "
        "(pH/um).\nWithout options, FILE is computed in batch when it contains \"invisible\", "
        "otherwise the window opens.\nSeveral FILEs are computed in batch, each with its own "
        "log and result files.",
        "quorl");
    std::vector<std::string> files;
    app.add_option("FILE", files,
                   "The .quorlin input files (several: computed in batch, never a window)");
    app.add_option("--json", options.jsonPath,
                   "Write the results as JSON to PATH ('-': standard output; ending in '/': "
                   "a folder, PATH/NAME.json for FILE NAME.quorlin); implies --batch")
        ->type_name("PATH");
    app.add_option("--csv", options.csvPath,
                   "Write the results as CSV to PATH ('-': standard output; ending in '/': "
                   "a folder, PATH/NAME.csv); implies --batch")
        ->type_name("PATH");
    app.add_option("--svg", options.svgPath,
                   "Write the picture (contours coloured by the current density of conductor 1, "
                   "or the aggressor) as SVG to PATH ('-': standard output; ending in '/': a "
                   "folder, PATH/NAME.svg); implies --batch")
        ->type_name("PATH");
    app.add_flag("--svg-nodes", options.svgNodes,
                 "With --svg: a dot on every node of the final mesh in the picture");
    // Taken as two texts, because the length and the path have different types; they are checked
    // and stored after the parse. Without allow_extra_args(false) the option would go on
    // collecting, and in "--spice 100 out.cir line.quorlin" it would swallow the FILE.
    std::vector<std::string> spice;
    app.add_option("--spice", spice,
                   "Write a SPICE netlist of LENGTH_UM micrometres of the line to PATH (needs eps "
                   "in the input; ending in '/': a folder, PATH/NAME.cir); implies --batch")
        ->type_name("LENGTH_UM PATH")
        ->expected(2)
        ->allow_extra_args(false);
    app.add_flag("--batch", options.batch,
                 "Compute without a window even when FILE lacks \"invisible\"");
    app.add_option("--threads", options.threads,
                   "Threads of the fill and the factorisation (default: the usable CPUs)")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxThreads));
    app.add_option("-j,--jobs", options.jobs,
                   "With several FILEs: compute N of them at once, each on its share of the "
                   "threads (default: 1)")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxThreads));
    app.add_option("--tol", options.tolerance,
                   "Refine the mesh until the estimated relative error is at most E "
                   "(1e-8 <= E <= 0.1); wins over the file's tol")
        ->type_name("E")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                double value = 0.0;
                try {
                    // std::stod stops at the first character it cannot use: "1e-4x" gives 1e-4
                    // with 4 of 5 characters used, and is refused by the comparison below. An
                    // empty text returned from the validator accepts the value.
                    std::size_t used = 0;
                    value = std::stod(text, &used);
                    if (used != text.size()) return "not a number: " + text;
                } catch (const std::exception&) {
                    return "not a number: " + text;
                }
                return ToleranceProblem(value);
            },
            "1e-8 <= E <= 0.1"));
    // CLI::Range deduces one type from both bounds, hence the cast of the 1.
    app.add_option("--max-unknowns", options.maxUnknowns,
                   "With a tolerance: the largest system the refinement solves (default: 40000)")
        ->type_name("N")
        ->check(CLI::Range(static_cast<std::int64_t>(1), kMaxRefinementUnknowns));
    app.add_option("--max-seconds", options.maxSeconds,
                   "With a tolerance: no mesh is started whose predicted end lies beyond S "
                   "seconds of refinement (default: 1800)")
        ->type_name("S")
        ->check(CLI::PositiveNumber);
    app.add_flag("--quiet", options.quiet,
                 "No report on standard output (the log is still written)");
    app.set_version_flag("--version", std::string("quorl ") + Version());
    app.footer(
        "Exit status: 0 results computed (or the window closed), 1 a usage, file or window "
        "error,\n2 the computation gave no results, 3 a tolerance not reached.\n"
        "The manual: man quorl.");

    // Unknown options are taken apart from the parse, to name the likely meant one.
    app.allow_extras();
    // Help and version requests arrive as exceptions derived from CLI::ParseError, so their
    // handlers must stand before the general one, or they would end as usage errors with status 1.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        line.exitNow = true;
        line.standardOutput = app.help();
        return line;
    } catch (const CLI::CallForVersion& version) {
        line.exitNow = true;
        line.standardOutput = std::string(version.what()) + "\n";
        return line;
    } catch (const CLI::ParseError& error) {
        line.exitNow = true;
        line.exitStatus = 1;
        line.standardError = std::string("quorl: ") + error.what() + "\n" + kUsage;
        return line;
    }
    // Only fills in the result; it does not leave ParseCommandLine. Each call needs its own return
    // after it, or a later check could overwrite the message.
    auto refuse = [&line](const std::string& text) {
        line.exitNow = true;
        line.exitStatus = 1;
        line.standardError = "quorl: " + text + "\n" + kUsage;
    };
    for (const std::string& extra : app.remaining()) {
        // Only options are left over (and the "--" before FILEs): every other argument
        // is a FILE.
        if (extra == "--") continue;
        std::vector<std::string> names;
        // The candidates come from the app itself, so a newly added option is suggested without
        // further work. Only long names take part, and the positional FILE has none.
        for (const CLI::Option* option : app.get_options()) {
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        }
        // The value is cut off before the comparison: "--jsn=out.json" is looked up and reported
        // as "--jsn". Without a '=' the whole text is used.
        const std::string written = extra.substr(0, extra.find('='));
        const std::string meant = ClosestName(written, names);
        refuse("unknown option " + written +
               (meant.empty() ? "" : " (did you mean " + meant + "?)"));
        return line;
    }
    // The result files, in the order their names appear in messages.
    const std::pair<const char*, const std::string*> resultFiles[] = {
        {"--json", &options.jsonPath},
        {"--csv", &options.csvPath},
        {"--svg", &options.svgPath},
        {"--spice", &options.spicePath}};
    if (!spice.empty()) {
        std::size_t used = 0;
        double length = 0.0;
        try {
            length = std::stod(spice[0], &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // Text such as "abc" or an out-of-range number throws, leaving used at 0, which differs
        // from its size. For an empty length both are 0, and the length of 0.0 refuses it instead.
        // The negated comparison also catches NaN, and isfinite catches "inf", which std::stod
        // accepts.
        if (used != spice[0].size() || !(length > 0.0) || !std::isfinite(length) ||
            spice[1].empty()) {
            refuse("--spice: the length must be a positive number of micrometres, then a PATH");
            return line;
        }
        options.spiceLengthUm = length;
        options.spicePath = spice[1];
    }
    // An empty path otherwise means that the result was not asked for, so the count is needed to
    // tell an option given with an empty PATH from one left out. The table holds pointers, so it
    // sees the spice path stored just above.
    for (const auto& [name, path] : resultFiles) {
        if (app.count(name) > 0 && path->empty()) {
            refuse(std::string(name) + ": the PATH is empty");
            return line;
        }
    }
    if (options.svgNodes && options.svgPath.empty()) {
        refuse("--svg-nodes needs --svg PATH");
        return line;
    }
    if (!files.empty()) options.input = files.front();
    if (files.size() > 1) {
        // Several files never open a window: each is computed in batch.
        options.moreInputs.assign(files.begin() + 1, files.end());
        options.batch = true;
        // Every FILE would write to the same plain path or to standard output, so only folders,
        // which give each one its own name, are let through.
        for (const auto& [name, path] : resultFiles) {
            if (path->empty() || IsFolder(*path)) continue;
            refuse(std::string(name) + " " + *path + ": with several FILEs a result PATH " +
                   "must be a folder ending in '/' (" +
                   (*path == "-" ? "standard output holds the results of one FILE)"
                                 : "each FILE's results go to PATH/NAME)"));
            return line;
        }
        std::set<std::string> given;
        std::set<std::string> names;
        // Non-empty is enough to mean a folder here, as the loop above has refused the other
        // paths.
        const bool folders = !options.jsonPath.empty() || !options.csvPath.empty() ||
                             !options.svgPath.empty() || !options.spicePath.empty();
        for (const std::string& file : files) {
            if (!given.insert(file).second) {
                refuse("the FILE " + file + " is given twice");
                return line;
            }
            // "a/x.quorlin" and "b/x.quorlin" are different FILEs but share the result name "x".
            // That matters only when results go to folders, so without them both are accepted.
            if (folders && !names.insert(ResultName(file)).second) {
                refuse("two FILEs have the result name " + ResultName(file) +
                       " (the result folders would hold one file for both)");
                return line;
            }
        }
    }
    // Remembers the first result option in table order. It switches batch on, and it is the name
    // shown when the FILE is missing; a null pointer there means that --batch itself was given.
    const char* firstResult = nullptr;
    for (const auto& [name, path] : resultFiles) {
        if (!path->empty() && firstResult == nullptr) firstResult = name;
    }
    if (firstResult != nullptr) options.batch = true;
    if (options.batch && !options.input) {
        refuse(std::string(firstResult ? firstResult : "--batch") + " needs an input FILE");
        return line;
    }
    const std::size_t count = std::size(resultFiles);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            // Folders hold files of different extensions.
            const std::string& a = *resultFiles[i].second;
            // Equal folders are fine: "out/" for JSON and CSV gives out/x.json and out/x.csv.
            // Equal plain paths would have one result overwrite the other, and "-" twice would mix
            // two on standard output. Testing only the first path for empty or folder suffices,
            // since the second must equal it.
            if (!a.empty() && !IsFolder(a) && a == *resultFiles[j].second) {
                refuse(std::string(resultFiles[i].first) + " and " + resultFiles[j].first +
                       " name the same PATH");
                return line;
            }
        }
    }
    return line;
}

}  // namespace quorl
