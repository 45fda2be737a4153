/*
 * Turns solver data and error conditions into the text the user reads, handing each piece to
 * OutputMessage in the order it should appear. The listings and tables are built from several
 * calls, so output from elsewhere between them would split a line. Matrices are read from row and
 * column 1, while the elements are listed from index 0. The error functions only print: stopping
 * the run is left to the caller.
 */
#include "solver/ResultReport.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "app/MessageChannel.h"

namespace quorl {

namespace {

/// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list copy;
    va_copy(copy, arguments);
    // The first pass only measures the text. It uses up its argument list, hence the copy, which
    // leaves the original for the second pass.
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    // The extra byte is for the terminator, which lands on the string's own closing null. A
    // negative size, an encoding error, skips this and gives an empty text.
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace

void ReportSystemSize(int systemSize) {
    OutputMessage("Linear system size is  " + LongToString(systemSize) + "\n");
}

void ReportConductorListing(const Problem& problem) {
    // The listing starts at symm, so with symm = 1 conductor 0 is left out.
    for (int c = problem.symm; c <= problem.lastConductor; ++c) {
        const Conductor& conductor = problem.conductors[static_cast<std::size_t>(c)];
        const int members = static_cast<int>(conductor.elementIndices.size());
        OutputMessage(
            Format("\nCond[%d]:  lmbd=%lg   n_memb=%d\n", c, conductor.lambda, members + 1));
        OutputMessage(Format("Cond[%d].memb[*]:", c));
        for (const std::int32_t index : conductor.elementIndices) {
            OutputMessage(Format("  %d", static_cast<int>(index)));
        }
        OutputMessage("\n");
    }
}

void ReportElementListing(const Problem& problem) {
    for (std::size_t e = 0; e < problem.elements.size(); ++e) {
        const BoundaryElement& element = problem.elements[e];
        const double lambda =
            problem.conductors[static_cast<std::size_t>(element.conductor)].lambda;
        // The largest interval is shown relative to the lambda of the element's conductor: hMax =
        // 0.02 with lambda = 0.1 prints 0.2.
        OutputMessage(Format("\nE[%ld].ni=%d     h_max/lmbd=%lg\n", static_cast<long>(e),
                             static_cast<int>(element.ni), element.hMax / lambda));
    }
    OutputMessage("\n");
}

void ReportInductanceMatrix(const DenseMatrix& inductance, int conductorCount) {
    OutputMessage("\n\nInductance matrix [picohenries/micrometer]:\n\n");
    for (int i = 1; i <= conductorCount; ++i) {
        for (int j = 1; j <= conductorCount; ++j) OutputMessage(Format("%.6g  ", inductance[i][j]));
        OutputMessage("\n");
    }
    OutputMessage("\n");
}

void ReportAggressorTable(const DenseMatrix& inductance, int conductorCount, int aggressor) {
    OutputMessage(Format(
        "\n\nNon-dimensional self/mutual inductances and fluxes for agressor %d:\n\n", aggressor));
    for (int j = 1; j <= conductorCount; ++j) {
        // Values come from the aggressor's column, and the flux is its self inductance minus the
        // mutual one: self 5 and mutual 2 give 3. The aggressor's own row therefore shows a flux
        // of 0.
        OutputMessage(Format("% 3d  %.6g  %.6g", j, inductance[j][aggressor],
                             inductance[aggressor][aggressor] - inductance[j][aggressor]));
    }
    OutputMessage("\n");
}

void ReportAllocationError() { OutputMessage("\nError memory allocation for main arrays;\n"); }

void ReportSingularSystem() {
    OutputMessage("\nError: singular linear system, the results are not valid;\n");
}

void ReportMirrorWithGroundElements() {
    OutputMessage("\nError: symm needs conductor 0 without elements (the x axis is the ground);\n");
}

void ReportAggressorOutOfRange(int aggressor, int lastConductor) {
    // Without this case the message below would offer an empty range, such as "from 1 to 0".
    if (lastConductor < 1) {
        OutputMessage("\nError: aggr  " + LongToString(aggressor) +
                      "  but no conductor besides 0 has elements;\n");
        return;
    }
    OutputMessage("\nError: aggr  " + LongToString(aggressor) +
                  "  is not a conductor number from 1 to " + LongToString(lastConductor) + ";\n");
}

void ReportConductorWithoutElements(int conductor) {
    OutputMessage("\nError: conductor  " + LongToString(conductor) +
                  "  has no boundary elements;\n");
}

}  // namespace quorl
