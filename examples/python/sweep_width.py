#!/usr/bin/env python3
"""A microstrip width sweep: the inductance per unit length of a Nb strip (0.2 um thick,
0.2 um above a 40 um wide, 0.3 um thick Nb ground plane, lambda 0.09 um) for widths from
0.25 to 10 um, written as a CSV table and a PNG plot.

    PYTHONPATH=build/python python3 examples/python/sweep_width.py [--points N] [--out-dir DIR]

sweep_dask.py runs the same sweep on a Dask cluster and uses the functions below.
"""

import argparse
import csv
import os

import quorl  # before numpy, so that both use the OpenMP build of OpenBLAS
from quorl import lines

import numpy

COLUMNS = ["width_um", "L_pH_per_um", "Z0_ohm", "delay_ps_per_mm", "system_size"]

#: Relative permittivity of the dielectric around the line (SiO2).
EPS = 3.9


def widths(points, smallest=0.25, largest=10.0):
    """`points` widths spaced evenly on a logarithmic scale (one point: the smallest)."""
    if points < 1:
        raise ValueError("the sweep needs at least one point")
    return [float(w) for w in numpy.geomspace(smallest, largest, points)]


def cross_section(width):
    """The .quorlin text of the swept microstrip of this width, in SiO2."""
    text = lines.microstrip(w=width, t=0.2, h=0.2, ground_width=40, ground_t=0.3, lam=0.09)
    return text + f"eps {EPS}\n"


def solve_width(width, threads=None):
    """One row of the table: the width, the strip's inductance, impedance and delay, and
    the system size."""
    result = quorl.solve(cross_section(width), threads=threads, name=f"w={width:g}")
    return {"width_um": width, "L_pH_per_um": float(result.inductance[0, 0]),
            "Z0_ohm": float(result.z0), "delay_ps_per_mm": float(result.delay),
            "system_size": result.system_size}


def write_csv(rows, path):
    with open(path, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=COLUMNS)
        writer.writeheader()
        for row in rows:
            writer.writerow({key: repr(value) if isinstance(value, float) else value
                             for key, value in row.items()})


def write_plot(rows, path, title):
    import matplotlib

    matplotlib.use("Agg")  # no display needed
    import matplotlib.pyplot as plt

    figure, (axes, line_axes) = plt.subplots(2, 1, figsize=(6, 7), sharex=True)
    widths_um = [r["width_um"] for r in rows]
    axes.plot(widths_um, [r["L_pH_per_um"] for r in rows], "o-")
    axes.set_xscale("log")
    axes.set_ylabel("L (pH/um)")
    axes.set_title(title)
    axes.grid(True, which="both", alpha=0.3)
    line_axes.plot(widths_um, [r["Z0_ohm"] for r in rows], "s-", color="tab:red")
    line_axes.set_ylabel("Z0 (ohm)", color="tab:red")
    line_axes.set_xlabel("strip width (um)")
    line_axes.grid(True, which="both", alpha=0.3)
    delay_axes = line_axes.twinx()
    delay_axes.plot(widths_um, [r["delay_ps_per_mm"] for r in rows], "^-", color="tab:green")
    delay_axes.set_ylabel("delay (ps/mm)", color="tab:green")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def arguments(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--points", type=int, default=20, help="number of widths (default 20)")
    parser.add_argument("--out-dir", default=".", help="where the CSV and PNG go (default .)")
    return parser


def main():
    parser = arguments("Microstrip width sweep: CSV and PNG of L against width.")
    parser.add_argument("--threads", type=int, default=None,
                        help="threads of each computation (default: all cores)")
    args = parser.parse_args()
    rows = [solve_width(w, args.threads) for w in widths(args.points)]
    os.makedirs(args.out_dir, exist_ok=True)
    csv_path = os.path.join(args.out_dir, "sweep_width.csv")
    png_path = os.path.join(args.out_dir, "sweep_width.png")
    write_csv(rows, csv_path)
    write_plot(rows, png_path, "Nb microstrip, h = 0.2 um, t = 0.2 um")
    print(f"{len(rows)} widths: {csv_path}, {png_path}")


if __name__ == "__main__":
    main()
