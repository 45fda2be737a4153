// quorl._core: reads and computes one cross-section for the Python package quorl.
// Everything a run produces comes back as plain Python values; the package turns them
// into a Result or an exception. Reading and computing run without the GIL, each call
// on its own Problem with its own report text: calls on several threads do not meet.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/Version.h"
#include "model/Problem.h"
#include "report/ResultData.h"
#include "report/ResultReport.h"
#include "run/Compute.h"

namespace py = pybind11;

// OpenBLAS: 0 sequential, 1 its own thread pool (pthread build), 2 OpenMP.
extern "C" int openblas_get_parallel();

namespace quorl {

namespace {

/// The read, the computation (when the read succeeded), the whole report and the JSON.
struct RunOutput {
    RunRecord record;
    std::string report;
    std::string json;
};

/// The file's bytes; nothing when it is a directory or cannot be opened or read (the
/// reader then reports it in its own words).
std::optional<std::string> FileBytes(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error) || error) return std::nullopt;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

/// `text` followed by `extraLines`, which start on a line of their own.
std::string WithLines(std::string text, const std::string& extraLines) {
    if (extraLines.empty()) return text;
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text + extraLines;
}

/// Reads `source` (file text, or a path when isFile) with `extraLines` appended, and
/// computes it when the read succeeded. `name` stands for the input in the report and
/// the JSON. Touches no Python object.
RunOutput Run(const std::string& source, bool isFile, const std::string& name,
              const std::string& extraLines, int threads) {
    RunOutput out;
    const TextSink sink = [&out](const std::string& text) { out.report += text; };
    Problem problem;
    std::optional<std::string> text;
    if (!isFile) {
        text = source;
    } else if (!extraLines.empty()) {
        text = FileBytes(source);
    }
    const ReadResult read = text ? problem.readText(WithLines(*text, extraLines), name, sink)
                                 : problem.read(source, sink);
    if (read.status != ReadStatus::Ok) {
        out.record = ReadFailure(problem, read);
    } else {
        RunSettings settings;
        settings.threads = threads;
        ReportWriter report(sink);
        out.record = Compute(problem, settings, report);
    }
    out.record.input = name;
    out.json = ResultJson(out.record);
    return out;
}

const char* ReadStatusName(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok:
            return "ok";
        case ReadStatus::CannotOpen:
            return "cannot_open";
        case ReadStatus::LineError:
            return "line_error";
        case ReadStatus::Refused:
            return "refused";
    }
    return "refused";
}

py::array_t<double> Array(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

/// The run as a dict of Python values: read_status, line, message (the reader's or the
/// computation's), report, json, and after a computation ok, system_size, timings and
/// the inductance matrix (conductors 1..Nc, pH/um) or the aggressor columns.
py::dict ToPython(const RunOutput& out) {
    const RunRecord& record = out.record;
    py::dict run;
    run["read_status"] = ReadStatusName(record.read.status);
    run["line"] = record.read.line;
    run["message"] = py::bytes(record.read.message);
    run["report"] = py::bytes(out.report);
    run["json"] = py::bytes(out.json);
    run["comment"] = py::bytes(record.comment);
    if (!record.solve) return run;

    const SolveResult& result = *record.solve;
    run["ok"] = result.ok();
    run["message"] = py::bytes(result.message);
    run["system_size"] = result.systemSize;
    run["mirror"] = result.mirror;
    py::dict timings;
    timings["mesh"] = result.timings.mesh;
    timings["allocate"] = result.timings.allocate;
    timings["fill"] = result.timings.fill;
    timings["factorise"] = result.timings.factorise;
    timings["solve"] = result.timings.solve;
    run["timings"] = timings;
    if (!result.ok()) return run;

    const py::ssize_t n = result.conductorCount;
    auto matrixOf = [n](const DenseMatrix& m) {
        std::vector<double> values;
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) values.push_back(m[i][j]);
        }
        return Array(values).reshape({n, n});
    };
    if (result.aggressorMode) {
        run["aggressor"] = result.aggressor;
        run["aggressor_inductance"] = Array(result.aggressorInductance);
        run["aggressor_flux"] = Array(result.aggressorFlux);
    } else {
        run["inductance"] = matrixOf(result.inductance);
    }
    if (result.refinement) {
        if (result.aggressorMode) {
            run["estimated_error"] = result.refinement->tableError;
        } else {
            run["estimated_error"] = matrixOf(result.refinement->estimatedError);
        }
    }
    if (result.lineOutcome == LineOutcome::Computed) {
        // Capacitance in fF/um; z0 in ohms, velocity as a fraction of c and delay in ps/mm:
        // numbers for one conductor, per mode (and a matrix for z0) for several.
        run["capacitance"] = matrixOf(result.capacitance);
        if (result.lineParameters) {
            const LineParameters& line = *result.lineParameters;
            if (n == 1) {
                run["z0"] = line.impedance[1][1];
                run["velocity"] = line.modes[0].velocity;
                run["delay"] = line.modes[0].delay;
            } else {
                std::vector<double> velocities, delays;
                for (const LineMode& mode : line.modes) {
                    velocities.push_back(mode.velocity);
                    delays.push_back(mode.delay);
                }
                run["z0"] = matrixOf(line.impedance);
                run["velocity"] = Array(velocities);
                run["delay"] = Array(delays);
            }
        }
    }
    return run;
}

}  // namespace

}  // namespace quorl

PYBIND11_MODULE(_core, module) {
    module.doc() = "Reads and computes one .quorlin cross-section (used by the package quorl).";
    module.def(
        "run",
        [](const py::bytes& source, bool isFile, const py::bytes& name, const py::bytes& extraLines,
           int threads) {
            const std::string sourceText = source;
            const std::string nameText = name;
            const std::string extraText = extraLines;
            quorl::RunOutput out;
            {
                py::gil_scoped_release release;
                out = quorl::Run(sourceText, isFile, nameText, extraText, threads);
            }
            return quorl::ToPython(out);
        },
        py::arg("source"), py::arg("is_file"), py::arg("name"), py::arg("extra_lines"),
        py::arg("threads"),
        "Reads the file text (or the file at the path, when is_file) with extra_lines "
        "appended, computes it when the read succeeded (threads 0: all cores) and returns "
        "the outcome as a dict.");
    module.def(
        "blas_threading",
        [] {
            switch (openblas_get_parallel()) {
                case 0:
                    return "sequential";
                case 1:
                    return "pthreads";
                default:
                    return "openmp";
            }
        },
        "How the OpenBLAS this process loaded runs its threads: \"openmp\" (the threads= of a "
        "run count for the factorisation too), \"pthreads\" (its own pool) or \"sequential\".");
    module.attr("version") = quorl::Version();
}
