"""quorl.stack: the stack file reader and its errors, and the builders' cross-sections
computed: their inductances against quorl.lines' hand-placed geometry, a CPW on thick
silicon against the conformal-mapping values."""

import math

import pytest

import quorl
from quorl import lines
from quorl.stack import Stack

from conftest import EXAMPLES

EPS0 = 8.8541878128e-3  # fF/um
SILICON = 11.45


@pytest.fixture(scope="module")
def sfq():
    return Stack.from_toml(EXAMPLES / "stacks" / "niobium-sfq.toml")


@pytest.fixture(scope="module")
def chip():
    return Stack.from_toml(EXAMPLES / "stacks" / "qubit-chip.toml")


def solve(text):
    return quorl.solve(text, threads=2)


def eps_eff(result):
    return [mode["effective_permittivity"] for mode in result.to_dict()["modes"]]


def elliptic_k(k):
    """The complete elliptic integral of the first kind, by the arithmetic-geometric
    mean."""
    a, b = 1.0, math.sqrt(1.0 - k * k)
    while abs(a - b) > 1e-15 * a:
        a, b = (a + b) / 2, math.sqrt(a * b)
    return math.pi / (2 * a)


def test_shipped_stacks_read_with_positions_and_fills(sfq, chip):
    names = [layer.name for layer in sfq.layers]
    assert names[:3] == ["substrate", "oxide", "M0"] and names[-1] == "M3"
    for lower, upper in zip(sfq.layers, sfq.layers[1:]):
        assert upper.bottom == pytest.approx(lower.top)
    m1 = sfq.layer("M1")
    assert m1.is_metal and m1.lam == 0.09 and m1.thickness == 0.2
    # Buried metal takes the oxide above it; the top metal has vacuum around it.
    assert m1.fill_eps == sfq.layer("I1").eps == 3.9
    assert sfq.layer("M3").fill_eps == 1.0
    assert chip.name == "generic qubit chip"
    assert chip.layer("film").bottom == chip.layer("substrate").thickness == 525
    assert chip.layer("film").gds == (1, 0) and sfq.layer("M2").gds == (12, 0)
    assert chip.layer("substrate").gds is None


def test_a_metal_fill_is_the_nearest_dielectric_above_unless_given():
    stack = Stack.from_dict({"layer": [
        {"name": "A", "thickness": 1, "lambda": 0.1},
        {"name": "B", "thickness": 1, "lambda": 0.1, "fill_eps": 2.5},
        {"name": "C", "thickness": 1, "lambda": 0.1},
        {"name": "D", "thickness": 2, "eps": 7},
        {"name": "E", "thickness": 1, "lambda": 0.1}]})
    assert [layer.fill_eps for layer in stack.layers if layer.is_metal] == [7, 2.5, 7, 1]
    assert stack.layer("E").bottom == 5


BAD_FILES = [
    ("[[layer]\nname = 'M0'", "not a TOML file"),
    ("name = 'empty'", "no layers"),
    ("layers = []", "unknown key 'layers'"),
    ("[[layer]]\nthickness = 1\neps = 4", "layer 1: 'name'"),
    ("[[layer]]\nname = 'I0'\neps = 4", "layer 'I0': 'thickness' is missing"),
    ("[[layer]]\nname = 'I0'\nthickness = -0.2\neps = 4", "layer 'I0': 'thickness' must be"),
    ("[[layer]]\nname = 'I0'\nthickness = true\neps = 4", "layer 'I0': 'thickness' must be"),
    ("[[layer]]\nname = 'I0'\nthickness = 0.2\neps = 'four'", "layer 'I0': 'eps' must be"),
    ("[[layer]]\nname = 'I0'\nthickness = 0.2\neps = nan", "layer 'I0': 'eps' must be"),
    ("[[layer]]\nname = 'M0'\nthickness = 0.2", "layer 'M0': give either"),
    ("[[layer]]\nname = 'M0'\nthickness = 0.2\neps = 4\nlambda = 0.09",
     "layer 'M0': give either"),
    ("[[layer]]\nname = 'M0'\nthickness = 0.2\nlamda = 0.09", "layer 'M0': unknown key 'lamda'"),
    ("[[layer]]\nname = 'M0'\nthickness = 0.2\nlambda = 0", "layer 'M0': 'lambda' must be"),
    ("[[layer]]\nname = 'I0'\nthickness = 0.2\neps = 4\nfill_eps = 4",
     "layer 'I0': 'fill_eps' belongs"),
    ("[[layer]]\nname = 'M0'\nthickness = 0.2\nlambda = 0.09\n"
     "[[layer]]\nname = 'M0'\nthickness = 0.2\neps = 4", "layer 'M0': the name is used"),
    ("[[layer]]\nname = 'I0'\nthickness = 0.2\neps = 4\ngds = [1, 0]",
     "layer 'I0': 'gds' belongs"),
    ("[[layer]]\nname = 'M0'\nthickness = 0.2\nlambda = 0.09\ngds = [1, -1]",
     "layer 'M0': 'gds' must be [layer, datatype]"),
    ("[[layer]]\nname = 'M0'\nthickness = 0.2\nlambda = 0.09\ngds = 1",
     "layer 'M0': 'gds' must be [layer, datatype]"),
    ("[[layer]]\nname = 'M0'\nthickness = 0.2\nlambda = 0.09\ngds = [1, 0]\n"
     "[[layer]]\nname = 'M1'\nthickness = 0.2\nlambda = 0.09\ngds = [1, 0]",
     "layer 'M1': 'gds' [1, 0] is taken by layer 'M0'"),
]


@pytest.mark.parametrize("content, message", BAD_FILES)
def test_bad_files_are_refused_naming_the_file_layer_and_key(tmp_path, content, message):
    path = tmp_path / "bad.toml"
    path.write_text(content)
    with pytest.raises(ValueError) as refused:
        Stack.from_toml(path)
    assert str(refused.value).startswith(f"{path}: ") and message in str(refused.value)


def test_a_missing_file_is_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        Stack.from_toml(tmp_path / "none.toml")


@pytest.mark.parametrize("build, error, message", [
    (lambda s: s.microstrip("M1", "nowhere", 2), KeyError, "no layer 'nowhere'"),
    (lambda s: s.microstrip("I1", "M0", 2), ValueError, "'I1' is a dielectric"),
    (lambda s: s.microstrip("M0", "M1", 2), ValueError, "'M1' must lie below layer 'M0'"),
    (lambda s: s.microstrip("M1", "M0", 0), ValueError, "width must be"),
    (lambda s: s.microstrip("M1", "M0", 2, ground_width=2), ValueError, "narrower"),
    (lambda s: s.stripline("M1", "M2", "M3", 2), ValueError, "'M2' must lie below"),
    (lambda s: s.coplanar_waveguide("M3", 2, -1, 10), ValueError, "gap must be"),
    (lambda s: s.coplanar_waveguide("M1", 2, 1, 10, ground_below="M2"), ValueError,
     "'M2' must lie below"),
    (lambda s: s.coupled_lines("M2", "M0", 1, 0), ValueError, "spacing must be"),
    (lambda s: s.cross_section([(0, 1, "M1", 0), (1, 2, "M1", 1)]), ValueError,
     "boxes on M1 touch or overlap at x = 1"),
    (lambda s: s.cross_section([(0, 1, "M1", 0), (2, 3, "M1", 2)]), ValueError,
     "without a gap"),
    (lambda s: s.cross_section([(0, 1, "M1", 0)]), ValueError, "at least one beside"),
    (lambda s: s.cross_section([(1, 0, "M1", 0), (2, 3, "M1", 1)]), ValueError, "xa < xb"),
    (lambda s: s.cross_section([(0, 1, "I1", 0), (2, 3, "M1", 1)]), ValueError,
     "'I1' is a dielectric"),
])
def test_builders_refuse_what_cannot_be_built(sfq, build, error, message):
    with pytest.raises(error, match=message):
        build(sfq)


def test_microstrip_and_stripline_give_the_inductance_of_the_same_hand_placed_lines(sfq):
    # M1 is 0.15 um above M0 and 0.2 um below M2; every Nb layer 0.2 um, lambda 0.09.
    strip = solve(sfq.microstrip("M1", "M0", 2, ground_width=20))
    hand = solve(lines.microstrip(w=2, t=0.2, h=0.15, ground_width=20, ground_t=0.2,
                                  lam=0.09))
    assert strip.inductance[0, 0] == pytest.approx(hand.inductance[0, 0], rel=2e-3)
    # The field lies mostly in the oxide, a little of it in the vacuum 0.6 um above.
    assert 3.6 < eps_eff(strip)[0] < 3.91

    between = solve(sfq.stripline("M1", "M0", "M2", 2, ground_width=20))
    hand = solve(lines.stripline(w=2, t=0.2, h=0.15, h_top=0.2, ground_width=20,
                                 ground_t=0.2, lam=0.09))
    assert between.inductance[0, 0] == pytest.approx(hand.inductance[0, 0], rel=2e-3)
    # Between the planes all the field is in the oxide.
    assert eps_eff(between)[0] == pytest.approx(3.9, rel=1e-3)
    assert between.z0 < strip.z0


def test_coupled_lines_give_the_matrix_of_the_hand_placed_pair(sfq):
    # M2 is 0.55 um above M0.
    pair = solve(sfq.coupled_lines("M2", "M0", 1, 1, ground_width=20))
    hand = solve(lines.coupled_microstrips(w=1, s=1, t=0.2, h=0.55, ground_width=20,
                                           ground_t=0.2, lam=0.09))
    assert pair.inductance == pytest.approx(hand.inductance, rel=2e-3)
    assert pair.inductance[0, 1] == pytest.approx(pair.inductance[1, 0], rel=1e-9)
    # Two modes, each with part of its field in the vacuum above M3.
    assert len(eps_eff(pair)) == 2 and all(1.0 < e < 3.9 for e in eps_eff(pair))


def test_cpw_on_thick_silicon_has_the_conformal_mapping_capacitance_and_eps_eff(chip):
    centre, gap = 10, 6
    cpw = solve(chip.coplanar_waveguide("film", centre, gap, 50))
    record = cpw.to_dict()
    k = centre / (centre + 2 * gap)
    vacuum = 4 * EPS0 * elliptic_k(k) / elliptic_k(math.sqrt(1 - k * k))
    # The film's 0.1 um thickness adds about 1 %, the finite grounds take a little.
    assert record["capacitance_vacuum_fF_per_um"][0][0] == pytest.approx(vacuum, rel=0.03)
    assert eps_eff(cpw)[0] == pytest.approx((SILICON + 1) / 2, rel=0.03)
    assert cpw.inductance[0, 0] > 0 and 45 < cpw.z0 < 60


def test_grounded_cpw_adds_the_plane_below_to_the_ground(sfq):
    open_cpw = solve(sfq.coplanar_waveguide("M2", 2, 1, 10))
    backed = solve(sfq.coplanar_waveguide("M2", 2, 1, 10, ground_below="M0"))
    assert "over M0" in backed.comment
    # The plane 0.55 um below draws field from the gaps: more C, less L, lower Z0.
    assert backed.capacitance[0, 0] > 1.5 * open_cpw.capacitance[0, 0]
    assert 0 < backed.inductance[0, 0] < open_cpw.inductance[0, 0]
    assert backed.z0 < open_cpw.z0


def test_the_text_names_the_stack_and_keeps_vacuum_out_of_the_layers(chip):
    text = chip.coplanar_waveguide("film", 10, 6, 50, comment="my line")
    assert text.startswith("cc my line\n") and text.endswith("invisible\n")
    layers = [line for line in text.splitlines() if line.startswith("layer ")]
    assert layers == ["layer 0 525 11.45"]
    assert "cc generic qubit chip: coplanar" in chip.coplanar_waveguide("film", 10, 6, 50)
