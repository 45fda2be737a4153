"""The sweep examples: the serial sweep's CSV and plot, and the same sweep on a Dask
LocalCluster of two worker processes."""

import csv
import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR

SCRIPTS = SOURCE_DIR / "examples" / "python"
POINTS = 3


def run_script(name, out_dir, *arguments):
    run = subprocess.run([sys.executable, str(SCRIPTS / name), "--points", str(POINTS),
                          "--out-dir", str(out_dir), *arguments],
                         capture_output=True, text=True, env=dict(os.environ), timeout=300)
    assert run.returncode == 0, run.stderr


def read_rows(path):
    with open(path, newline="") as table:
        return list(csv.DictReader(table))


def assert_png(path):
    data = path.read_bytes()
    assert data.startswith(b"\x89PNG\r\n\x1a\n") and len(data) > 1000


@pytest.fixture(scope="module")
def serial_sweep(tmp_path_factory):
    out_dir = tmp_path_factory.mktemp("serial")
    run_script("sweep_width.py", out_dir)
    return out_dir


def test_width_sweep_writes_its_table_and_plot(serial_sweep):
    rows = read_rows(serial_sweep / "sweep_width.csv")
    widths = [float(r["width_um"]) for r in rows]
    inductances = [float(r["L_pH_per_um"]) for r in rows]
    assert len(rows) == POINTS and widths[0] == 0.25 and widths[-1] == 10.0
    # A wider strip over the same ground has less inductance.
    assert all(a > b > 0 for a, b in zip(inductances, inductances[1:]))
    assert_png(serial_sweep / "sweep_width.png")


def test_dask_sweep_on_two_worker_processes_equals_the_serial_sweep(serial_sweep, tmp_path):
    run_script("sweep_dask.py", tmp_path, "--workers", "2")
    serial = read_rows(serial_sweep / "sweep_width.csv")
    distributed = read_rows(tmp_path / "sweep_dask.csv")
    assert [r["width_um"] for r in distributed] == [r["width_um"] for r in serial]
    assert [r["system_size"] for r in distributed] == [r["system_size"] for r in serial]
    for d, s in zip(distributed, serial):
        # The workers factorise on one thread, the serial sweep on all cores.
        assert float(d["L_pH_per_um"]) == pytest.approx(float(s["L_pH_per_um"]), rel=1e-10)
    assert_png(tmp_path / "sweep_dask.png")
