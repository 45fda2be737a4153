#pragma once

#include <string>

#include "numerics/DenseMatrix.h"
#include "solver/LineParameters.h"
#include "solver/SolveResult.h"

namespace quorl {

/// A netlist fragment for lengthUm micrometres of the lossless line of conductors 1..n:
/// `.subckt quorl_line in1 .. inN out1 .. outN ref`. One conductor: a `T` element with
/// Z0= (ohms) and TD= (seconds), read by JoSIM, WRspice and ngspice alike. Several:
/// ngspice's coupled multiconductor line, a `P` element with a CPL model of the L and C
/// matrices. Its first line is a comment naming `source` (the input file) and the values.
/// inductance in pH/um, capacitance (Maxwell) in fF/um, both n x n from 1, and the
/// line parameters computed from them. Throws std::invalid_argument when lengthUm is not
/// a positive finite number or the sizes differ.
std::string SpiceNetlist(const DenseMatrix& inductance, const DenseMatrix& capacitance,
                         const LineParameters& line, double lengthUm, const std::string& source);

/// The same for a run's result, which must hold line parameters.
std::string SpiceNetlist(const SolveResult& result, double lengthUm, const std::string& source);

}  // namespace quorl
