"""Quorl from Python: the per-unit-length inductance matrix of superconducting
transmission-line cross-sections.

    import quorl
    from quorl import lines
    result = quorl.solve(lines.microstrip(w=4, t=0.2, h=0.2, ground_width=40,
                                          ground_t=0.3, lam=0.09))
    print(result.inductance)          # pH/um, conductors 1..Nc

solve() takes the text of a .quorlin file, solve_file() a path. Both compute without a
window and write no log file unless one is named; a rejected input raises InputError,
a computation that gives no results SolveError (both subclasses of Error). Reading and
computing release the GIL: threads may solve at the same time.
"""

import json
import os

# The OpenMP runtime reads its wait policy when it is loaded, that is with the extension:
# idle threads spin only briefly before they sleep (the machine may be busy with other
# work, or with other solves). A policy the user has set wins. (OpenBLAS is loaded at the
# first solve, with settings the extension chooses.)
if "OMP_WAIT_POLICY" not in os.environ and "GOMP_SPINCOUNT" not in os.environ:
    os.environ["GOMP_SPINCOUNT"] = "1000"

# The extension first: it brings the OpenMP build of OpenBLAS, which then serves numpy
# as well. (Loaded after numpy, it shares the OpenBLAS numpy loaded.)
from . import _core  # noqa: I100

import numpy  # noqa: E402

__all__ = ["Aggressor", "Error", "InputError", "Result", "SolveError", "blas_threading",
           "solve", "solve_file", "lines", "stack", "layout"]

__version__ = _core.version


class Error(Exception):
    """A run that gave no results. .message is the program's message, .report the whole
    text report up to it."""

    def __init__(self, message, report=""):
        super().__init__(message)
        self.message = message
        self.report = report

    def __reduce__(self):  # pickled whole, so that Dask returns it to the client as raised
        return type(self), (self.message, self.report)


class InputError(Error):
    """The input was rejected by the reader: .line is the rejected line (counted from 1), or
    for a refused geometry the line of the first element its message names; None when the
    file could not be opened or the refusal names no line."""

    def __init__(self, message, line=None, report=""):
        super().__init__(message, report)
        self.line = line

    def __reduce__(self):
        return type(self), (self.message, self.line, self.report)


class SolveError(Error):
    """The computation was refused or failed (memory, a singular system, ...)."""


class Aggressor:
    """Aggressor mode ("aggr n"): for every conductor 1..Nc its non-dimensional
    inductance with the aggressor (over mu0) and the flux (the aggressor's self value
    minus it)."""

    def __init__(self, conductor, inductance_over_mu0, flux_over_mu0):
        self.conductor = conductor
        self.inductance_over_mu0 = inductance_over_mu0
        self.flux_over_mu0 = flux_over_mu0

    def __repr__(self):
        return (f"Aggressor(conductor={self.conductor}, "
                f"inductance_over_mu0={self.inductance_over_mu0!r}, "
                f"flux_over_mu0={self.flux_over_mu0!r})")


class Result:
    """One computed cross-section.

    inductance       numpy array Nc x Nc in pH/um (row i: conductor i+1, column j: the
                     driven conductor j+1); None in aggressor mode
    aggressor        an Aggressor in aggressor mode, else None
    estimated_error  numpy array Nc x Nc in pH/um: with tol the extrapolated values',
                     else the file's mesh's (aggressor mode: the table's largest estimated
                     error, non-dimensional); None when the run has none
    capacitance      with eps: numpy array Nc x Nc in fF/um, else None
    z0, velocity, delay
                     with eps: for one conductor numbers (ohms, fraction of c, ps/mm);
                     for several z0 the impedance matrix and velocity and delay one
                     entry per mode (fastest first); None without eps
    system_size      the number of unknowns N
    timings          seconds of the phases: mesh, fill, factorise, solve (the JSON's
                     timings_s)
    report           the whole text report, as the command line prints it
    comment          the file's comment ("cc")
    mirror           True in mirror mode ("symm")
    warnings         the run's warnings (the JSON's "warnings"), one string each; [] when
                     there are none
    to_dict()        the command line's JSON (quorl --json) as Python values

    Every value is read from that JSON, so a Result and the command line's file agree
    to the last bit.
    """

    def __init__(self, run):
        record = json.loads(run["json"])
        self.inductance = _array(record.get("inductance_pH_per_um"))
        self.aggressor = None
        self.estimated_error = _array(record.get("estimated_error_pH_per_um"))
        if "aggressor" in record:
            table = record["aggressor"]
            self.aggressor = Aggressor(table["conductor"],
                                       numpy.array(table["inductance_over_mu0"], dtype=float),
                                       numpy.array(table["flux_over_mu0"], dtype=float))
            self.estimated_error = table.get("estimated_error_over_mu0")
        self.capacitance = _array(record.get("capacitance_fF_per_um"))
        if "z0_ohm" in record:
            self.z0 = record["z0_ohm"]
            self.velocity = record["velocity_c"]
            self.delay = record["delay_ps_per_mm"]
        elif "z0_matrix_ohm" in record:
            self.z0 = _array(record["z0_matrix_ohm"])
            self.velocity = numpy.array([m["velocity_c"] for m in record["modes"]], dtype=float)
            self.delay = numpy.array([m["delay_ps_per_mm"] for m in record["modes"]],
                                     dtype=float)
        else:
            self.z0 = self.velocity = self.delay = None
        self.system_size = record["system_size"]
        self.timings = record["timings_s"]
        self.report = _text(run["report"])
        self.comment = record["comment"]
        self.mirror = record["mirror"]
        self.warnings = list(record.get("warnings", []))
        self._json = run["json"]

    def to_dict(self):
        """The run as the command line's JSON gives it, as a new dict."""
        return json.loads(self._json)

    def __repr__(self):
        if self.inductance is not None:
            return f"Result(inductance={self.inductance!r}, system_size={self.system_size})"
        return f"Result(aggressor={self.aggressor!r}, system_size={self.system_size})"


def blas_threading():
    """How the factorisation's OpenBLAS runs its threads in this process: "openmp" when
    quorl was imported before numpy (threads= then sets the factorisation's threads as
    well as the fill's), "pthreads" when numpy had already loaded its OpenBLAS (the
    factorisation then uses OpenBLAS's own pool; results agree to about 1e-15)."""
    return _core.blas_threading()


def solve(text, tol=None, threads=None, name="<text>", log=None):
    """Computes the cross-section described by `text`, the content of a .quorlin file
    (str or bytes), and returns a Result. `name` stands for the file in the report and
    in to_dict()["input"]. tol: the wanted relative accuracy (above 0, at most 0.1),
    winning over the file's tol as the command line's --tol does; threads: the threads
    of this computation (1 to 4096; default: the CPUs the process may use); log: a path
    that receives the whole report. Raises InputError or SolveError when no results
    come."""
    if isinstance(text, str):
        text = text.encode("utf-8", "surrogateescape")
    elif not isinstance(text, (bytes, bytearray)):
        raise TypeError("solve needs the file text as str or bytes")
    return _run(bytes(text), False, os.fsencode(name), tol, threads, log)


def solve_file(path, tol=None, threads=None, log=None):
    """Computes the .quorlin file at `path` (str or path-like); otherwise as solve()."""
    encoded = _path(path)
    return _run(encoded, True, encoded, tol, threads, log)


def _run(source, is_file, name, tol, threads, log):
    tol = _tolerance(tol)
    threads = _thread_count(threads)
    # The log is opened before the computation: a path that cannot take it fails at once.
    log_file = None if log is None else open(_path(log), "wb")
    try:
        run = _core.run(source, is_file, name, tol, threads)
        if log_file is not None:
            log_file.write(run["report"])
    finally:
        if log_file is not None:
            log_file.close()
    report = _text(run["report"])
    if run["read_status"] != "ok":
        line = run["line"] if run["line"] > 0 else None
        raise InputError(_text(run["message"]), line, report)
    if not run["ok"]:
        raise SolveError(_text(run["message"]), report)
    return Result(run)


def _path(path):
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("the path contains a NUL byte")
    return encoded


def _tolerance(tol):
    # The range is checked by the run's settings, as for the command line's --tol.
    return None if tol is None else float(tol)


def _thread_count(threads):
    if threads is None:
        return None
    if isinstance(threads, bool) or not isinstance(threads, (int, numpy.integer)):
        raise TypeError("threads must be an integer")
    return int(threads)


def _array(rows):
    return None if rows is None else numpy.array(rows, dtype=float)


def _text(data):
    return data.decode("utf-8", "replace")


from . import lines  # noqa: E402  (quorl.lines builds .quorlin text)
from . import stack  # noqa: E402  (quorl.stack builds it from a process stack)


def __getattr__(name):
    # quorl.layout (cuts of GDS layouts) is imported when first used: it needs gdspy,
    # and `python3 -m quorl.layout` runs it as a script.
    if name == "layout":
        import importlib
        return importlib.import_module(".layout", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
