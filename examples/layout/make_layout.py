#!/usr/bin/env python3
"""Writes layout.gds, a small GDS layout for the cuts of quorl.layout (gdspy, Debian's
python3-gdspy), in micrometres:

  cell CPW  a coplanar waveguide on GDS layer 1/0 (the qubit chip's film): a 10 um centre
            strip in a 22 um slot of a 100 um ground plane, 200 um long;
  cell BUS  a two-layer microstrip bus of the niobium SFQ stack: three 1 um strips, 1 um
            apart, on 12/0 (M2) over a 40 um ground plane on 10/0 (M0), 100 um long.

    python3 examples/layout/make_layout.py [OUT.gds]      (default: layout.gds here)
    python3 -m quorl.layout layout.gds --stack examples/stacks/qubit-chip.toml \\
        --cell CPW --start -60 0 --end 60 0
"""
import sys

import gdspy


def cpw(library):
    cell = gdspy.Cell("CPW", exclude_from_current=True)
    library.add(cell)
    plane = gdspy.Rectangle((-50, -100), (50, 100), layer=1)
    slot = gdspy.Rectangle((-11, -90), (11, 90))
    # The ground is one polygon around the slot: the cut meets it on both sides.
    cell.add(gdspy.boolean(plane, slot, "not", layer=1))
    cell.add(gdspy.Rectangle((-5, -80), (5, 80), layer=1))
    return cell


def bus(library):
    cell = gdspy.Cell("BUS", exclude_from_current=True)
    library.add(cell)
    cell.add(gdspy.Rectangle((-20, -50), (20, 50), layer=10))
    for x in (-3.5, -1.5, 0.5):
        cell.add(gdspy.Rectangle((x, -50), (x + 1, 50), layer=12))
    return cell


def main(argv):
    out = argv[1] if len(argv) > 1 else "layout.gds"
    library = gdspy.GdsLibrary(unit=1e-6, precision=1e-9)
    cpw(library)
    bus(library)
    library.write_gds(out)
    print(f"wrote {out}: cells CPW and BUS")


if __name__ == "__main__":
    main(sys.argv)
