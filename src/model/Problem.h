#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "core/MessageChannel.h"
#include "model/BoundaryElement.h"
#include "model/Conductor.h"
#include "model/DielectricRegion.h"
#include "model/Point.h"

namespace quorl {

class LineTokenizer;

/// The penetration depth (um) of a conductor that the file gives no lambda value.
inline constexpr double kDefaultLambda = 0.1;

/// How a read ended.
enum class ReadStatus {
    Ok,          ///< read and assembled: the model is ready
    CannotOpen,  ///< the file could not be opened
    LineError,   ///< a line was rejected
    Refused,     ///< read, but assembly refused the model
};

/// The outcome of Problem::read: its status, the line at fault (counted from 1: the
/// rejected line of a LineError, the input line of the first element a refusal names; 0
/// when none) and the reader's error text without its surrounding line breaks (empty
/// when Ok).
struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    std::int64_t line = 0;
    std::string message;
    /// The reader's warnings ("Warning: line N: ..."), as the report shows them.
    std::vector<std::string> warnings;
};

/// The in-memory description of one cross-section: its boundary elements, named
/// points, lambdas and switches, and what assembly derives from them. A plain value
/// type: copies are deep and share nothing. A computation uses it (the solver keeps its
/// own copy and discretisation). The model is passive: reading reports text, and sets no window
/// title and repaints nothing. Lengths in micrometres.
class Problem {
public:
    /// True only after a file was read and validated without error.
    bool dataReady = false;
    std::vector<BoundaryElement> elements;
    /// One record per conductor number 0 .. lastConductor, built by assemble().
    std::vector<Conductor> conductors;
    /// Named points ("pt"); keys compared byte by byte.
    std::map<std::string, Point> points;
    /// Mirror symmetry about the x axis: 0 or 1.
    std::int32_t symm = 0;
    std::int32_t lastConductor = 0;
    /// Target element length ("ah"); survives reset().
    double meshStep = 0.0;
    /// Value of "lmbddef": stored, but no computation reads it.
    double defaultLambda = kDefaultLambda;
    /// Values of "lambda" lines in order; position k is conductor k's lambda.
    std::vector<double> lambdas;
    std::string comment;
    bool runRequested = false;
    /// "invisible": compute without a window. A read that stops at a line error still
    /// looks for it in the rest of the file (such a file never opens the window).
    bool invisible = false;
    bool aggressorMode = false;
    std::int32_t aggressor = 0;
    /// Relative permittivity of the homogeneous dielectric ("eps"); 0 when not given, and
    /// then no capacitance is computed.
    double eps = 0.0;
    /// The dielectric regions ("dbox", "dpoly", "dcirc", "layer") in input order; a later
    /// one wins where they overlap. Without "eps", the background is vacuum when any is
    /// given.
    std::vector<DielectricRegion> dielectrics;
    /// Value of "tol": the wanted relative accuracy (0 < tol <= 0.1) of the refinement
    /// loop; 0 when the file asks for none (a single solve on the given mesh).
    double tolerance = 0.0;
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
    /// The path of the last file the reader opened, as passed to it.
    std::string inputPath;
    /// Whether assembly checks the contours (CheckGeometry). Only tests of the reader's
    /// line rules, which read partial geometries, turn it off; survives reset() and clear().
    bool checkGeometry = true;
    /// The warnings of the last read (unknown commands, numbers with trailing
    /// characters, command lines made remarks by a leading space, conductors without a
    /// lambda value and surplus values), one line each without its line break; they never
    /// change the model.
    std::vector<std::string> warnings;
    /// The shapes of one conductor that assembly merged into one contour, one report
    /// line each without its line break ("Conductor 0: boxes in lines 4, 5 merged ...").
    std::vector<std::string> merges;

    /// Constructs an empty model and resets it.
    Problem();
    Problem(const Problem&) = default;
    Problem(Problem&&) = default;
    Problem& operator=(const Problem&) = default;
    Problem& operator=(Problem&&) = default;
    ~Problem() = default;

    /// Back to the defaults of a fresh read: switches off, no eps, no tolerance, comment
    /// "Empty data", defaultLambda 0.1, bounding box 0.
    /// Leaves the elements, conductors, points, lambdas, lastConductor, meshStep,
    /// aggressor and inputPath alone.
    void reset();
    /// Drops every element, conductor, point and lambda; dataReady becomes false.
    void clear();
    /// Reads a .quorlin file into this model, reporting its progress and errors to
    /// `report`. Afterwards dataReady tells whether the model is usable.
    ReadResult read(const std::string& path, const TextSink& report = ChannelSink());
    /// The same for file text held in memory; `name` stands for the path in the report.
    ReadResult readText(const std::string& text, const std::string& name,
                        const TextSink& report = ChannelSink());
    /// Resolves point names, computes lengths, builds the conductors and their
    /// lambdas, merges the touching shapes of each conductor (MergeTouchingShapes, noted
    /// in `merges`) and builds the bounding box. False (and an empty model) on a failed
    /// check, whose text goes to `report` and, without its line break, to *refusal, and
    /// the input line of the first element it names to *refusedLine (0 when none).
    bool assemble(const TextSink& report = ChannelSink(), std::string* refusal = nullptr,
                  std::int64_t* refusedLine = nullptr);

private:
    /// Interprets one command line; throws LineError when the line is rejected.
    void ReadCommand(LineTokenizer& tokens, int& wrongCommands, const TextSink& report);
    void ReadElement(LineTokenizer& tokens, const TextSink& report);
    void ReadNamedElement(LineTokenizer& tokens, const TextSink& report);
    void ReadBox(LineTokenizer& tokens);
    /// After a line error: looks through the rest of the file for "invisible", so that
    /// start-up knows the file asked for a run without a window.
    void NoteInvisibleAfterError(std::istream& in);
    /// The line loop and assembly of read and readText.
    ReadResult ReadLines(std::istream& in, const TextSink& report);
    /// Refuses the model for the element or conductor `index` that fails a check: reports
    /// `message` followed by the index and `detail`, passes that text to *refusal and
    /// empties the model.
    bool Refuse(const std::string& message, std::size_t index, const std::string& detail,
                const TextSink& report, std::string* refusal);
};

}  // namespace quorl
