"""The module against the command line, its errors, and runs on several threads."""

import math
import os
import pickle
import signal
import subprocess
import sys
import threading
import time

import quorl  # before numpy: see test_importing_quorl_first_brings_the_openmp_openblas
from quorl import _core

import numpy
import pytest

from conftest import EXAMPLES

EXAMPLE_FILES = sorted(EXAMPLES.glob("*.quorlin"))


def without_timings(record):
    return {key: value for key, value in record.items() if key != "timings_s"}


def assert_same_record(actual, expected):
    """Equal JSON values, numbers within 1e-12 relative: the command line and this
    process may factorise with different builds of OpenBLAS."""
    if isinstance(expected, float):
        assert math.isclose(actual, expected, rel_tol=1e-12, abs_tol=1e-300), (actual, expected)
    elif isinstance(expected, dict):
        assert list(actual) == list(expected)
        for key in expected:
            assert_same_record(actual[key], expected[key])
    elif isinstance(expected, list):
        assert len(actual) == len(expected)
        for a, e in zip(actual, expected):
            assert_same_record(a, e)
    else:
        assert actual == expected


@pytest.mark.parametrize("example", EXAMPLE_FILES, ids=lambda p: p.stem)
def test_result_is_the_command_lines_json_and_report(example, command_line_json):
    copy, expected, report = command_line_json(example)
    result = quorl.solve_file(copy)
    record = result.to_dict()

    assert_same_record(without_timings(record), without_timings(expected))
    assert result.report == report
    assert result.system_size == expected["system_size"]
    assert result.comment == expected["comment"]
    assert result.timings.keys() == record["timings_s"].keys()
    for absent in (result.capacitance, result.z0, result.velocity):
        assert absent is None
    # A default run states the estimated error of the file's mesh, as the JSON has it.
    if "aggressor" in expected:
        assert result.estimated_error == expected["aggressor"]["estimated_error_over_mu0"]
    else:
        assert result.estimated_error.tolist() == expected["estimated_error_pH_per_um"]
    if "aggressor" in expected:
        assert result.inductance is None
        assert result.aggressor.conductor == record["aggressor"]["conductor"]
        assert result.aggressor.inductance_over_mu0.tolist() == \
            record["aggressor"]["inductance_over_mu0"]
        assert result.aggressor.flux_over_mu0.tolist() == record["aggressor"]["flux_over_mu0"]
    else:
        assert result.aggressor is None
        # Compared exactly, so that a transposed matrix fails (its mutual terms differ
        # in their last digits).
        assert result.inductance.tolist() == record["inductance_pH_per_um"]


def test_text_and_file_give_the_same_result():
    path = EXAMPLES / "coupled-microstrips.quorlin"
    from_text = quorl.solve(path.read_text(), name=str(path))
    from_file = quorl.solve_file(str(path))
    assert without_timings(from_text.to_dict()) == without_timings(from_file.to_dict())
    assert from_text.to_dict()["input"] == str(path)


ERROR_CASES = [
    # text, exception, line, part of the message
    ("box 0 1 0 1 1\nfoo\nbar\nbaz\n", quorl.InputError, 4, "Too many wrong commands!"),
    ("cc strip\nel s 1 10 0 0 5\n", quorl.InputError, 2, "Can not read data in line  2"),
    ("el q 1 10 0 0 1 1 2 0\nel Q 1 10 0 0 1 1 2 0\n", quorl.InputError, 2,
     "Error boundary element form:"),
    ("elp s 1 a b\npt a 0 0\n", quorl.InputError, 1, "Error with points in boundary element"),
    ("box 0 1 0 1 0\nbox 0 1 2 3 2\n", quorl.SolveError, None,
     "conductor  1  has no boundary elements"),
    ("symm\nbox 0 1 0 1 0\nbox 0 1 2 3 1\n", quorl.SolveError, None, "symm needs conductor 0"),
    ("aggr 3\nsymm\nbox 0 1 2 3 1\n", quorl.SolveError, None, "aggr  3  is not a conductor"),
    ("symm\nbox 0 1 2 3 1\nlambda 0.1 1e-320\n", quorl.SolveError, None, "is too large"),
    ("symm\n" + "".join(f"box {2 * i} {2 * i + 1} 1 2 1 500 500\n" for i in range(250)),
     quorl.SolveError, None, "Error memory allocation for main arrays;"),
    # Inputs that are no cross-section of conductors at all.
    ("", quorl.InputError, None, "Error: no conductor to report"),
    ("box -1 1 0.2 0.4 1\n", quorl.InputError, None, "Error: no return path"),
    ("box -5 5 -1 0 0\nbox 1 -1 0.2 0.4 1\n", quorl.InputError, 2, "runs clockwise (line 2)"),
    ("box -5 5 -1 0 0\nbox -1 1 0 0.2 1\n", quorl.InputError, 1,
     "conductors  0  and  1  cross or touch (lines 1 and 2)"),
    ("box -5 5 -1 0 0\nbox -1 1 0.2 0.4 1\nlambda 3000 3000\n", quorl.SolveError, None,
     "Error: lambda of conductor  0  (3000) is"),
]


@pytest.mark.parametrize("text, error, line, message", ERROR_CASES)
def test_errors_carry_the_command_lines_message(text, error, line, message, tmp_path,
                                                command_line_json):
    source = tmp_path / "source.quorlin"
    source.write_text(text)
    _, expected, _ = command_line_json(source, "input.quorlin")

    with pytest.raises(error) as raised:
        quorl.solve(text)
    assert isinstance(raised.value, quorl.Error)
    assert message in raised.value.message
    assert raised.value.message == expected["message"] == str(raised.value)
    assert raised.value.report.startswith("\nInput file: <text>\n")
    if error is quorl.InputError:
        assert raised.value.line == line == expected.get("line")
    # Pickled whole (a Dask worker sends it to the client).
    copy = pickle.loads(pickle.dumps(raised.value))
    assert (type(copy), copy.message, copy.report, getattr(copy, "line", None)) == \
        (error, raised.value.message, raised.value.report, line)


@pytest.mark.parametrize("make_path", [lambda tmp: tmp / "missing.quorlin", lambda tmp: tmp],
                         ids=["missing", "directory"])
def test_a_file_that_cannot_be_opened_is_an_input_error(make_path, tmp_path):
    path = make_path(tmp_path)
    with pytest.raises(quorl.InputError) as raised:
        quorl.solve_file(path)
    assert raised.value.line is None
    assert raised.value.message == f"Can not open this input file: {path}"


@pytest.mark.parametrize("text", [
    b"box 0 1 0 1 1\x00junk\n",
    b"cc \xff\xfe not UTF-8\nbox 0 1 0 1 1 3 3\n",
    "cc \udcff lone surrogate\nbox 0 1 0 1 1 3 3\n",
    "el c 1 40 0 0 1e308 0\n",
    "box nan inf 0 1 1\n",
    "pt a 0 0\nelp c 1 a -1 anticlock\n",
    "x" * 5000 + "\n",
    b"\r\n\r\n;;;\r\n",
    "",
], ids=range(9))
def test_any_text_gives_a_result_or_an_error(text):
    try:
        result = quorl.solve(text)
    except quorl.Error as error:
        assert error.message
    else:
        assert numpy.isfinite(result.inductance).all()


def test_wrong_argument_types_and_values_are_refused():
    text = (EXAMPLES / "microstrip.quorlin").read_text()
    for threads, error in [(0, ValueError), (5000, ValueError), (1.5, TypeError),
                           (True, TypeError)]:
        with pytest.raises(error, match="threads"):
            quorl.solve(text, threads=threads)
    with pytest.raises(TypeError):
        quorl.solve(42)


def test_tol_is_passed_to_the_reader():
    path = EXAMPLES / "wire-over-mirror.quorlin"
    for bad in (-1, 0, 0.5, math.nan):
        with pytest.raises(ValueError, match="tol"):
            quorl.solve(path.read_text(), tol=bad)
    with pytest.raises(ValueError, match="below 1e-08"):  # the estimate's floor
        quorl.solve(path.read_text(), tol=1e-20)
    plain = quorl.solve_file(path)
    assert "refinement" not in plain.to_dict()  # the file's mesh, with its own estimate
    for result in (quorl.solve(path.read_text(), tol=1e-4), quorl.solve_file(path, tol=1e-4)):
        record = result.to_dict()
        assert result.estimated_error.tolist() == record["estimated_error_pH_per_um"]
        assert record["refinement"]["tolerance_reached"]
        assert 0 < result.estimated_error[0, 0] <= 1e-4 * result.inductance[0, 0]
        assert abs(result.inductance[0, 0] - plain.inductance[0, 0]) < 1e-3 * plain.inductance[0, 0]


def test_tol_wins_over_the_files_and_a_missing_file_is_the_readers_error(tmp_path):
    path = tmp_path / "wire.quorlin"
    path.write_bytes((EXAMPLES / "wire-over-mirror.quorlin").read_bytes() + b"tol 0.1")
    for tol, expected in ((None, 0.1), (1e-4, 1e-4)):
        record = quorl.solve_file(path, tol=tol).to_dict()
        assert record["refinement"]["tolerance"] == expected

    missing = str(tmp_path / "missing.quorlin").encode()
    run = _core.run(missing, True, missing, None, None)
    assert run["read_status"] == "cannot_open"


TOLERANCE_NOT_REACHED = """
import resource, sys
sys.path[:0] = {path!r}
import quorl
# The fifth mesh's matrix (N about 5000, 0.2 GB) fits, the sixth's (0.8 GB) does not.
used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
limit = used + 600 * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
result = quorl.solve_file({example!r}, tol=1e-8, threads=1)
record = result.to_dict()
print(record["refinement"]["tolerance_reached"], record["exit_status"])
"""


def test_a_tolerance_not_reached_has_the_command_lines_exit_status():
    # At the estimate's floor (1e-8 of the value) the corners of a microstrip keep the loop
    # refining until the memory ends it: results with exit status 3, as the command line
    # exits.
    script = TOLERANCE_NOT_REACHED.format(path=sys.path,
                                          example=str(EXAMPLES / "microstrip.quorlin"))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["False", "3"]


def test_log_receives_the_report(tmp_path):
    result = quorl.solve_file(EXAMPLES / "microstrip.quorlin", log=tmp_path / "run.log")
    assert (tmp_path / "run.log").read_text() == result.report
    with pytest.raises(quorl.InputError) as raised:
        quorl.solve("el s 1\n", log=tmp_path / "failed.log")
    assert (tmp_path / "failed.log").read_text() == raised.value.report


def test_threads_at_once_give_the_sequential_results():
    files = [EXAMPLES / name for name in
             ("coupled-microstrips.quorlin", "aggressor.quorlin", "stripline.quorlin",
              "coax.quorlin")]
    sequential = [without_timings(quorl.solve_file(f).to_dict()) for f in files]
    concurrent = [None] * len(files)
    start = threading.Barrier(len(files))

    def solve(index):
        start.wait()
        concurrent[index] = without_timings(quorl.solve_file(files[index]).to_dict())

    threads = [threading.Thread(target=solve, args=(i,)) for i in range(len(files))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert concurrent == sequential


def test_thread_count_does_not_change_the_inductances():
    text = (EXAMPLES / "coupled-microstrips.quorlin").read_text()
    one = quorl.solve(text, threads=1).inductance
    two = quorl.solve(text, threads=2).inductance
    numpy.testing.assert_allclose(one, two, rtol=1e-10, atol=0)


def test_importing_quorl_first_brings_the_openmp_openblas():
    # The command line factorises with the OpenMP build; so does a process that imports
    # quorl before numpy, and numpy then shares it.
    script = "import quorl, numpy; print(quorl.blas_threading())"
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         env=dict(os.environ), timeout=60)
    assert run.stdout.strip() == "openmp", run.stderr


# A microstrip of about 4000 unknowns: its factorisation takes about a second on one core.
LARGE_SYSTEM = ("cc large\nbox -20 20 -0.3 0 0 1500 6\nbox -2 2 0.2 0.4 1 480 8\n"
                "lambda 0.09 0.09\n")


def test_ctrl_c_in_the_factorisation_raises_keyboard_interrupt_long_before_its_end():
    small = quorl.solve_file(EXAMPLES / "microstrip.quorlin").inductance
    timings = quorl.solve(LARGE_SYSTEM, threads=1).timings
    # SIGINT a sixth of the way into the factorisation of the same system: the run ends
    # at the next column panel, long before the factorisation would have.
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(timings["mesh"] + timings["fill"] + timings["factorise"] / 6,
                            interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quorl.solve(LARGE_SYSTEM, threads=1)
        latency = time.monotonic() - sent[0]
    finally:
        timer.cancel()
    assert latency < 0.6 * timings["factorise"] + 0.1, (latency, timings)
    # Nothing of the interrupted run stays behind.
    numpy.testing.assert_array_equal(quorl.solve_file(EXAMPLES / "microstrip.quorlin").inductance,
                                     small)


def test_bad_paths_raise_before_anything_is_computed(tmp_path, monkeypatch):
    text = (EXAMPLES / "microstrip.quorlin").read_text()
    computed = []
    monkeypatch.setattr(quorl._core, "run", lambda *arguments: computed.append(arguments))
    for call, error in [(lambda: quorl.solve_file("in\0put.quorlin"), ValueError),
                        (lambda: quorl.solve(text, log="run\0.log"), ValueError),
                        (lambda: quorl.solve(text, log=tmp_path / "missing" / "run.log"),
                         FileNotFoundError),
                        (lambda: quorl.solve(text, log=tmp_path), IsADirectoryError)]:
        with pytest.raises(error):
            call()
    assert computed == []
