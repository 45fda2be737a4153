"""quorl.layout: GDS layouts written here with gdspy, cut along lines into cross-sections:
a CPW in a slotted ground against the stack's hand-placed CPW, the same layout turned,
a two-layer bus against the stack's z ranges, the layer mapping and every refusal, and
the command against the function."""

import math
import os
import re
import subprocess
import sys

import pytest

gdspy = pytest.importorskip("gdspy")
pytest.importorskip("shapely")

import quorl  # noqa: E402
from quorl import layout  # noqa: E402
from quorl.stack import Stack  # noqa: E402

from conftest import EXAMPLES  # noqa: E402

sys.path.insert(0, str(EXAMPLES / "layout"))
import make_layout  # noqa: E402  (the example's cells: CPW and BUS)

QUBIT = EXAMPLES / "stacks" / "qubit-chip.toml"
SFQ = EXAMPLES / "stacks" / "niobium-sfq.toml"
# gdspy 1.4 writes its files with numpy's deprecated tostring().
pytestmark = pytest.mark.filterwarnings("ignore:tostring:DeprecationWarning")
NUMBER = re.compile(r"^-?\d+(\.\d*)?(e[-+]\d+)?$")


def write(path, *cells, turn=0.0):
    """A GDS file of the example's cells (every polygon turned by `turn` degrees about
    the origin)."""
    library = gdspy.GdsLibrary(unit=1e-6, precision=1e-9)
    for make in cells:
        cell = make(library)
        for polygon in cell.polygons:
            polygon.rotate(math.radians(turn))
    library.write_gds(str(path))
    return path


def turned(point, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return (point[0] * c - point[1] * s, point[0] * s + point[1] * c)


def boxes_of(text):
    """{conductor: sorted [(x1, x2, y1, y2)]} of the el s lines' outlines (each box's
    extent)."""
    points = {}
    for line in text.splitlines():
        if line.startswith("el s "):
            _, _, conductor, _, *coords = line.split()
            points.setdefault(int(conductor), []).append(tuple(map(float, coords)))
    return points


def extents(text, conductor):
    xs = [v for seg in boxes_of(text)[conductor] for v in (seg[0], seg[2])]
    ys = [v for seg in boxes_of(text)[conductor] for v in (seg[1], seg[3])]
    return min(xs), max(xs), min(ys), max(ys)


def body(text):
    """The lines a turned cut must keep: all but the comment and the notes."""
    return [line.split() for line in text.splitlines()
            if not line.startswith(("cc ", "rem "))]


@pytest.fixture(scope="module")
def chip():
    return Stack.from_toml(QUBIT)


@pytest.fixture(scope="module")
def sfq():
    return Stack.from_toml(SFQ)


@pytest.fixture
def both(tmp_path):
    return write(tmp_path / "layout.gds", make_layout.cpw, make_layout.bus)


def test_cpw_in_a_slotted_ground_is_one_ground_and_one_signal_as_the_hand_placed_cpw(
        tmp_path, chip):
    gds = write(tmp_path / "cpw.gds", make_layout.cpw)
    text = layout.cut(gds, chip, start=(-60, 0), end=(60, 0))
    assert text.startswith("cc generic qubit chip: cpw.gds, cell CPW, cut from (-60, 0) "
                           "to (60, 0)\n")
    # The ground is one polygon around the slot: two pieces, one conductor.
    assert "rem conductor 0: film (GDS 1/0), 2 pieces, from the polygon within x -50..50, "\
        "y -100..100" in text
    assert "rem conductor 1: film (GDS 1/0), 1 piece" in text
    assert sorted(boxes_of(text)) == [0, 1] and "lambda 0.08 0.08\n" in text
    # x is the distance from the start: the centre strip lies from 55 to 65.
    assert extents(text, 1) == (55, 65, 525, 525.1)
    assert extents(text, 0)[:2] == (10, 110)

    cut = quorl.solve(text, threads=2)
    hand = quorl.solve(chip.coplanar_waveguide("film", centre=10, gap=6, ground_width=39),
                       threads=2)
    assert cut.inductance.shape == (1, 1)
    assert cut.inductance[0, 0] == pytest.approx(hand.inductance[0, 0], rel=1e-6)
    assert cut.z0 == pytest.approx(hand.z0, rel=1e-6)


@pytest.mark.parametrize("degrees", [45, 137])
def test_a_turned_layout_cut_along_the_turned_line_gives_the_same_text(
        tmp_path, chip, degrees):
    plain = layout.cut(write(tmp_path / "a.gds", make_layout.cpw), chip, (-60, 0), (60, 0))
    gds = write(tmp_path / "b.gds", make_layout.cpw, turn=degrees)
    turned_text = layout.cut(gds, chip, turned((-60, 0), degrees), turned((60, 0), degrees))
    grid = 1e-3  # the file's database unit, 1 nm
    for a, b in zip(body(plain), body(turned_text), strict=True):
        assert len(a) == len(b)
        for u, v in zip(a, b):
            if NUMBER.match(u) and NUMBER.match(v):
                assert float(u) == pytest.approx(float(v), abs=2 * grid), (a, b)
            else:
                assert u == v, (a, b)


def test_a_two_layer_bus_takes_the_stack_z_ranges_and_numbers_along_the_cut(tmp_path, sfq):
    gds = write(tmp_path / "bus.gds", make_layout.bus)
    text = layout.cut(gds, sfq, start=(-25, 10), end=(25, 10))
    m0, m2 = sfq.layer("M0"), sfq.layer("M2")
    assert extents(text, 0) == (5, 45, m0.bottom, m0.top)
    # Strips from -3.5, -1.5 and 0.5, 1 um wide: 21.5, 23.5 and 25.5 from the start.
    for conductor, x in [(1, 21.5), (2, 23.5), (3, 25.5)]:
        assert extents(text, conductor) == pytest.approx((x, x + 1, m2.bottom, m2.top))
    assert "lambda 0.09 0.09 0.09 0.09" in text
    # The stack's dielectrics as the other builders write them.
    assert [line for line in text.splitlines() if line.startswith("layer ")] == [
        "layer 0 200 11.45", "layer 200 201.65 3.9"]

    # Cut the other way round, the strips are numbered the other way round.
    back = layout.cut(gds, sfq, start=(25, 10), end=(-25, 10))
    assert extents(back, 1)[:2] == pytest.approx((23.5, 24.5))
    result = quorl.solve(text, threads=2)
    assert result.inductance.shape == (3, 3)
    # The outer strips are alike, the middle one couples more to both.
    assert result.inductance[0, 0] == pytest.approx(result.inductance[2, 2], rel=1e-3)
    assert result.inductance[0, 1] > result.inductance[0, 2] > 0


def test_the_ground_and_the_mapping_can_be_named(tmp_path, sfq):
    gds = write(tmp_path / "bus.gds", make_layout.bus)
    default = layout.cut(gds, sfq, (-25, 10), (25, 10))
    # A point on the plane alone names the plane; M2 mapped elsewhere, then back.
    assert layout.cut(gds, sfq, (-25, 10), (25, 10), ground=(0, 40)) == default
    mapped = layout.cut(gds, sfq, (-25, 10), (25, 10), layers={"M1": (12, 0), "M2": None})
    assert extents(mapped, 1)[2:] == pytest.approx((sfq.layer("M1").bottom,
                                                    sfq.layer("M1").top))
    # A strip named as the ground: the plane is then a signal, first along the cut.
    strip = layout.cut(gds, sfq, (-25, 10), (25, 10), ground=[(-3, 0, "M2")],
                       comment="strip as ground")
    assert strip.startswith("cc strip as ground\n")
    assert extents(strip, 0)[:2] == (21.5, 22.5) and extents(strip, 1)[:2] == (5, 45)


def two_lambdas():
    return Stack.from_dict({"layer": [
        {"name": "A", "thickness": 0.2, "lambda": 0.09, "gds": [10, 0]},
        {"name": "I", "thickness": 0.2, "eps": 4},
        {"name": "B", "thickness": 0.2, "lambda": 0.05, "gds": [12, 0]}]})


REFUSED = [
    # (cells, stack, keyword arguments, message)
    ("cpw", "qubit", dict(start=(-60, 300), end=(60, 300)), "no polygon of the mapped layers"),
    ("cpw", "qubit", dict(start=(-5, -95), end=(-5, 95)), "the cut runs along an edge of a "
     "polygon on film (GDS 1/0) from (-5, -80) to (-5, 80)"),
    ("cpw", "qubit", dict(start=(1, 1), end=(1, 1)), "start and end are equal"),
    ("both", "qubit", {}, "several top cells (BUS, CPW): name one with cell (--cell)"),
    ("both", "qubit", dict(cell="MAIN"), "has no cell 'MAIN' (it has BUS, CPW)"),
    ("cpw", "qubit", dict(layers={"M9": (1, 0)}), "maps 'M9', which is not a layer of the "
     "stack (it has substrate, film)"),
    ("cpw", "qubit", dict(layers={"substrate": (1, 0)}), "maps 'substrate', a dielectric"),
    ("cpw", "qubit", dict(layers={"film": None}), "no layer is mapped"),
    ("cpw", "qubit", dict(layers={"film": (1, 0, 0)}), "layers['film'] must be [layer, "
     "datatype]"),
    ("bus", "sfq", dict(layers={"M1": (11, 0)}), "cell BUS has no polygon on GDS layer 11/0 "
     "(mapped to M1); its layers: 10/0, 12/0"),
    ("bus", "sfq", dict(layers={"M1": (10, 0)}), "GDS layer 10/0 is mapped to both M0 and "
     "M1"),
    ("cpw", "sfq", {}, "cell CPW has no polygon on the mapped layers (M0 = 10/0, M1 = 11/0, "
     "M2 = 12/0, M3 = 13/0); its layers: 1/0"),
    ("bus", "sfq", dict(layers={"M2": None}), "crosses the ground only"),
    ("bus", "sfq", dict(ground=(30, 0)), "ground (30, 0) lies on no polygon"),
    ("bus", "sfq", dict(ground=(1, 0)), "ground (1, 0) lies on polygons of several layers "
     "(M0, M2): name the layer as (x, y, layer)"),
    ("bus", "sfq", dict(ground=(1, 0, "M1")), "ground (1, 0, 'M1') lies on no polygon"),
    ("bus", "sfq", dict(ground="M0"), "ground must be a point"),
    ("cpw", "qubit", dict(ground=(0, 0), start=(-60, 95), end=(60, 95)), "the polygon on "
     "film at ground (0, 0) does not cross the cut"),
    ("bus", "lambdas", dict(ground=[(0, 40), (-3, 0, "B")]), "conductor 0 needs one lambda: A "
     "has 0.09 um, B 0.05 um"),
]


@pytest.mark.parametrize("cells, stack, arguments, message", REFUSED)
def test_layouts_that_give_no_cross_section_are_refused(tmp_path, both, chip, sfq, cells,
                                                         stack, arguments, message):
    gds = {"both": lambda: both,
           "cpw": lambda: write(tmp_path / "cpw.gds", make_layout.cpw),
           "bus": lambda: write(tmp_path / "bus.gds", make_layout.bus)}[cells]()
    stack = {"qubit": chip, "sfq": sfq, "lambdas": two_lambdas()}[stack]
    arguments = {"start": (-60, 0), "end": (60, 0), **arguments}
    with pytest.raises(ValueError) as refused:
        layout.cut(gds, stack, **arguments)
    assert message in str(refused.value)


def test_files_that_are_not_layouts(tmp_path, chip):
    with pytest.raises(FileNotFoundError):
        layout.cut(tmp_path / "none.gds", chip, (0, 0), (1, 0))
    junk = tmp_path / "junk.gds"
    junk.write_bytes(b"not a layout at all\n")
    with pytest.raises(ValueError, match="junk.gds: not a GDS file"):
        layout.cut(junk, chip, (0, 0), (1, 0))


def run_command(*arguments, cwd):
    # The package this test imported, wherever the command runs.
    package = os.path.dirname(os.path.dirname(os.path.abspath(quorl.__file__)))
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join(
        [package] + [p for p in [os.environ.get("PYTHONPATH")] if p])
    return subprocess.run([sys.executable, "-m", "quorl.layout", *map(str, arguments)],
                          capture_output=True, text=True, cwd=cwd, env=environment,
                          timeout=120)


def test_the_command_prints_or_writes_what_the_function_returns(tmp_path, both, sfq):
    expected = layout.cut(both, SFQ, (-25, 10), (25, 10), cell="BUS",
                          layers={"M0": (10, 0)}, ground=[(-3, 0, "M2")])
    arguments = [both, "--stack", SFQ, "--cell", "BUS", "--start", -25, 10, "--end", 25, 10,
                 "--layer", "M0=10/0", "--ground", -3, 0, "M2"]
    printed = run_command(*arguments, cwd=tmp_path)
    assert printed.returncode == 0 and printed.stderr == ""
    assert printed.stdout == expected

    out = tmp_path / "bus.quorlin"
    written = run_command(*arguments, "-o", out, cwd=tmp_path)
    assert written.returncode == 0 and written.stdout == ""
    assert out.read_text() == expected

    refused = run_command(both, "--stack", SFQ, "--start", -25, 10, "--end", 25, 10, "-o",
                          tmp_path / "none.quorlin", cwd=tmp_path)
    assert refused.returncode == 1 and refused.stdout == ""
    assert refused.stderr == (f"python3 -m quorl.layout: error: {both} has several top "
                              "cells (BUS, CPW): name one with cell (--cell)\n")
    assert not (tmp_path / "none.quorlin").exists()
