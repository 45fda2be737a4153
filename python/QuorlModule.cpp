// quorl._core: reads and computes one cross-section for the Python package quorl.
// A run comes back as its report, its JSON and how it ended; the package turns them
// into a Result or an exception. Reading and computing run without the GIL, each call
// on its own Problem with its own report text: calls on several threads do not meet.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/Version.h"
#include "model/Problem.h"
#include "numerics/LapackLu.h"
#include "report/ResultData.h"
#include "report/ResultReport.h"
#include "run/Compute.h"
#include "run/ExitStatus.h"

namespace py = pybind11;

namespace quorl {

namespace {

/// The run's record, its whole report and its JSON.
struct RunOutput {
    RunRecord record;
    std::string report;
    std::string json;
};

/// Reads `source` (file text, or a path when isFile) and computes it with `settings` when
/// the read succeeded, through the program's own front door. `name` stands for the input
/// in the report and the JSON. Touches no Python object.
RunOutput Run(const std::string& source, bool isFile, const std::string& name,
              const RunSettings& settings) {
    RunOutput out;
    const TextSink sink = [&out](const std::string& text) { out.report += text; };
    Problem problem;
    ReadResult read;
    try {
        read = isFile ? problem.read(source, sink) : problem.readText(source, name, sink);
    } catch (const std::bad_alloc&) {
        // A file too large for the memory: a computation that gives no matrix.
        SolveResult failed;
        failed.message = "Error memory allocation for main arrays;";
        out.report += "\n" + failed.message + "\n";
        out.record.solve = std::move(failed);
        out.record.exitStatus = kExitComputeFailed;
        out.record.input = name;
        out.json = ResultJson(out.record);
        return out;
    }
    if (read.status != ReadStatus::Ok) {
        out.record = ReadFailure(problem, read);
    } else {
        ReportWriter report(sink);
        out.record = Compute(problem, settings, report);
    }
    out.record.input = name;
    out.json = ResultJson(out.record);
    return out;
}

/// The signals that arrive during a run: Check (on the run's thread, without the GIL)
/// runs Python's handlers, and keeps the exception one raises, which ends the run; Raise
/// (with the GIL) raises it once the run is over and its resources are freed.
class PendingSignal {
public:
    bool Check() {
        if (type_) return true;
        const py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() == 0) return false;
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        type_ = py::reinterpret_steal<py::object>(type);
        value_ = py::reinterpret_steal<py::object>(value);
        traceback_ = py::reinterpret_steal<py::object>(traceback);
        return true;
    }

    void Raise() {
        if (!type_) return;
        PyErr_Restore(type_.release().ptr(), value_.release().ptr(), traceback_.release().ptr());
        throw py::error_already_set();
    }

private:
    // Held and released with the GIL: set by Check, taken by Raise, both under it.
    py::object type_, value_, traceback_;
};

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

/// The run as a dict: read_status, line, message (the reader's or the computation's),
/// report, json and, after a computation, ok. Every value of the results comes from the
/// JSON, which the package reads: the module and the command line publish one mapping.
py::dict ToPython(const RunOutput& out) {
    const RunRecord& record = out.record;
    py::dict run;
    run["read_status"] = ReadStatusName(record.read.status);
    run["line"] = record.read.line;
    run["message"] = py::bytes(record.read.message);
    run["report"] = py::bytes(out.report);
    run["json"] = py::bytes(out.json);
    if (record.solve) {
        run["ok"] = record.solve->ok();
        run["message"] = py::bytes(record.solve->message);
    }
    return run;
}

/// The settings of a run from the package's arguments; a tolerance or thread count that
/// is given must be a valid one (ValueError).
RunSettings SettingsOf(std::optional<double> tolerance, std::optional<int> threads) {
    RunSettings settings;
    if (tolerance) {
        const std::string problem = CheckTolerance(*tolerance);
        if (!problem.empty()) throw py::value_error(problem);
        settings.tolerance = *tolerance;
    }
    if (threads) {
        const std::string problem = CheckThreads(*threads);
        if (!problem.empty()) throw py::value_error(problem);
        settings.threads = *threads;
    }
    return settings;
}

}  // namespace

}  // namespace quorl

PYBIND11_MODULE(_core, module) {
    module.doc() = "Reads and computes one .quorlin cross-section (used by the package quorl).";
    module.def(
        "run",
        [](const py::bytes& source, bool isFile, const py::bytes& name,
           std::optional<double> tolerance, std::optional<int> threads) {
            quorl::RunSettings settings = quorl::SettingsOf(tolerance, threads);
            const std::string sourceText = source;
            const std::string nameText = name;
            quorl::RunOutput out;
            quorl::PendingSignal signal;
            settings.stopRequested = [&signal] { return signal.Check(); };
            {
                py::gil_scoped_release release;
                out = quorl::Run(sourceText, isFile, nameText, settings);
            }
            signal.Raise();  // KeyboardInterrupt or what the signal's handler raised
            return quorl::ToPython(out);
        },
        py::arg("source"), py::arg("is_file"), py::arg("name"), py::arg("tol"), py::arg("threads"),
        "Reads the file text (or the file at the path, when is_file), computes it when the "
        "read succeeded (tol: the wanted relative accuracy, winning over the file's; threads: "
        "None for the CPUs the process may use) and returns the outcome as a dict.");
    module.def(
        "blas_threading",
        [] {
            switch (quorl::LapackParallelMode()) {
                case -1:
                    return "other";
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
