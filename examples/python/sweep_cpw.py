#!/usr/bin/env python3
"""A coplanar-waveguide gap sweep on the generic qubit chip (examples/stacks/
qubit-chip.toml: a 0.1 um aluminium film on 525 um of silicon): a 10 um centre conductor
between 100 um wide grounds, the gaps from 2 to 20 um. For each gap the impedance Z0,
the effective permittivity and the inductance, written as a CSV table and, when
matplotlib can be imported, a PNG plot (else the table is printed).

    PYTHONPATH=build/python python3 examples/python/sweep_cpw.py [--points N]
        [--centre UM] [--stack FILE] [--out-dir DIR] [--threads N]
"""

import argparse
import csv
import os

import quorl  # before numpy, so that both use the OpenMP build of OpenBLAS
from quorl.stack import Stack

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
STACK = os.path.join(HERE, os.pardir, "stacks", "qubit-chip.toml")
COLUMNS = ["gap_um", "Z0_ohm", "eps_eff", "L_pH_per_um", "C_fF_per_um", "system_size"]


def gaps(points, smallest=2.0, largest=20.0):
    """`points` gaps spaced evenly on a logarithmic scale (one point: the smallest)."""
    if points < 1:
        raise ValueError("the sweep needs at least one point")
    return [float(g) for g in numpy.geomspace(smallest, largest, points)]


def solve_gap(chip, gap, centre, threads=None):
    """One row of the table for a CPW of this gap on the chip's film."""
    text = chip.coplanar_waveguide(layer="film", centre=centre, gap=gap, ground_width=100)
    result = quorl.solve(text, threads=threads, name=f"gap={gap:g}")
    eps_eff = result.to_dict()["modes"][0]["effective_permittivity"]
    return {"gap_um": gap, "Z0_ohm": float(result.z0), "eps_eff": float(eps_eff),
            "L_pH_per_um": float(result.inductance[0, 0]),
            "C_fF_per_um": float(result.capacitance[0, 0]),
            "system_size": result.system_size}


def write_csv(rows, path):
    with open(path, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=COLUMNS)
        writer.writeheader()
        for row in rows:
            writer.writerow({key: repr(value) if isinstance(value, float) else value
                             for key, value in row.items()})


def write_plot(rows, path, title):
    """The PNG of Z0 and eps_eff against the gap; False when matplotlib is missing."""
    try:
        import matplotlib
    except ImportError:
        return False
    matplotlib.use("Agg")  # no display needed
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(6, 4))
    gap_um = [r["gap_um"] for r in rows]
    axes.plot(gap_um, [r["Z0_ohm"] for r in rows], "o-", color="tab:red")
    axes.set_xscale("log")
    axes.set_xlabel("gap (um)")
    axes.set_ylabel("Z0 (ohm)", color="tab:red")
    axes.set_title(title)
    axes.grid(True, which="both", alpha=0.3)
    eps_axes = axes.twinx()
    eps_axes.plot(gap_um, [r["eps_eff"] for r in rows], "s-", color="tab:blue")
    eps_axes.set_ylabel("eps_eff", color="tab:blue")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
    return True


def main():
    parser = argparse.ArgumentParser(description="CPW gap sweep on the qubit chip: Z0 "
                                                 "and eps_eff against the gap.")
    parser.add_argument("--points", type=int, default=8, help="number of gaps (default 8)")
    parser.add_argument("--centre", type=float, default=10.0,
                        help="width of the centre conductor in um (default 10)")
    parser.add_argument("--stack", default=STACK, help="the stack file (default: "
                                                       "examples/stacks/qubit-chip.toml)")
    parser.add_argument("--out-dir", default=".", help="where the CSV and PNG go (default .)")
    parser.add_argument("--threads", type=int, default=None,
                        help="threads of each computation (default: all cores)")
    args = parser.parse_args()
    chip = Stack.from_toml(args.stack)
    rows = [solve_gap(chip, gap, args.centre, args.threads) for gap in gaps(args.points)]
    os.makedirs(args.out_dir, exist_ok=True)
    csv_path = os.path.join(args.out_dir, "sweep_cpw.csv")
    write_csv(rows, csv_path)
    png_path = os.path.join(args.out_dir, "sweep_cpw.png")
    title = f"CPW on {chip.name or args.stack}, centre {args.centre:g} um"
    if write_plot(rows, png_path, title):
        print(f"{len(rows)} gaps: {csv_path}, {png_path}")
    else:
        print(f"{'gap (um)':>9} {'Z0 (ohm)':>9} {'eps_eff':>8} {'L (pH/um)':>10}")
        for r in rows:
            print(f"{r['gap_um']:9.3g} {r['Z0_ohm']:9.4g} {r['eps_eff']:8.4g} "
                  f"{r['L_pH_per_um']:10.4g}")
        print(f"{len(rows)} gaps: {csv_path} (no plot: matplotlib is not installed)")


if __name__ == "__main__":
    main()
