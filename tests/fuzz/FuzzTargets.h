#pragma once

#include <string>
#include <string_view>

// The checks behind the fuzz harnesses, shared with the regression tests that replay
// their findings. Each takes the bytes of a .quorlin file, runs it through the real
// code path and returns a description of the first broken promise, or an empty string.
// Report text is captured, never printed.

namespace quorl::fuzz {

/// Largest element count and conductor number the computing check accepts; larger
/// inputs are skipped so that every input computes in milliseconds.
inline constexpr int kMaxFuzzElements = 16;
inline constexpr int kMaxFuzzConductor = 8;

/// Reads the bytes as an input file with Problem::read and checks the model: a ready
/// model satisfies the assembly invariants (and passes the geometry checks scaled by
/// 2^-60 and 2^60, every conductor with a positive area), a rejected one is empty.
std::string CheckReader(std::string_view input);

/// Reads the bytes, gives every element 3 or 4 mesh intervals and computes with
/// InductanceSolver. A run that reports success must not show a non-finite number.
std::string CheckSolver(std::string_view input);

/// Splits the bytes at NUL bytes into a command line (after the program name) and parses
/// it: never a throw, a usage error is one "quorl: " line and the usage with status 1,
/// accepted options are within their ranges.
std::string CheckOptions(std::string_view input);

/// Reads the bytes like CheckSolver (3 or 4 intervals per element, no tol), computes and
/// renders the results: the JSON parses and carries the result's numbers exactly, the
/// CSV has a row per conductor, the SVG is one closed document, a netlist (with line
/// parameters) is a closed subcircuit. The name the writers embed (the input file's in
/// the JSON and the netlist, the comment in the SVG) comes from the bytes too: what
/// follows their first NUL byte, which ends the file text, else their first 64 bytes.
/// It stays an escaped JSON string, escaped SVG text and the netlist's comment line.
std::string CheckWriters(std::string_view input);

}  // namespace quorl::fuzz
