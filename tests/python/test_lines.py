"""The builders against hand-written files of the same cross-sections."""

import pytest

import quorl
from quorl import lines

from conftest import DATA, EXAMPLES

# The hand-written files have their own meshes: each is within 0.25 % of a much finer
# mesh, the builders' defaults within 0.1 %. A wrong height, width, gap or lambda
# moves the inductances by several per cent.
TOLERANCE = 3e-3

CASES = [
    (lines.microstrip(w=4, t=0.2, h=0.2, ground_width=40, ground_t=0.3, lam=0.09),
     EXAMPLES / "microstrip.quorlin"),
    (lines.stripline(w=2, t=0.2, h=0.4, ground_width=30, ground_t=0.3, lam=0.09),
     EXAMPLES / "stripline.quorlin"),
    (lines.coupled_microstrips(w=1, s=1, t=0.2, h=0.2, ground_width=30, ground_t=0.3, lam=0.09),
     EXAMPLES / "coupled-microstrips.quorlin"),
    (lines.stripline(w=1.5, t=0.2, h=0.3, h_top=0.5, ground_width=20, ground_t=0.25, lam=0.1,
                     ground_lam=0.08),
     DATA / "stripline-offset.quorlin"),
]


@pytest.mark.parametrize("text, hand_written", CASES, ids=lambda c: getattr(c, "stem", ""))
def test_builder_matches_the_hand_written_file(text, hand_written):
    built = quorl.solve(text)
    expected = quorl.solve_file(hand_written)
    assert built.inductance.shape == expected.inductance.shape
    assert abs(built.inductance / expected.inductance - 1).max() < TOLERANCE
    lambdas = [c["lambda_um"] for c in built.to_dict()["conductors"]]
    assert lambdas == [c["lambda_um"] for c in expected.to_dict()["conductors"]]
    assert "invisible" in text.splitlines()


def test_default_mesh_spacing_is_a_quarter_lambda_on_strips_and_two_on_grounds():
    text = lines.coupled_microstrips(w=0.25, s=0.5, t=0.1, h=0.15, ground_width=40,
                                     ground_t=0.2, lam=0.05)
    report = quorl.solve(text).report
    ratios = {}
    for line in report.splitlines():
        if line.startswith("E[") and "h_max/lmbd=" in line:
            ratios[int(line[2:line.index("]")])] = float(line.split("h_max/lmbd=")[1])
    # Elements 0-3 are the ground plane, 4-11 the strips.
    assert len(ratios) == 12
    assert max(ratios[e] for e in range(4, 12)) <= 0.25 + 1e-9
    assert max(ratios[e] for e in range(4)) <= 2.0 + 1e-9


@pytest.mark.parametrize("builder, arguments", [
    (lines.microstrip, dict(w=0, t=0.2, h=0.2, ground_width=40, ground_t=0.3, lam=0.09)),
    (lines.microstrip, dict(w=4, t=-0.2, h=0.2, ground_width=40, ground_t=0.3, lam=0.09)),
    (lines.microstrip, dict(w=4, t=0.2, h=0.2, ground_width=40, ground_t=0.3,
                            lam=float("nan"))),
    (lines.microstrip, dict(w=50, t=0.2, h=0.2, ground_width=40, ground_t=0.3, lam=0.09)),
    (lines.microstrip, dict(w=4, t=0.2, h=0.2, ground_width=40, ground_t=0.3, lam=0.09,
                            step=0)),
    (lines.stripline, dict(w=2, t=0.2, h=0.4, ground_width=30, ground_t=0.3, lam=0.09,
                           h_top=0)),
    (lines.coupled_microstrips, dict(w=10, s=11, t=0.2, h=0.2, ground_width=30, ground_t=0.3,
                                     lam=0.09)),
    (lines.coupled_microstrips, dict(w=1, s="1", t=0.2, h=0.2, ground_width=30, ground_t=0.3,
                                     lam=0.09)),
])
def test_impossible_dimensions_are_refused(builder, arguments):
    with pytest.raises(ValueError):
        builder(**arguments)


def test_builders_take_any_real_number():
    numpy = pytest.importorskip("numpy")
    plain = lines.coupled_microstrips(w=1, s=1, t=0.2, h=0.2, ground_width=30, ground_t=0.3,
                                      lam=0.09)
    scalars = lines.coupled_microstrips(w=numpy.float64(1), s=numpy.int64(1),
                                        t=numpy.float64(0.2), h=numpy.float64(0.2),
                                        ground_width=numpy.int32(30), ground_t=0.3,
                                        lam=numpy.float64(0.09))
    assert scalars == plain
    with pytest.raises(ValueError):
        lines.microstrip(w=True, t=0.2, h=0.2, ground_width=40, ground_t=0.3, lam=0.09)
