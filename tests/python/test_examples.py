"""The sweep examples: the serial sweep's CSV and plot, the same sweep on a Dask
LocalCluster of two worker processes, and the CPW gap sweep on the qubit chip's stack
with and without matplotlib."""

import csv
import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR

SCRIPTS = SOURCE_DIR / "examples" / "python"
POINTS = 3


def run_script(name, out_dir, *arguments, points=POINTS, env=None):
    run = subprocess.run([sys.executable, str(SCRIPTS / name), "--points", str(points),
                          "--out-dir", str(out_dir), *arguments],
                         capture_output=True, text=True, env=env or dict(os.environ),
                         timeout=300)
    assert run.returncode == 0, run.stderr
    return run.stdout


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


def test_cpw_sweep_gives_z0_rising_with_the_gap_and_eps_eff_near_the_mean(tmp_path):
    run_script("sweep_cpw.py", tmp_path, points=2)
    rows = read_rows(tmp_path / "sweep_cpw.csv")
    assert [float(r["gap_um"]) for r in rows] == [2.0, 20.0]
    z0 = [float(r["Z0_ohm"]) for r in rows]
    assert 0 < z0[0] < z0[1]
    for row in rows:
        # Silicon below, vacuum above: eps_eff near their mean.
        assert float(row["eps_eff"]) == pytest.approx((11.45 + 1) / 2, rel=0.05)
        assert float(row["L_pH_per_um"]) > 0
    assert_png(tmp_path / "sweep_cpw.png")


def test_cpw_sweep_without_matplotlib_prints_its_table(tmp_path):
    # A matplotlib that cannot be imported, first on the path.
    blocker = tmp_path / "blocker"
    blocker.mkdir()
    (blocker / "matplotlib.py").write_text("raise ImportError('no matplotlib here')\n")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(blocker), env.get("PYTHONPATH", "")])
    out = run_script("sweep_cpw.py", tmp_path, "--centre", "4", points=1, env=env)
    assert "no plot: matplotlib is not installed" in out
    table = out.splitlines()
    assert table[0].split() == ["gap", "(um)", "Z0", "(ohm)", "eps_eff", "L", "(pH/um)"]
    assert float(table[1].split()[0]) == 2.0
    assert len(read_rows(tmp_path / "sweep_cpw.csv")) == 1
    assert not (tmp_path / "sweep_cpw.png").exists()
