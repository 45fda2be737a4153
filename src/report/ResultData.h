#pragma once

#include <string>
#include <vector>

#include "run/RunRecord.h"
#include "solver/SolveResult.h"

// Results as data for scripts: the JSON and CSV renderings of a run.

namespace quorl {

/// The run as one JSON object (keys in the README's "Output for scripts"), doubles in
/// their shortest round-trip form, ending with a line break.
std::string ResultJson(const RunRecord& record);

/// The results as CSV: normal mode a header "conductor,1,...,Nc" and one row per
/// conductor; aggressor mode "conductor,inductance_over_mu0,flux_over_mu0" and one row
/// per conductor. Round-trip precision. Needs a result whose status is Ok.
std::string ResultCsv(const SolveResult& result);

/// Every warning of a run, the read's first, then the mesh's, then its estimate's: the JSON's
/// "warnings" (the key is left out when there are none) and the lines a batch run prints on
/// standard error.
std::vector<std::string> RunWarnings(const RunRecord& record);

/// The shortest decimal text that reads back as exactly x.
std::string RoundTrip(double x);

}  // namespace quorl
