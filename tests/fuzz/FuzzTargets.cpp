/*
 * Feeds arbitrary bytes to the reader, the solver, the result writers and the option parser, and
 * returns an empty text when their promises hold or a sentence naming the first broken one. The
 * three checks on input files put the bytes into an in-memory file, let Problem read it by path
 * and catch the report text meanwhile. Those that compute first shrink the problem so that a run
 * stays short. An input that is refused in the proper way counts as a pass, not as a failure.
 */
#include "FuzzTargets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "core/MessageChannel.h"
#include "model/GeometryChecks.h"
#include "model/Problem.h"
#include "report/ResultData.h"
#include "report/ResultReport.h"
#include "report/SpiceNetlist.h"
#include "report/SvgPicture.h"
#include "run/Compute.h"
#include "run/UnitScale.h"
#include "support/ReportChecks.h"

namespace quorl::fuzz {

namespace {

/// An anonymous in-memory file holding the input, reachable by a path.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view content) : fd_(memfd_create("quorlin", 0)) {
        std::size_t written = 0;
        // write may take fewer bytes than offered, so the loop goes on behind the part already
        // written.
        while (fd_ >= 0 && written < content.size()) {
            const ssize_t n = write(fd_, content.data() + written, content.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
    }
    // A copy would close the same descriptor a second time.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Valid while this object lives. Opening the path gives a new file position at the start,
    // although the writes above left this descriptor at the end.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

/// Captures every report text while it lives, instead of standard output.
class ReportCapture {
public:
    ReportCapture() {
        // The sink keeps the address of this object, which is why it can not be copied and has to
        // remove the sink when it ends. Captures must not be nested: the end of the inner one
        // would leave the outer without text.
        InstallWindowSink([this](const std::string& text) { text_ += text; });
    }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;
    ~ReportCapture() { InstallWindowSink({}); }
    std::string& text() { return text_; }

private:
    std::string text_;
};

// The returned text speaks only of the in-memory file. Whether the reader accepted the input is
// told by problem.dataReady, which callers test separately.
std::string ReadInto(Problem& problem, std::string_view input) {
    MemoryFile file(input);
    if (!file.ok()) return "cannot create an in-memory file";
    problem.read(file.path());
    return {};
}

bool Encloses(const Problem& p, double x0, double x1, double y0, double y1) {
    return p.xMin <= x0 && x1 <= p.xMax && p.yMin <= y0 && y1 <= p.yMax;
}

// Checks the model's rules in an order that lets later steps rely on earlier ones: record counts
// before the lists, and index ranges before an index is used. A refused input must leave nothing
// behind.
std::string CheckModel(const Problem& p) {
    if (!p.dataReady) {
        if (!p.elements.empty() || !p.conductors.empty() || !p.points.empty() ||
            !p.lambdas.empty()) {
            return "a rejected input left a non-empty model";
        }
        return {};
    }
    if (p.lastConductor < 0) return "lastConductor is negative";
    // Conductors are numbered from 0, so lastConductor = 2 means three records. The cast relies on
    // the sign test just before.
    if (p.conductors.size() != static_cast<std::size_t>(p.lastConductor) + 1) {
        return "conductor records do not match lastConductor";
    }
    if (!std::isfinite(p.xMin) || !std::isfinite(p.xMax) || !std::isfinite(p.yMin) ||
        !std::isfinite(p.yMax) || p.xMin > p.xMax || p.yMin > p.yMax) {
        return "bounding box is not a finite box";
    }
    // Counts how often each element turns up in the conductors' lists. The element loop then
    // demands exactly one, which finds both forgotten and repeated elements.
    std::vector<int> listed(p.elements.size(), 0);
    for (std::size_t k = 0; k < p.conductors.size(); ++k) {
        const Conductor& c = p.conductors[k];
        // Conductors beyond the given lambdas must have 0.1. The comparison is exact because the
        // value is to be carried over, not computed.
        const double expected = k < p.lambdas.size() ? p.lambdas[k] : 0.1;
        if (c.lambda != expected) return "conductor lambda is not its given value";
        // Written as a negated comparison so that NaN fails too. A conductor without elements may
        // have any lambda.
        if (!c.elementIndices.empty() && !(c.lambda > 0.0 && std::isfinite(c.lambda))) {
            return "a conductor with elements has no usable lambda";
        }
        // Equal neighbours pass this test; a repeated index is caught later by its count.
        if (!std::is_sorted(c.elementIndices.begin(), c.elementIndices.end())) {
            return "conductor element list is not increasing";
        }
        for (std::int32_t index : c.elementIndices) {
            if (index < 0 || static_cast<std::size_t>(index) >= p.elements.size()) {
                return "conductor lists an element that does not exist";
            }
            if (p.elements[index].conductor != static_cast<std::int32_t>(k)) {
                return "conductor lists an element of another conductor";
            }
            ++listed[index];
        }
    }
    for (std::size_t i = 0; i < p.elements.size(); ++i) {
        const BoundaryElement& e = p.elements[i];
        if (listed[i] != 1) return "element not listed exactly once";
        if (e.kind < Segment || e.kind > Circle) return "element kind out of range";
        if (!(e.length > 0.0) || !std::isfinite(e.length))
            return "element length not positive and finite";
        if (e.IsDegenerate()) return "degenerate element accepted";
        const std::string* names[3] = {&e.pointName1, &e.pointName2, &e.pointName3};
        const double xs[3] = {e.x1, e.x2, e.x3};
        const double ys[3] = {e.y1, e.y2, e.y3};
        // An element built from named points keeps the names, and its coordinates must equal those
        // of the points exactly. An empty name means there is no point to compare with.
        for (int n = 0; n < 3; ++n) {
            if (names[n]->empty()) continue;
            const auto found = p.points.find(*names[n]);
            if (found == p.points.end()) return "element names an undefined point";
            if (found->second.x != xs[n] || found->second.y != ys[n]) {
                return "element coordinates differ from its named point";
            }
        }
        double x0, x1, y0, y1;
        e.BoundingBox(x0, x1, y0, y1);
        if (!Encloses(p, x0, x1, y0, y1)) return "bounding box does not enclose an element";
    }
    return {};
}

}  // namespace

// Beyond the model's own rules, an accepted input must pass the geometry checks again when scaled,
// and each of its conductors that has elements must enclose a positive area.
std::string CheckReader(std::string_view input) {
    ReportCapture capture;
    Problem problem;
    std::string failure = ReadInto(problem, input);
    if (failure.empty()) failure = CheckModel(problem);
    if (!failure.empty() || !problem.dataReady) return failure;
    // The contour checks are relative: the model at any binary scale passes them too, and
    // every conductor it accepts encloses an area.
    const double extent = std::max(problem.xMax - problem.xMin, problem.yMax - problem.yMin);
    const bool scalable = extent > 1e-250 && extent < 1e250;  // scaled, it stays normal
    // Scaling by a power of two changes only the exponent, so normal coordinates keep all their
    // digits. At the limits, 1e-250 * 2^-60 is about 9e-269 and 1e250 * 2^60 about 1e268, both
    // well inside the range of a double.
    for (const double scale : {0x1p-60, 0x1p60}) {
        if (!scalable) break;
        if (!CheckGeometry(ScaledProblem(problem, scale)).empty()) {
            return "an accepted model fails the geometry checks at another scale";
        }
    }
    const std::vector<ConductorShape> shapes = ConductorShapes(problem);
    for (std::size_t c = 0; c < shapes.size(); ++c) {
        // Shapes and conductors share their index. The negated comparison also refuses an area
        // that is NaN.
        if (!problem.conductors[c].elementIndices.empty() && !(shapes[c].area > 0.0)) {
            return "an accepted conductor encloses no area";
        }
    }
    return {};
}

namespace {

/// Reads the bytes into a small problem that computes in milliseconds: every element with
/// 3 or 4 intervals, no tol (its refinement loop would go on to 40000 unknowns). False
/// (failure empty) for an input that is not ready or too large to compute here.
bool ReadSmallProblem(Problem& problem, std::string_view input, std::string& failure) {
    failure = ReadInto(problem, input);
    if (!failure.empty() || !problem.dataReady) return false;
    // Both numbers are bounded, since a single element can carry a very high conductor number.
    if (problem.elements.size() > static_cast<std::size_t>(kMaxFuzzElements) ||
        problem.lastConductor > kMaxFuzzConductor) {
        return false;
    }
    // The lowest bit of the given count decides, so the input still has a say: 10 becomes 3 and 7
    // becomes 4.
    for (BoundaryElement& element : problem.elements) element.ni = 3 + (element.ni & 1);
    problem.tolerance = 0.0;
    return true;
}

// Counts occurrences that do not overlap. The piece must not be empty, or the search would never
// advance.
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

/// True when the bytes are valid UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF).
bool ValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // The lead byte gives the length and the first bits, and each following byte adds six. The
    // bytes c3 a9 give 3, then 3 * 64 + 0x29 = 0xe9.
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        std::size_t length = 0;
        unsigned long value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // c0 and c1 are left out because they could only start overlong forms, so two-byte values
        // need no range test below.
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            value = c & 0x1fu;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            value = c & 0x0fu;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            value = c & 0x07u;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, before its missing bytes are read.
        if (i + length > size) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xc0u) != 0x80u) return false;
            value = (value << 6) | (bytes[i + k] & 0x3fu);
        }
        // The bytes e0 80 80 give 0 and are refused as overlong, while f4 90 80 80 give 0x110000,
        // just past the last code point.
        if ((length == 3 && (value < 0x800 || (value >= 0xd800 && value <= 0xdfff))) ||
            (length == 4 && (value < 0x10000 || value > 0x10ffff))) {
            return false;
        }
        i += length;
    }
    return true;
}

/// The input's file text and the name the writers embed for it (the input file's name
/// in the JSON and the netlist's comment, the comment in the SVG): after the input's
/// first NUL byte when it has one, else its first 64 bytes (line breaks and all).
struct NamedInput {
    // A view into the caller's bytes, which must outlive it; the name is a copy of its own.
    std::string_view file;
    std::string name;
};

// The bytes "ab", NUL, "cd" give the file "ab" and the name "cd". Without a NUL the whole input is
// the file and its beginning serves as the name as well.
NamedInput SplitName(std::string_view input) {
    const std::size_t nul = input.find('\0');
    if (nul != std::string_view::npos)
        return {input.substr(0, nul), std::string(input.substr(nul + 1))};
    return {input, std::string(input.substr(0, 64))};
}

/// Why the SVG is not well-formed text around its embedded strings: a control character
/// other than a tab or line break, bytes that are not UTF-8, an '&' that starts no
/// entity, or other markup than `reference` (the same picture with a plain name) has.
std::string CheckSvgText(const std::string& svg, const std::string& reference) {
    for (const char c : svg) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t' && c != '\r') || byte == 0x7f) {
            return "the SVG holds a raw control character";
        }
    }
    if (!ValidUtf8(svg)) return "the SVG is not UTF-8";
    for (std::size_t at = svg.find('&'); at != std::string::npos; at = svg.find('&', at + 1)) {
        // Near the end of the text the substring comes out shorter than the entity and simply
        // compares unequal. For "&#" only these two characters are looked at.
        const std::string_view rest = std::string_view(svg).substr(at);
        bool entity = false;
        for (const char* known : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#"}) {
            entity = entity || rest.substr(0, std::string_view(known).size()) == known;
        }
        if (!entity) return "the SVG holds an unescaped '&'";
    }
    // Both pictures differ only in the embedded text, so any difference in the number of angle
    // brackets comes from that text.
    if (Count(svg, "<") != Count(reference, "<") || Count(svg, ">") != Count(reference, ">")) {
        return "the SVG's name added markup";
    }
    return {};
}

/// Why the netlist for `name` is not the one for a plain name with the name on its first
/// line: a line break or other control character of the name must not reach the lines
/// after it.
std::string CheckNetlistName(const SolveResult& result, const std::string& name) {
    const std::string netlist = SpiceNetlist(result, 100.0, name);
    const std::string plain = SpiceNetlist(result, 100.0, "fuzz");
    const std::size_t firstEnd = netlist.find('\n');
    if (firstEnd == std::string::npos || netlist.rfind("* ", 0) != 0) {
        return "the netlist does not start with its comment line";
    }
    for (std::size_t i = 0; i < firstEnd; ++i) {
        const auto byte = static_cast<unsigned char>(netlist[i]);
        if (byte < 0x20 || byte == 0x7f) return "a control character in the netlist's comment";
    }
    // Both parts start at their first line break. If the name brought in a break of its own, the
    // first line would end early and the remainder would differ from the plain netlist.
    if (netlist.substr(firstEnd) != plain.substr(plain.find('\n'))) {
        return "the name reached the netlist past its comment line";
    }
    return {};
}

}  // namespace

// A computation that reports failure is acceptable here; only one that claims success has to show
// finite numbers.
std::string CheckSolver(std::string_view input) {
    ReportCapture capture;
    Problem problem;
    std::string failure;
    if (!ReadSmallProblem(problem, input, failure)) return failure;

    // Drops what was reported while reading, so that the search below sees the text of the
    // computation alone.
    capture.text().clear();
    ReportWriter report(ChannelSink());
    const bool computed = Compute(problem, RunSettings{}, report).solve->ok();
    if (computed && checks::ShowsNonFinite(capture.text())) {
        return "a successful run reported a non-finite number";
    }
    return {};
}

// Splits the bytes at each NUL into arguments after the program name: "a", NUL, "b" gives quorl, a
// and b. Empty input still gives one empty argument. The parser must not throw, and must either
// ask for an exit with the fitting texts or return options within their ranges.
std::string CheckOptions(std::string_view input) {
    std::vector<std::string> arguments{"quorl"};
    std::string argument;
    for (const char c : input) {
        if (c == '\0') {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += c;
        }
    }
    arguments.push_back(argument);
    // The pointers are taken once the list is complete, because adding to it could move the
    // strings.
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    CommandLine line;
    try {
        line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    } catch (const std::exception& error) {
        return std::string("the parser threw: ") + error.what();
    }
    // Two exits are allowed: status 0 with text on standard output alone, and status 1 with an
    // error line followed by the usage.
    if (line.exitNow) {
        if (line.exitStatus == 0) {
            if (line.standardOutput.empty() || !line.standardError.empty()) {
                return "help or version without text, or with an error";
            }
            return {};
        }
        if (line.exitStatus != 1) return "a usage error without status 1";
        if (line.standardError.rfind("quorl: ", 0) != 0 ||
            line.standardError.find("\nUsage: quorl [OPTIONS] [FILE...]\n") == std::string::npos) {
            return "a usage error without its line and the usage";
        }
        return {};
    }
    const ProgramOptions& o = line.options;
    if (!line.standardError.empty()) return "accepted options with an error text";
    if (o.threads < 0 || o.threads > 4096) return "a thread count out of range";
    if (o.tolerance < 0.0 || o.tolerance > 0.1) return "a tolerance out of range";
    if (!o.spicePath.empty() && !(o.spiceLengthUm > 0.0 && std::isfinite(o.spiceLengthUm))) {
        return "a netlist of no positive finite length";
    }
    // Any result path counts. Such a file needs batch, and batch in turn needs an input file.
    const bool resultFile =
        !o.jsonPath.empty() || !o.csvPath.empty() || !o.svgPath.empty() || !o.spicePath.empty();
    if (resultFile && !o.batch) return "a result file without batch";
    if (o.batch && !o.input) return "batch without an input file";
    return {};
}

// Computes the input once and passes the result through the JSON, CSV, SVG and netlist writers.
// The JSON comes first because it must also be right for a failed computation; the others are
// checked only after a success.
std::string CheckWriters(std::string_view input) {
    ReportCapture capture;
    Problem problem;
    std::string failure;
    const NamedInput named = SplitName(input);
    if (!ReadSmallProblem(problem, named.file, failure)) return failure;
    ReportWriter report(ChannelSink());
    RunRecord record = Compute(problem, RunSettings{}, report);
    // Set after the computation, so that the writers meet the raw bytes of the name.
    record.input = named.name;
    const SolveResult& result = *record.solve;

    nlohmann::json json;
    try {
        json = nlohmann::json::parse(ResultJson(record));
    } catch (const std::exception& error) {
        return std::string("the JSON does not parse: ") + error.what();
    }
    // A name that is not valid UTF-8 can not be held unchanged in JSON, so then only the presence
    // of a string is asked for.
    if (!json["input"].is_string() ||
        (ValidUtf8(named.name) && json["input"].get<std::string>() != named.name)) {
        return "the JSON does not carry the input's name";
    }
    if (json["status"] != (result.ok() ? "ok" : "error")) return "the JSON's status is wrong";
    if (!result.ok()) return {};
    const int n = result.conductorCount;
    if (!result.aggressorMode) {
        const nlohmann::json& matrix = json["inductance_pH_per_um"];
        if (static_cast<int>(matrix.size()) != n) return "the JSON's matrix has the wrong size";
        for (int i = 1; i <= n; ++i) {
            // Conductors count from 1 in the result and from 0 in the JSON arrays, so L(1, 2) is
            // found at [0][1]. The values must be equal to the last bit, which requires enough
            // printed digits.
            for (int j = 1; j <= n; ++j) {
                const nlohmann::json& value =
                    matrix[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
                if (!value.is_number() || value.get<double>() != result.L(i, j)) {
                    return "the JSON does not carry the inductance exactly";
                }
            }
        }
    }
    // One line more than conductors, for the heading: two conductors give three line breaks.
    if (Count(ResultCsv(result), "\n") != static_cast<std::size_t>(n) + 1) {
        return "the CSV has not one row per conductor";
    }
    const std::string svg = SvgPicture(problem, result);
    if (svg.find("<svg") == std::string::npos || Count(svg, "<svg") != 1 ||
        Count(svg, "</svg>") != 1 || svg.find("</svg>") < svg.find("<svg")) {
        return "the SVG is not one closed document";
    }
    if (Count(svg, "<") != Count(svg, ">")) return "the SVG has an unbalanced tag";
    // Two copies of the problem that differ only in their comment, so the second picture can serve
    // as the reference for the first.
    Problem titled = problem;
    titled.comment = record.input;
    Problem plain = problem;
    plain.comment = "fuzz";
    if (std::string svgText = CheckSvgText(SvgPicture(titled, result), SvgPicture(plain, result));
        !svgText.empty()) {
        return svgText;
    }
    if (result.lineParameters) {
        // Uses a plain name, since the letters "nan" or "inf" in a fuzzed name would look like a
        // non-finite number below. The fuzzed name gets its own check afterwards.
        const std::string netlist = SpiceNetlist(result, 100.0, "fuzz");
        if (netlist.rfind("*", 0) != 0 || Count(netlist, ".subckt quorl_line") != 1 ||
            Count(netlist, ".ends") != 1) {
            return "the netlist is not one closed subcircuit";
        }
        if (netlist.find("nan") != std::string::npos || netlist.find("inf") != std::string::npos) {
            return "the netlist holds a non-finite number";
        }
        if (std::string named = CheckNetlistName(result, record.input); !named.empty()) {
            return named;
        }
    }
    return {};
}

}  // namespace quorl::fuzz
