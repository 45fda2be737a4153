#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/BoundaryElement.h"
#include "model/Conductor.h"
#include "model/Point.h"

namespace quorl {

class LineTokenizer;

/// The in-memory description of one cross-section: its boundary elements, named
/// points, lambdas and switches, and what assembly derives from them. A plain value
/// type: copies are deep and share nothing. The solver derives from it and computes
/// on its own copy. Lengths in micrometres.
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
    double defaultLambda = 0.1;
    /// Values of "lambda" lines in order; position k is conductor k's lambda.
    std::vector<double> lambdas;
    std::string comment;
    bool runRequested = false;
    bool invisible = false;
    bool aggressorMode = false;
    std::int32_t aggressor = 0;
    /// Relative permittivity of the homogeneous dielectric ("eps"); 0 when not given, and
    /// then no capacitance is computed.
    double eps = 0.0;
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
    /// The path of the last file the reader opened, as passed to it.
    std::string inputPath;

    /// Constructs an empty model and resets it.
    Problem();
    Problem(const Problem&) = default;
    Problem(Problem&&) = default;
    Problem& operator=(const Problem&) = default;
    Problem& operator=(Problem&&) = default;
    virtual ~Problem() = default;

    /// Back to the defaults of a fresh read: switches off, no eps, comment "Empty data",
    /// defaultLambda 0.1, bounding box 0, title "Quorl: waiting input file; ".
    /// Leaves the elements, conductors, points, lambdas, lastConductor, meshStep,
    /// aggressor and inputPath alone.
    void reset();
    /// Drops every element, conductor, point and lambda; dataReady becomes false.
    void clear();
    /// Reads a .quorlin file into this model, reporting through the message channel.
    /// Afterwards dataReady tells whether the model is usable.
    void read(const std::string& path);
    /// Resolves point names, computes lengths, builds the conductors and their
    /// lambdas and the bounding box. False (and an empty model) on a failed check.
    bool assemble();

private:
    /// Interprets one command line; throws LineError when the line is rejected.
    void ReadCommand(LineTokenizer& tokens, int& wrongCommands);
    void ReadElement(LineTokenizer& tokens);
    void ReadNamedElement(LineTokenizer& tokens);
    void ReadBox(LineTokenizer& tokens);
    /// Reports an element that fails a check and empties the model.
    bool RejectElement(const std::string& message, std::size_t index);
};

}  // namespace quorl
