/*
 * Renders the record of a run as data for programs: a JSON object that describes failed runs as
 * well as successful ones, and a CSV table with the inductances of a successful solve. The JSON is
 * built from top to bottom in an ordered object, so the order of the assignments is the order of
 * the keys in the output. What the run got as far as decides which keys appear: the general ones
 * come first, the mesh data needs a solve result, and the numerical results also need that result
 * to be ok. Nothing is kept between calls.
 */
#include "report/ResultData.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/Version.h"
#include "report/DielectricData.h"
#include "report/JsonMatrix.h"
#include "report/ResultReport.h"

namespace quorl {

namespace {

// The order of the tests is the precedence: a startup error hides a bad read, and a bad read hides
// the solve. A run that was read well but holds no solve result falls through to "error".
const char* StatusName(const RunRecord& record) {
    if (!record.startupError.empty()) return "error";
    if (record.read.status != ReadStatus::Ok) return "input_error";
    if (record.solve && record.solve->ok()) return "ok";
    return "error";
}

// Works on its own copy of the text. Text of nothing but spaces and line breaks is emptied by the
// first loop, and substr(0) of an empty string is still valid. Tabs are kept.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && (text[first] == '\n' || text[first] == ' ')) ++first;
    return text.substr(first);
}

}  // namespace

std::vector<std::string> RunWarnings(const RunRecord& record) {
    // A copy, so the record stays as it is. Nothing is merged: a warning that two stages both give
    // is listed twice.
    std::vector<std::string> warnings = record.read.warnings;
    if (record.solve) {
        warnings.insert(warnings.end(), record.solve->warnings.begin(),
                        record.solve->warnings.end());
        if (const std::optional<MeshEstimate>& estimate = record.solve->meshEstimate) {
            warnings.insert(warnings.end(), estimate->warnings.begin(), estimate->warnings.end());
        }
    }
    return warnings;
}

std::string RoundTrip(double x) {
    std::array<char, 32> buffer{};
    // Without a format or precision to_chars picks the shortest text that reads back exactly, such
    // as 0.1 for 0.1, and it ignores the locale, so a decimal comma can't split a CSV field. The
    // longest such text of a double has 24 characters, which fits the buffer. No terminating zero
    // is written, hence the string is built from the end pointer.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
    if (error != std::errc()) return "nan";
    return std::string(buffer.data(), end);
}

std::string ResultJson(const RunRecord& record) {
    using nlohmann::ordered_json;
    ordered_json json;
    json["program"] = "quorl";
    json["version"] = Version();
    json["input"] = record.input;
    json["comment"] = record.comment;
    const std::string status = StatusName(record);
    json["status"] = status;
    if (status != "ok") {
        std::string message = record.startupError;
        // The sources are tried in the same order as in StatusName, so the message belongs to the
        // status. If none has a text, the key is still written, with an empty string.
        if (message.empty() && record.read.status != ReadStatus::Ok) message = record.read.message;
        if (message.empty() && record.solve) message = record.solve->message;
        json["message"] = Trimmed(message);
    }
    // The rejected line, or the line of the first element a refusal names.
    if (record.read.status != ReadStatus::Ok && record.read.line > 0) {
        json["line"] = record.read.line;
    }
    json["exit_status"] = record.exitStatus;
    if (const std::vector<std::string> warnings = RunWarnings(record); !warnings.empty()) {
        json["warnings"] = warnings;
    }
    if (record.solve) {
        const SolveResult& r = *record.solve;
        // From here to the system size nothing asks for ok(), so a failed solve still shows its
        // conductors and size.
        json["mirror"] = r.mirror;
        // Started as an array so that a result without conductors gives [] and not null.
        ordered_json conductors = ordered_json::array();
        for (const ConductorListing& c : r.conductors) {
            conductors.push_back({{"number", c.number},
                                  {"lambda_um", c.lambda},
                                  {"elements", c.elementIndices.size()}});
        }
        json["conductors"] = conductors;
        json["system_size"] = r.systemSize;
        if (r.ok() && !r.aggressorMode) {
            json["inductance_pH_per_um"] = JsonMatrix(r.inductance, r.conductorCount);
            // The refinement's error takes precedence over the estimate for the mesh; both go
            // under the same key, so a reader need not know which one it was. An estimate without
            // a matrix leaves the key out.
            if (r.refinement) {
                json["estimated_error_pH_per_um"] =
                    JsonMatrix(r.refinement->estimatedError, r.conductorCount);
            } else if (r.meshEstimate && r.meshEstimate->inductanceError.rows() > 0) {
                json["estimated_error_pH_per_um"] =
                    JsonMatrix(r.meshEstimate->inductanceError, r.conductorCount);
            }
        }
        if (r.ok() && r.aggressorMode) {
            json["aggressor"] = {{"conductor", r.aggressor},
                                 {"inductance_over_mu0", r.aggressorInductance},
                                 {"flux_over_mu0", r.aggressorFlux}};
            if (r.refinement) {
                json["aggressor"]["estimated_error_over_mu0"] = r.refinement->tableError;
            } else if (r.meshEstimate && !r.meshEstimate->aggressorInductanceError.empty()) {
                const MeshEstimate& e = *r.meshEstimate;
                // The refinement has one number for the whole table, the mesh estimate one per
                // conductor, so the largest of both lists is taken: inductance errors 0.01 and
                // 0.03 with a flux error 0.02 give 0.03. A NaN never replaces the largest so far,
                // because the comparison in std::max is false for it.
                double largest = 0.0;
                for (const std::vector<double>* errors :
                     {&e.aggressorInductanceError, &e.aggressorFluxError}) {
                    for (const double error : *errors) largest = std::max(largest, error);
                }
                json["aggressor"]["estimated_error_over_mu0"] = largest;
            }
        }
        if (r.ok() && r.refinement) {
            json["refinement"] = {{"tolerance", r.refinement->tolerance},
                                  {"tolerance_reached", r.refinement->toleranceReached()},
                                  {"meshes", r.refinement->meshes}};
            if (!r.refinement->toleranceReached()) {
                json["refinement"]["message"] = ToleranceNotReachedText(*r.refinement);
            }
        }
        if (r.ok() && r.lineOutcome == LineOutcome::Computed) {
            const int n = r.conductorCount;
            json["capacitance_fF_per_um"] = JsonMatrix(r.capacitance, n);
            if (r.refinement && r.refinement->capacitanceError.rows() == n) {
                json["estimated_error_capacitance_fF_per_um"] =
                    JsonMatrix(r.refinement->capacitanceError, n);
            }
            // A single conductor gets plain numbers, several get a list of modes and a matrix,
            // under different keys. The impedance is indexed from 1, the modes from 0. Without
            // line parameters the capacitance stands alone.
            if (r.lineParameters && n == 1) {
                json["z0_ohm"] = r.lineParameters->impedance[1][1];
                json["velocity_c"] = r.lineParameters->modes[0].velocity;
                json["delay_ps_per_mm"] = r.lineParameters->modes[0].delay;
            } else if (r.lineParameters) {
                ordered_json modes = ordered_json::array();
                for (const LineMode& mode : r.lineParameters->modes) {
                    modes.push_back(
                        {{"velocity_c", mode.velocity}, {"delay_ps_per_mm", mode.delay}});
                }
                json["modes"] = modes;
                json["z0_matrix_ohm"] = JsonMatrix(r.lineParameters->impedance, n);
            }
        }
        if (!r.dielectrics.empty()) AddDielectricData(r, json);
        ordered_json timings = ordered_json::object();
        for (const PublishedTiming& timing : kPublishedTimings) {
            // The table holds a pointer to a member of the timings beside each key, so an entry
            // added there appears here without a change to this loop.
            timings[timing.key] = r.timings.*timing.seconds;
        }
        json["timings_s"] = timings;
    }
    // Invalid UTF-8 in a path or comment is replaced rather than refused.
    return json.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// The status is not checked here, and the vectors are read without a bounds check, so they must
// hold at least one entry per conductor.
std::string ResultCsv(const SolveResult& result) {
    std::string csv;
    const int n = result.conductorCount;
    if (result.aggressorMode) {
        csv += "conductor,inductance_over_mu0,flux_over_mu0\n";
        for (int j = 1; j <= n; ++j) {
            // Conductors are numbered from 1, the vectors from 0.
            csv.append(std::to_string(j))
                .append(",")
                .append(RoundTrip(result.aggressorInductance[static_cast<std::size_t>(j - 1)]))
                .append(",")
                .append(RoundTrip(result.aggressorFlux[static_cast<std::size_t>(j - 1)]))
                .append("\n");
        }
        return csv;
    }
    csv += "conductor";
    for (int j = 1; j <= n; ++j) csv.append(",").append(std::to_string(j));
    csv += "\n";
    // For two conductors the header is "conductor,1,2" and the first row is 1, L(1,1), L(1,2).
    for (int i = 1; i <= n; ++i) {
        csv += std::to_string(i);
        for (int j = 1; j <= n; ++j) csv.append(",").append(RoundTrip(result.L(i, j)));
        csv += "\n";
    }
    return csv;
}

}  // namespace quorl
