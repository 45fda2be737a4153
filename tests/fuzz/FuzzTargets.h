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
/// model satisfies the assembly invariants, a rejected one is empty.
std::string CheckReader(std::string_view input);

/// Reads the bytes, gives every element 3 or 4 mesh intervals and computes with
/// InductanceSolver. A run that reports success must not show a non-finite number.
std::string CheckSolver(std::string_view input);

}  // namespace quorl::fuzz
