#include "model/Problem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ClosestName.h"
#include "core/MessageChannel.h"
#include "model/GeometryChecks.h"
#include "model/LineTokenizer.h"
#include "model/Tolerance.h"

namespace quorl {

namespace {

/// The longest line the reader accepts, without its line end.
constexpr std::size_t kMaxLineLength = 1023;
/// After a line error the rest of the file is looked through for "invisible" up to this
/// many bytes.
constexpr std::size_t kInvisibleLookBytes = std::size_t{16} << 20;
/// Conductor numbers above this are rejected: each number up to the largest gets
/// a record, and no real cross-section comes near it.
constexpr std::int32_t kMaxConductorNumber = 1000000;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

/// Reads the next line into `line` without its line feed and without a carriage
/// return before it. False at the end of the file. A line longer than kMaxLineLength
/// (counting a carriage return before its line feed) is refused (LineError) as soon as
/// its length passes the limit, without reading the rest of it.
bool ReadLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* const buffer = in.rdbuf();
    while (true) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            if (line.empty()) {
                in.setstate(std::ios::eofbit | std::ios::failbit);
                return false;
            }
            break;
        }
        if (c == '\n') break;
        if (line.size() > kMaxLineLength) throw LineError();
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

/// Cuts a line at its first NUL byte: what follows one is not read.
void CutAtNul(std::string& line) {
    const std::size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
}

/// Reports `cause` and rejects the line with it.
[[noreturn]] void RejectLine(const char* cause, const TextSink& report) {
    report(cause);
    throw LineError(cause);
}

/// The kind an element form token names by its first character: '0' or 's' a
/// segment, '1' or 'q' a parabola, '2' or 'c' a circle; capitals too when `anyCase`.
/// Any other form is reported and rejects the line.
ElementKind FormKind(const std::string& form, bool anyCase, const TextSink& report) {
    const char letter =
        anyCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(form[0]))) : form[0];
    switch (letter) {
        case '0':
        case 's':
            return Segment;
        case '1':
        case 'q':
            return Parabola;
        case '2':
        case 'c':
            return Circle;
        default:
            RejectLine("Error boundary element form:  ", report);
    }
}

/// Reads a circle's direction token, compared as a whole token. A line that ends before
/// it is rejected like any missing argument; any other token is reported and rejects the
/// line. True when read.
bool ReadDirection(LineTokenizer& tokens, const char* anticlockwiseToken,
                   const char* clockwiseToken, bool& anticlockwise, const TextSink& report) {
    if (!tokens.Next()) throw LineError();
    if (tokens.token() == anticlockwiseToken) {
        anticlockwise = true;
    } else if (tokens.token() == clockwiseToken) {
        anticlockwise = false;
    } else {
        RejectLine("Error circle direction:  ", report);
    }
    return true;
}

/// The commands of the language: a remark line that begins with one, or an unknown
/// command that misspells one, is warned of.
const std::vector<std::string>& Commands() {
    static const std::vector<std::string> commands = {
        "box",  "rect", "el",   "elp",   "pt",    "lambda", "ah",        "tol", "symm",
        "aggr", "eps",  "dbox", "dpoly", "dcirc", "layer",  "invisible", "run", "lmbddef"};
    return commands;
}

/// The first token of a line ("" when it holds only delimiters).
std::string FirstToken(const std::string& line) {
    LineTokenizer tokens(line);
    return tokens.Next() ? tokens.token() : std::string();
}

/// The warning of a line that starts with a space, when its first word is a command: the
/// line is a remark, and what it would have drawn or set is not there.
void AddRemarkWarning(std::vector<std::string>& warnings, std::int64_t lineNumber,
                      const std::string& line) {
    const std::string first = FirstToken(line);
    const std::vector<std::string>& commands = Commands();
    if (std::find(commands.begin(), commands.end(), first) == commands.end()) return;
    // The line as written from its command on, cut short when long.
    constexpr std::size_t kShown = 60;
    std::string shown = line.substr(line.find(first));
    if (shown.size() > kShown) shown = shown.substr(0, kShown) + " ...";
    warnings.push_back("Warning: line " + LongToString(lineNumber) +
                       " starts with a space and is read as a remark: " + shown);
}

/// The warnings of one read line: its unknown command (`unknown`), its numbers that
/// carry trailing characters.
void AddLineWarnings(std::vector<std::string>& warnings, std::int64_t lineNumber,
                     const std::string& line, const LineTokenizer& tokens, bool unknown) {
    const std::string where = "Warning: line " + LongToString(lineNumber) + ": ";
    if (unknown) {
        const std::string keyword = FirstToken(line);
        const std::string meant = ClosestName(keyword, Commands());
        warnings.push_back(where + "unknown command \"" + keyword + "\" ignored" +
                           (meant.empty() ? "" : " (did you mean \"" + meant + "\"?)") + ";");
    }
    for (const LineTokenizer::TrailingToken& trailing : tokens.trailingTokens()) {
        warnings.push_back(where + "\"" + trailing.token + "\" is read as " + trailing.read +
                           " (what follows a number is ignored; lengths are in micrometres);");
    }
}

/// The warnings of the lambda values against the conductors the elements name: a
/// conductor without a value (it gets 0.1 um), values beyond the last conductor.
/// Conductor numbers that assembly refuses are left to it.
void AddLambdaWarnings(std::vector<std::string>& warnings,
                       const std::vector<BoundaryElement>& elements,
                       const std::vector<double>& lambdas, bool defaultLambdaGiven) {
    std::vector<std::int32_t> numbers;
    for (const BoundaryElement& element : elements) {
        if (element.conductor < 0 || element.conductor > kMaxConductorNumber) return;
        numbers.push_back(element.conductor);
    }
    if (numbers.empty()) return;
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const std::size_t given = lambdas.size();
    std::vector<std::int32_t> missing;
    for (const std::int32_t k : numbers) {
        if (static_cast<std::size_t>(k) >= given) missing.push_back(k);
    }
    if (!missing.empty()) {
        std::string which;
        if (missing.size() == 1) {
            which = "conductor " + LongToString(missing[0]) + " has";
        } else if (missing.back() - missing.front() + 1 ==
                   static_cast<std::int32_t>(missing.size())) {
            which = "conductors " + LongToString(missing.front()) + " to " +
                    LongToString(missing.back()) + " have";
        } else {
            which = "conductors " + LongToString(missing.front());
            for (std::size_t i = 1; i + 1 < missing.size(); ++i) {
                which += ", " + LongToString(missing[i]);
            }
            which += " and " + LongToString(missing.back()) + " have";
        }
        warnings.push_back("Warning: " + which + " no lambda value: 0.1 um assumed" +
                           (defaultLambdaGiven ? " (lmbddef is not used)" : "") + ";");
    }
    const std::size_t used = static_cast<std::size_t>(numbers.back()) + 1;
    if (given > used) {
        const std::size_t surplus = given - used;
        warnings.push_back(
            "Warning: " + LongToString(static_cast<std::int64_t>(given)) +
            " lambda values for conductors 0 to " + LongToString(numbers.back()) + ": the last " +
            (surplus == 1 ? std::string("one is")
                          : LongToString(static_cast<std::int64_t>(surplus)) + " are") +
            " not used;");
    }
}

void ReportWarnings(const std::vector<std::string>& warnings, const TextSink& report) {
    for (const std::string& warning : warnings) report(warning + "\n");
}

}  // namespace

Problem::Problem() { reset(); }

void Problem::reset() {
    symm = 0;
    comment = "Empty data";
    dataReady = false;
    runRequested = false;
    invisible = false;
    defaultLambda = kDefaultLambda;
    xMin = xMax = yMin = yMax = 0.0;
    aggressorMode = false;
    eps = 0.0;
    dielectrics.clear();
    tolerance = 0.0;
}

void Problem::clear() {
    elements.clear();
    conductors.clear();
    points.clear();
    lambdas.clear();
    merges.clear();
    dataReady = false;
}

ReadResult Problem::read(const std::string& path, const TextSink& report) {
    clear();
    reset();
    report("\nInput file: " + path + "\n");

    // A path that cannot be examined (a loop of symbolic links, a component that is
    // not a directory) is a file that cannot be opened, like a directory.
    std::ifstream in;
    std::error_code error;
    if (!std::filesystem::is_directory(path, error) && !error) {
        in.open(path, std::ios::in | std::ios::binary);
    }
    if (!in.is_open()) {
        const std::string message = "Can not open this input file: " + path;
        report("\n" + message + "\n");
        return {ReadStatus::CannotOpen, 0, message, {}};
    }
    inputPath = path;
    return ReadLines(in, report);
}

ReadResult Problem::readText(const std::string& text, const std::string& name,
                             const TextSink& report) {
    clear();
    reset();
    report("\nInput file: " + name + "\n");
    inputPath = name;
    std::istringstream in(text, std::ios::in | std::ios::binary);
    return ReadLines(in, report);
}

ReadResult Problem::ReadLines(std::istream& in, const TextSink& report) {
    report("\nReading input ... ");
    warnings.clear();
    std::int64_t lineNumber = 0;
    int wrongCommands = 0;
    std::string line;
    try {
        while (true) {
            // The line being read counts from here: a line refused while it is read
            // (too long) is an error of its number.
            ++lineNumber;
            if (!ReadLine(in, line)) {
                // A file that cannot be read further (not its end) is an error of the
                // line that was being read.
                if (in.bad()) throw LineError();
                --lineNumber;
                break;
            }
            // The length rule counts the whole line, NUL bytes and what follows them too.
            if (line.size() > kMaxLineLength) throw LineError();
            CutAtNul(line);
            if (line.empty()) continue;
            if (line[0] == ' ') {
                AddRemarkWarning(warnings, lineNumber, line);
                continue;
            }
            if (StartsWith(line, "rem") || StartsWith(line, "REM")) continue;
            if (StartsWith(line, "cc")) {
                comment = line.size() > 3 ? line.substr(3) : std::string();
                continue;
            }
            LineTokenizer tokens(line);
            const int wrongBefore = wrongCommands;
            const std::size_t elementsBefore = elements.size();
            ReadCommand(tokens, wrongCommands, report);
            for (std::size_t i = elementsBefore; i < elements.size(); ++i) {
                elements[i].inputLine = lineNumber;
            }
            AddLineWarnings(warnings, lineNumber, line, tokens, wrongCommands != wrongBefore);
        }
    } catch (const LineError& rejected) {
        const std::string lineText = "Can not read data in line  " + LongToString(lineNumber);
        report("\n" + lineText + "\n");
        ReportWarnings(warnings, report);
        clear();
        NoteInvisibleAfterError(in);
        std::string cause = rejected.cause;
        while (!cause.empty() && (cause.back() == ' ' || cause.back() == '\n')) cause.pop_back();
        return {ReadStatus::LineError, lineNumber,
                cause.empty() ? lineText : cause + "\n" + lineText, warnings};
    }

    AddLambdaWarnings(warnings, elements, lambdas, defaultLambda != kDefaultLambda);
    report(" Done;\n");
    ReportWarnings(warnings, report);
    report("Checking input ... ");
    std::string refusal;
    std::int64_t refusedLine = 0;
    const bool assembled = assemble(report, &refusal, &refusedLine);
    report(" Done;\n");
    for (const std::string& merge : merges) report(merge + "\n");
    report("\n");
    report("Comment string:  " + comment + "\n\n");
    dataReady = assembled;
    if (!assembled) return {ReadStatus::Refused, refusedLine, refusal, warnings};
    return {ReadStatus::Ok, 0, {}, warnings};
}

void Problem::NoteInvisibleAfterError(std::istream& in) {
    // The rest of the line that was refused while it was read is taken as a line too: it
    // cannot begin with the command. Lines longer than the reader takes are passed over
    // without being held, and the look ends after kInvisibleLookBytes: a file that long is
    // no cross-section (and /dev/zero never ends).
    std::streambuf* const buffer = in.rdbuf();
    std::string line;
    bool overlong = false;
    for (std::size_t looked = 0; looked < kInvisibleLookBytes; ++looked) {
        const int c = buffer->sbumpc();
        const bool end = c == std::char_traits<char>::eof();
        if (end || c == '\n') {
            if (!overlong && !line.empty() && line[0] != ' ') {
                if (line.back() == '\r') line.pop_back();
                CutAtNul(line);
                if (FirstToken(line) == "invisible") {
                    invisible = true;
                    return;
                }
            }
            if (end) return;
            line.clear();
            overlong = false;
        } else if (line.size() > kMaxLineLength) {
            overlong = true;
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
}

void Problem::ReadCommand(LineTokenizer& tokens, int& wrongCommands, const TextSink& report) {
    if (!tokens.Next()) throw LineError();  // a line of delimiters only
    const std::string keyword = tokens.token();
    if (keyword == "run") {
        runRequested = true;
    } else if (keyword == "invisible") {
        invisible = true;
    } else if (keyword == "aggr") {
        aggressorMode = true;
        tokens.nextInteger(aggressor);
    } else if (keyword == "tol") {
        tokens.nextNumber(tolerance);
        // Below the estimate's floor the line says why; any other bad value is a plain line
        // error.
        if (tolerance > 0.0 && tolerance < kMinTolerance) {
            RejectLine(("Error " + ToleranceProblem(tolerance) + ":  ").c_str(), report);
        }
        if (!IsValidTolerance(tolerance)) throw LineError();
    } else if (keyword == "ah") {
        tokens.nextNumber(meshStep);
    } else if (keyword == "lmbddef") {
        tokens.nextNumber(defaultLambda);
    } else if (keyword == "eps") {
        double value = 0.0;
        tokens.nextNumber(value);  // finite, or the line's error
        if (!(value > 0.0)) throw LineError();
        eps = value;
    } else if (keyword == "dbox" || keyword == "dpoly" || keyword == "dcirc" ||
               keyword == "layer") {
        try {
            ReadDielectricCommand(keyword, tokens, dielectrics);
        } catch (const LineError& rejected) {
            if (!rejected.cause.empty()) report(rejected.cause);
            throw;
        }
    } else if (keyword == "symm") {
        symm = 1;
    } else if (keyword == "lambda") {
        double value = 0.0;
        tokens.nextNumber(value);  // at least one value
        do {
            lambdas.push_back(value);
        } while (tokens.nextNumberIfAny(value));
    } else if (keyword == "pt") {
        std::string name;
        Point point;
        tokens.nextName(name);
        tokens.nextNumber(point.x);
        tokens.nextNumber(point.y);
        points[name] = point;
    } else if (keyword == "el") {
        ReadElement(tokens, report);
    } else if (keyword == "elp") {
        ReadNamedElement(tokens, report);
    } else if (keyword == "box" || keyword == "rect") {
        ReadBox(tokens);
    } else if (++wrongCommands >= 3) {
        report("\nToo many wrong commands!\n");
        throw LineError("Too many wrong commands!\n");
    }
}

void Problem::ReadElement(LineTokenizer& tokens, const TextSink& report) {
    BoundaryElement element;
    std::string form;
    tokens.nextName(form);
    tokens.nextInteger(element.conductor);
    tokens.nextInteger(element.ni);
    element.kind = FormKind(form, /*anyCase=*/false, report);
    switch (element.kind) {
        case Segment:
            for (double* value : {&element.x1, &element.y1, &element.x2, &element.y2}) {
                tokens.nextNumber(*value);
            }
            break;
        case Parabola:
            for (double* value :
                 {&element.x1, &element.y1, &element.x2, &element.y2, &element.x3, &element.y3}) {
                tokens.nextNumber(*value);
            }
            break;
        default:
            tokens.nextNumber(element.x1);
            tokens.nextNumber(element.y1);
            tokens.nextNumber(element.radius);
            if (!ReadDirection(tokens, "0", "1", element.anticlockwise, report)) return;
            break;
    }
    elements.push_back(std::move(element));
}

void Problem::ReadNamedElement(LineTokenizer& tokens, const TextSink& report) {
    BoundaryElement element;
    std::string form;
    tokens.nextName(form);
    tokens.nextInteger(element.conductor);
    element.kind = FormKind(form, /*anyCase=*/true, report);
    switch (element.kind) {
        case Segment:
            tokens.nextName(element.pointName1);
            tokens.nextName(element.pointName2);
            break;
        case Parabola:
            tokens.nextName(element.pointName1);
            tokens.nextName(element.pointName2);
            tokens.nextName(element.pointName3);
            break;
        default:
            tokens.nextName(element.pointName1);
            tokens.nextNumber(element.radius);
            if (!ReadDirection(tokens, "anticlock", "clock", element.anticlockwise, report)) return;
            break;
    }
    tokens.nextOptionalInteger(element.ni);
    elements.push_back(std::move(element));
}

void Problem::ReadBox(LineTokenizer& tokens) {
    double xa = 0.0, xb = 0.0, ya = 0.0, yb = 0.0;
    std::int32_t conductor = 0, nh = 0, nv = 0;
    tokens.nextNumber(xa);
    tokens.nextNumber(xb);
    tokens.nextNumber(ya);
    tokens.nextNumber(yb);
    tokens.nextInteger(conductor);
    tokens.nextOptionalInteger(nh);
    tokens.nextOptionalInteger(nv);
    const double corners[5][2] = {{xa, ya}, {xb, ya}, {xb, yb}, {xa, yb}, {xa, ya}};
    for (int side = 0; side < 4; ++side) {
        BoundaryElement element;
        element.kind = Segment;
        element.boxSide = true;
        element.conductor = conductor;
        element.ni = side % 2 == 0 ? nh : nv;
        element.x1 = corners[side][0];
        element.y1 = corners[side][1];
        element.x2 = corners[side + 1][0];
        element.y2 = corners[side + 1][1];
        elements.push_back(std::move(element));
    }
}

bool Problem::Refuse(const std::string& message, std::size_t index, const std::string& detail,
                     const TextSink& report, std::string* refusal) {
    const std::string text = message + LongToString(static_cast<std::int64_t>(index)) + detail;
    report(text + "\n");
    if (refusal != nullptr) *refusal = text;
    dataReady = false;
    clear();
    return false;
}

bool Problem::assemble(const TextSink& report, std::string* refusal, std::int64_t* refusedLine) {
    if (refusedLine != nullptr) *refusedLine = 0;
    merges.clear();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        BoundaryElement& element = elements[i];
        if (refusedLine != nullptr) *refusedLine = element.inputLine;
        const std::string where = element.inputLine > 0
                                      ? "  (line " + LongToString(element.inputLine) + ")"
                                      : std::string();
        std::string* names[3] = {&element.pointName1, &element.pointName2, &element.pointName3};
        double* xs[3] = {&element.x1, &element.x2, &element.x3};
        double* ys[3] = {&element.y1, &element.y2, &element.y3};
        for (int p = 0; p < 3; ++p) {
            if (names[p]->empty()) continue;
            const auto found = points.find(*names[p]);
            if (found == points.end()) {
                return Refuse("Error with points in boundary element  \n", i, where, report,
                              refusal);
            }
            *xs[p] = found->second.x;
            *ys[p] = found->second.y;
        }
        element.ComputeLength();
        if (element.conductor < 0 || element.conductor > kMaxConductorNumber) {
            return Refuse("Error with conductor number in boundary element  \n", i, where, report,
                          refusal);
        }
        // A length that overflows (a circle of radius 1e308) is as unusable as none.
        if (element.IsDegenerate() || !std::isfinite(element.length)) {
            const std::string fix =
                element.boxSide && element.inputLine > 0
                    ? "  (line " + LongToString(element.inputLine) +
                          ": the box has no width or no height; box takes two corners, x1 x2 "
                          "y1 y2, not a corner and a size)"
                    : where;
            return Refuse("Error with degenerate boundary element  \n", i, fix, report, refusal);
        }
    }
    if (refusedLine != nullptr) *refusedLine = 0;

    lastConductor = 0;
    for (const BoundaryElement& element : elements) {
        lastConductor = std::max(lastConductor, element.conductor);
    }
    conductors.assign(static_cast<std::size_t>(lastConductor) + 1, Conductor{});
    for (std::size_t i = 0; i < elements.size(); ++i) {
        conductors[elements[i].conductor].elementIndices.push_back(static_cast<std::int32_t>(i));
    }
    for (std::size_t k = 0; k < conductors.size(); ++k) {
        conductors[k].lambda = k < lambdas.size() ? lambdas[k] : kDefaultLambda;
        if (!conductors[k].elementIndices.empty() && !(conductors[k].lambda > 0.0)) {
            return Refuse("Error with lambda of conductor  \n", k, {}, report, refusal);
        }
    }

    if (checkGeometry) merges = MergeTouchingShapes(*this);
    if (const std::string failure =
            checkGeometry ? CheckGeometry(*this, refusedLine) : std::string();
        !failure.empty()) {
        report(failure + "\n");
        if (refusal != nullptr) *refusal = failure;
        dataReady = false;
        clear();
        return false;
    }

    if (!elements.empty()) {
        elements[0].BoundingBox(xMin, xMax, yMin, yMax);
        for (std::size_t i = 1; i < elements.size(); ++i) {
            double x0, x1, y0, y1;
            elements[i].BoundingBox(x0, x1, y0, y1);
            xMin = std::min(xMin, x0);
            xMax = std::max(xMax, x1);
            yMin = std::min(yMin, y0);
            yMax = std::max(yMax, y1);
        }
    }
    return true;
}

}  // namespace quorl
