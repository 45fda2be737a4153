#include "report/SpiceNetlist.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quorl {

namespace {

std::string Number(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

/// The node list "prefix1 .. prefixN".
std::string Nodes(const char* prefix, int n) {
    std::string nodes;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) nodes += ' ';
        nodes += prefix;
        nodes += std::to_string(i);
    }
    return nodes;
}

/// The upper triangle of a symmetric matrix, row after row (the order of CPL's matrix
/// parameters), each entry times `scale`.
std::string UpperTriangle(const DenseMatrix& m, int n, double scale) {
    std::string values;
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            if (!values.empty()) values += ' ';
            values += Number("%.9g", scale * 0.5 * (m[i][j] + m[j][i]));
        }
    }
    return values;
}

/// A whole matrix for the comment line, rows separated by semicolons.
std::string MatrixText(const DenseMatrix& m, int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            if (j > 1) text += ' ';
            text += Number("%.6g", m[i][j]);
        }
        if (i < n) text += "; ";
    }
    return text;
}

/// Text for a comment line: control characters (line breaks above all, which would end
/// the comment and make the rest a netlist line) become '?'.
std::string CommentText(const std::string& text) {
    std::string safe = text;
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = '?';
    }
    return safe;
}

}  // namespace

std::string SpiceNetlist(const DenseMatrix& inductance, const DenseMatrix& capacitance,
                         const LineParameters& line, double lengthUm, const std::string& source) {
    if (!(lengthUm > 0.0) || !std::isfinite(lengthUm)) {
        throw std::invalid_argument("SpiceNetlist: the length must be positive and finite");
    }
    const int n = inductance.rows();
    if (n < 1 || capacitance.rows() != n || line.impedance.rows() != n ||
        line.modes.size() != static_cast<std::size_t>(n)) {
        throw std::invalid_argument("SpiceNetlist: sizes of L, C and the line parameters differ");
    }
    const double lengthMm = lengthUm * 1e-3;
    std::string text = "* quorl_line: ";
    text += Number("%.6g", lengthUm) + " um of the line of " + CommentText(source);
    if (n == 1) {
        const double delay = line.modes[0].delay * lengthMm * 1e-12;  // s
        text += ": L " + Number("%.6g", inductance[1][1]) + " pH/um, C " +
                Number("%.6g", capacitance[1][1]) + " fF/um, Z0 " +
                Number("%.6g", line.impedance[1][1]) + " ohm, TD " + Number("%.6g", delay) + " s\n";
        text += ".subckt quorl_line in1 out1 ref\n";
        text += "T1 in1 ref out1 ref Z0=" + Number("%.9g", line.impedance[1][1]) +
                " TD=" + Number("%.9g", delay) + "\n";
        text += ".ends quorl_line\n";
        return text;
    }
    text += ": L [pH/um] " + MatrixText(inductance, n) + ", C [fF/um] " +
            MatrixText(capacitance, n) + ", modal delays [ps]";
    for (const LineMode& mode : line.modes) {
        text += ' ';
        text += Number("%.6g", mode.delay * lengthMm);
    }
    text += "\n";
    text += ".subckt quorl_line " + Nodes("in", n) + " " + Nodes("out", n) + " ref\n";
    // ngspice's CPL misbehaves for lengths far below a metre (a line of picoseconds);
    // the model is therefore one unit long and carries the whole line's L and C.
    text += "* CPL of unit length with the totals of the line: L in H, C in F\n";
    text += "P1 " + Nodes("in", n) + " ref " + Nodes("out", n) + " ref quorl_line_cpl\n";
    const std::string zeros = UpperTriangle(AllocMatrix(1, n, 1, n), n, 0.0);
    const double lengthM = lengthUm * 1e-6;
    text += ".model quorl_line_cpl CPL length=1\n";
    text += "+ R=" + zeros + "\n";
    text += "+ L=" + UpperTriangle(inductance, n, 1e-6 * lengthM) + "\n";  // pH/um = 1e-6 H/m
    text += "+ G=" + zeros + "\n";
    text += "+ C=" + UpperTriangle(capacitance, n, 1e-9 * lengthM) + "\n";  // fF/um = 1e-9 F/m
    text += ".ends quorl_line\n";
    return text;
}

std::string SpiceNetlist(const SolveResult& result, double lengthUm, const std::string& source) {
    if (!result.lineParameters) throw std::invalid_argument("SpiceNetlist: no line parameters");
    const int n = result.conductorCount;
    DenseMatrix inductance = AllocMatrix(1, n, 1, n);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) inductance[i][j] = result.L(i, j);
    }
    return SpiceNetlist(inductance, result.capacitance, *result.lineParameters, lengthUm, source);
}

}  // namespace quorl
