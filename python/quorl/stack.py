"""Cross-sections built from a process stack: named layers, bottom to top, read from a
TOML file.

    from quorl import stack
    chip = stack.Stack.from_toml("examples/stacks/qubit-chip.toml")
    text = chip.coplanar_waveguide(layer="film", centre=10, gap=6, ground_width=100)
    result = quorl.solve(text)

The file holds one [[layer]] table per layer, the lowest first:

    name = "generic qubit chip"          # optional, the default comment

    [[layer]]
    name = "substrate"
    thickness = 525                      # um
    eps = 11.45                          # a dielectric layer: its relative permittivity

    [[layer]]
    name = "film"
    thickness = 0.1
    lambda = 0.08                        # a metal layer: its penetration depth (um)
    fill_eps = 1.0                       # optional: what surrounds the metal in its layer
    gds = [1, 0]                         # optional: its GDS layer and datatype (quorl.layout)

A metal layer holds only the conductors a builder places on it (each as thick as the
layer); the rest of the layer is dielectric of permittivity fill_eps, by default that of
the nearest dielectric layer above it (a planarised process), or vacuum when there is
none. Below the lowest layer and above the highest there is vacuum. The bottom of the
lowest layer lies at y = 0, the lines are centred on x = 0.

The builders return the text of a .quorlin file (pass it to quorl.solve()): conductor 0
is the ground, the signal conductors are 1, 2. Every dielectric layer becomes a "layer"
line (adjacent layers of one permittivity merged, vacuum left out) and the file sets the
background to vacuum ("eps 1"), so the run gives the capacitance, Z0, the delay and
eps_eff. Conductor faces are meshed finely at the corners and under or over the sides
of the other conductors (a step of the smallest of lambda/4, t/8 and a twentieth of the
narrowest feature: width, gap or distance between the layers), the step doubling away
from them. The dielectric interfaces follow the
text's mesh step "ah": a twentieth of the narrowest feature, but no less than an 800th
of the cross-section's width (every interface is meshed at that step across the whole
width); a smaller ah gives a finer interface mesh at a higher cost. A CPW on thick
silicon (centre 10 um, gaps 6 um) gets eps_eff within about 1.5 % of a much finer mesh.
"""

import math
import numbers

__all__ = ["Layer", "Stack"]

_LAYER_KEYS = {"name", "thickness", "eps", "lambda", "fill_eps", "gds"}
_TOP_KEYS = {"name", "layer"}
# Intervals per segment of a graded face: each segment is twice as long as the one
# before it, so the step doubles from the corner toward the middle.
_SEGMENT_INTERVALS = 6


class Layer:
    """One layer of a Stack: name, thickness (um), bottom and top (y in um), and either
    eps (a dielectric) or lam (a metal, its penetration depth in um; fill_eps is the
    permittivity around the metal within the layer; gds its (layer, datatype) in a GDS
    layout, or None)."""

    def __init__(self, name, thickness, bottom, eps=None, lam=None, fill_eps=None,
                 gds=None):
        self.name = name
        self.thickness = thickness
        self.bottom = bottom
        self.top = bottom + thickness
        self.eps = eps
        self.lam = lam
        self.fill_eps = fill_eps
        self.gds = gds

    @property
    def is_metal(self):
        return self.lam is not None

    def __repr__(self):
        kind = f"lam={self.lam!r}" if self.is_metal else f"eps={self.eps!r}"
        return f"Layer({self.name!r}, thickness={self.thickness!r}, {kind})"


class Stack:
    """A process stack: layers bottom to top (see the module's description)."""

    def __init__(self, layers, name=""):
        self.layers = tuple(layers)
        self.name = name

    @classmethod
    def from_toml(cls, path):
        """Reads a stack file. Raises OSError when it cannot be read, ValueError (naming
        the file, the layer and the key) when its content is not a stack."""
        import tomllib  # Python 3.11 on; from_dict() works without it

        with open(path, "rb") as source:
            try:
                data = tomllib.load(source)
            except tomllib.TOMLDecodeError as error:
                raise ValueError(f"{path}: not a TOML file: {error}") from None
        return cls.from_dict(data, source=str(path))

    @classmethod
    def from_dict(cls, data, source="<stack>"):
        """A stack from the parsed content of a stack file (a dict as tomllib gives)."""

        def fail(message):
            raise ValueError(f"{source}: {message}")

        if not isinstance(data, dict):
            fail("the stack must be a table")
        for key in data:
            if key not in _TOP_KEYS:
                fail(f"unknown key {key!r} (a stack has 'name' and [[layer]] tables)")
        name = data.get("name", "")
        if not isinstance(name, str):
            fail("'name' must be a string")
        entries = data.get("layer")
        if not isinstance(entries, list) or not entries:
            fail("no layers: give one [[layer]] table per layer, the lowest first")

        layers, bottom, names = [], 0.0, set()
        for index, entry in enumerate(entries, 1):
            if not isinstance(entry, dict):
                fail(f"layer {index} must be a table")
            label = f"layer {index}"
            layer_name = entry.get("name")
            if not isinstance(layer_name, str) or not layer_name.strip():
                fail(f"{label}: 'name' must be a non-empty string")
            label = f"layer {layer_name!r}"
            if layer_name in names:
                fail(f"{label}: the name is used by an earlier layer")
            names.add(layer_name)
            for key in entry:
                if key not in _LAYER_KEYS:
                    fail(f"{label}: unknown key {key!r} (a layer has name, thickness, and "
                         f"eps or lambda; a metal may have fill_eps and gds)")
            if "thickness" not in entry:
                fail(f"{label}: 'thickness' is missing")
            thickness = _positive(entry["thickness"], f"{label}: 'thickness'", fail)
            if ("eps" in entry) == ("lambda" in entry):
                fail(f"{label}: give either 'eps' (a dielectric) or 'lambda' (a metal)")
            if "eps" in entry:
                for key in ("fill_eps", "gds"):
                    if key in entry:
                        fail(f"{label}: {key!r} belongs to metal layers")
                eps = _positive(entry["eps"], f"{label}: 'eps'", fail)
                layers.append(Layer(layer_name, thickness, bottom, eps=eps))
            else:
                lam = _positive(entry["lambda"], f"{label}: 'lambda'", fail)
                fill = entry.get("fill_eps")
                if fill is not None:
                    fill = _positive(fill, f"{label}: 'fill_eps'", fail)
                gds = entry.get("gds")
                if gds is not None:
                    gds = gds_pair(gds, f"{label}: 'gds'", fail)
                    for earlier in layers:
                        if earlier.gds == gds:
                            fail(f"{label}: 'gds' {list(gds)} is taken by layer "
                                 f"{earlier.name!r}")
                layers.append(Layer(layer_name, thickness, bottom, lam=lam, fill_eps=fill,
                                    gds=gds))
            bottom += thickness
        # A metal's fill: the nearest dielectric above it, else vacuum.
        above = 1.0
        for layer in reversed(layers):
            if layer.is_metal:
                if layer.fill_eps is None:
                    layer.fill_eps = above
            else:
                above = layer.eps
        return cls(layers, name)

    def layer(self, name):
        """The layer of this name (KeyError when there is none)."""
        for layer in self.layers:
            if layer.name == name:
                return layer
        raise KeyError(f"no layer {name!r} in the stack (it has "
                       f"{', '.join(layer.name for layer in self.layers)})")

    def microstrip(self, signal, ground, width, *, ground_width=None, comment=None):
        """A strip (conductor 1) of the given width on metal layer `signal` over a ground
        plane (conductor 0) on metal layer `ground` below it, ground_width wide (default:
        the width plus, on each side, 20 times the larger of the distance between them
        and a quarter of the width)."""
        strip, plane = self._metal(signal), self._metal(ground)
        _check_below(plane, strip)
        _check_positive(width=width)
        gap = strip.bottom - plane.top
        ground_width = _default_width(ground_width, width + 40 * max(gap, width / 4))
        _check_fits(ground_width, width)
        mesh = _Mesh(min(width, gap), (strip, plane), ground_width)
        default = (f"microstrip: {width:g} um on {strip.name} over {ground_width:g} um of "
                   f"{plane.name}")
        return self._text(comment, default, mesh, [
            mesh.box(-ground_width / 2, ground_width / 2, plane, 0),
            mesh.box(-width / 2, width / 2, strip, 1)], [plane.lam, strip.lam])

    def stripline(self, signal, ground_below, ground_above, width, *, ground_width=None,
                  comment=None):
        """A strip (conductor 1) on metal layer `signal` between ground planes (both
        conductor 0) on the metal layers `ground_below` and `ground_above`."""
        strip = self._metal(signal)
        lower, upper = self._metal(ground_below), self._metal(ground_above)
        _check_below(lower, strip)
        _check_below(strip, upper)
        if lower.lam != upper.lam:
            raise ValueError("a stripline needs one lambda for its grounds: "
                             f"{lower.name} has {lower.lam:g} um, {upper.name} "
                             f"{upper.lam:g} um")
        _check_positive(width=width)
        gap = min(strip.bottom - lower.top, upper.bottom - strip.top)
        ground_width = _default_width(ground_width, width + 40 * max(gap, width / 4))
        _check_fits(ground_width, width)
        mesh = _Mesh(min(width, gap), (strip, lower, upper), ground_width)
        default = (f"stripline: {width:g} um on {strip.name} between {lower.name} and "
                   f"{upper.name}, {ground_width:g} um wide")
        return self._text(comment, default, mesh, [
            mesh.box(-ground_width / 2, ground_width / 2, lower, 0),
            mesh.box(-ground_width / 2, ground_width / 2, upper, 0),
            mesh.box(-width / 2, width / 2, strip, 1)], [lower.lam, strip.lam])

    def coplanar_waveguide(self, layer, centre, gap, ground_width, *, ground_below=None,
                           comment=None):
        """A centre conductor (1) of width `centre` on metal layer `layer`, with a ground
        (conductor 0) ground_width wide on each side, `gap` away, on the same layer; with
        ground_below a metal layer below it, a ground plane there as well (conductor 0,
        as wide as the whole line: a grounded, or conductor-backed, CPW)."""
        film = self._metal(layer)
        _check_positive(centre=centre, gap=gap, ground_width=ground_width)
        inner, outer = centre / 2 + gap, centre / 2 + gap + ground_width
        feature = min(centre, gap)
        planes = [film]
        if ground_below is not None:
            plane = self._metal(ground_below)
            _check_below(plane, film)
            feature = min(feature, film.bottom - plane.top)
            planes.append(plane)
        mesh = _Mesh(feature, planes, 2 * outer)
        boxes = [mesh.box(-outer, -inner, film, 0), mesh.box(inner, outer, film, 0)]
        lambdas = [film.lam, film.lam]
        default = (f"coplanar waveguide on {film.name}: centre {centre:g} um, gaps "
                   f"{gap:g} um, grounds {ground_width:g} um")
        if ground_below is not None:
            boxes.append(mesh.box(-outer, outer, plane, 0))
            lambdas[0] = plane.lam  # conductor 0 takes one lambda: the plane's
            default += f", over {plane.name}"
            if plane.lam != film.lam:
                raise ValueError("a grounded CPW needs one lambda for its grounds: "
                                 f"{plane.name} has {plane.lam:g} um, {film.name} "
                                 f"{film.lam:g} um")
        boxes.append(mesh.box(-centre / 2, centre / 2, film, 1))
        return self._text(comment, default, mesh, boxes, lambdas)

    def coupled_lines(self, signal, ground, width, spacing, *, ground_width=None,
                      comment=None):
        """Two strips (conductors 1 and 2, left and right) of the given width, `spacing`
        apart, on metal layer `signal` over a ground plane (conductor 0) on metal layer
        `ground` below them."""
        strip, plane = self._metal(signal), self._metal(ground)
        _check_below(plane, strip)
        _check_positive(width=width, spacing=spacing)
        gap = strip.bottom - plane.top
        span = 2 * width + spacing
        ground_width = _default_width(ground_width, span + 40 * max(gap, width / 4))
        _check_fits(ground_width, span)
        mesh = _Mesh(min(width, spacing, gap), (strip, plane), ground_width)
        default = (f"coupled lines: {width:g} um, {spacing:g} um apart, on {strip.name} "
                   f"over {ground_width:g} um of {plane.name}")
        return self._text(comment, default, mesh, [
            mesh.box(-ground_width / 2, ground_width / 2, plane, 0),
            mesh.box(-spacing / 2 - width, -spacing / 2, strip, 1),
            mesh.box(spacing / 2, spacing / 2 + width, strip, 2)],
            [plane.lam, strip.lam, strip.lam])

    def cross_section(self, boxes, *, comment=None, notes=()):
        """Conductors given as boxes, each filling its metal layer: (xa, xb, layer name,
        conductor) with xa < xb in um, conductor 0 the ground and the others numbered
        from 1 without a gap. Every box of one conductor needs one lambda; boxes on one
        layer may not touch. `notes` become "rem" lines after the comment. The mesh is
        graded as the other builders' (its narrowest feature: the boxes' widths, the gaps
        between boxes of one layer and the distances between the metal layers used)."""
        if not boxes:
            raise ValueError("a cross-section needs boxes")
        placed, lambdas = [], {}
        for xa, xb, name, conductor in boxes:
            layer = self._metal(name)
            if not (math.isfinite(xa) and math.isfinite(xb) and xa < xb):
                raise ValueError(f"a box on {name} must have xa < xb, not {xa!r}, {xb!r}")
            if conductor in lambdas and lambdas[conductor][0] != layer.lam:
                raise ValueError(
                    f"conductor {conductor} needs one lambda: {lambdas[conductor][1]} has "
                    f"{lambdas[conductor][0]:g} um, {layer.name} {layer.lam:g} um")
            lambdas.setdefault(conductor, (layer.lam, layer.name))
            placed.append((float(xa), float(xb), layer, conductor))
        if sorted(lambdas) != list(range(len(lambdas))) or len(lambdas) < 2:
            raise ValueError("the conductors must be numbered 0 (the ground), 1, 2, ... "
                             f"without a gap, with at least one beside the ground, not "
                             f"{sorted(lambdas)}")
        features = [xb - xa for xa, xb, _, _ in placed]
        used = sorted({id(layer): layer for _, _, layer, _ in placed}.values(),
                      key=lambda layer: layer.bottom)
        for layer in used:
            row = sorted((xa, xb) for xa, xb, on, _ in placed if on is layer)
            for (_, left), (right, _) in zip(row, row[1:]):
                if right <= left:
                    raise ValueError(f"boxes on {layer.name} touch or overlap at x = "
                                     f"{right:g}")
                features.append(right - left)
        for lower, upper in zip(used, used[1:]):
            if upper.bottom > lower.top:
                features.append(upper.bottom - lower.top)
        extent = max(xb for _, xb, _, _ in placed) - min(xa for xa, _, _, _ in placed)
        mesh = _Mesh(min(features), used, extent)
        return self._text(comment, "cross-section", mesh,
                          [mesh.box(*box) for box in placed],
                          [lambdas[n][0] for n in range(len(lambdas))], notes)

    def _metal(self, name):
        layer = self.layer(name)
        if not layer.is_metal:
            raise ValueError(f"layer {name!r} is a dielectric: conductors need a metal "
                             "layer (one with lambda)")
        return layer

    def _dielectric_lines(self):
        """The "layer" lines: runs of one permittivity merged, vacuum left out."""
        spans = []
        for layer in self.layers:
            eps = layer.fill_eps if layer.is_metal else layer.eps
            if spans and spans[-1][2] == eps:
                spans[-1][1] = layer.top
            else:
                spans.append([layer.bottom, layer.top, eps])
        return [f"layer {_number(ya)} {_number(yb)} {_number(eps)}"
                for ya, yb, eps in spans if eps != 1.0]

    def _text(self, comment, default, mesh, boxes, lambdas, notes=()):
        if comment is None:
            comment = f"{self.name}: {default}" if self.name else default
        lines = ["cc " + " ".join(str(comment).splitlines()),
                 *("rem " + " ".join(str(note).splitlines()) for note in notes),
                 "rem conductor faces: el s conductor intervals x1 y1 x2 y2, graded to the corners",
                 *mesh.contours(boxes),
                 "lambda " + " ".join(_number(v) for v in lambdas),
                 "rem the stack's dielectrics (vacuum elsewhere): layer ya yb eps",
                 "eps 1",
                 *self._dielectric_lines(),
                 f"ah {_number(mesh.interface_step)}",
                 "invisible"]
        return "\n".join(lines) + "\n"


class _Mesh:
    """Interval counts of a cross-section: `feature` is its narrowest size (a width, gap
    or distance between layers), `metals` the metal layers it uses, `extent` its width."""

    def __init__(self, feature, metals, extent):
        self.fine = min(min(m.lam for m in metals) / 4, min(m.thickness for m in metals) / 8,
                        feature / 20)
        # The solver meshes every dielectric interface at this step across the whole
        # width of the cross-section (and coarser beyond it), so the step is also kept
        # to at most some 800 intervals across that width per interface.
        self.interface_step = max(feature / 20, extent / 800)

    @staticmethod
    def box(xa, xb, layer, conductor):
        """A conductor filling `layer` from xa to xb."""
        return (xa, xb, layer, conductor)

    def contours(self, boxes):
        """The "el s" lines of the boxes' anticlockwise contours. Their horizontal faces
        are graded toward their corners and toward every box's side above or below them
        (where a ground plane's current gathers under a strip's edge)."""
        sides = sorted({x for xa, xb, _, _ in boxes for x in (xa, xb)})
        lines = []
        for xa, xb, layer, conductor in boxes:
            ya, yb = layer.bottom, layer.top
            corners = [(xa, ya), (xb, ya), (xb, yb), (xa, yb)]
            for k in range(4):
                (x1, y1), (x2, y2) = corners[k], corners[(k + 1) % 4]
                if y1 == y2:
                    low, high = min(x1, x2), max(x1, x2)
                    foci = [low] + [x for x in sides if low < x < high] + [high]
                    cuts = _graded_cuts(foci, self.fine)
                    if x1 > x2:
                        cuts = [(b, a, n) for a, b, n in reversed(cuts)]
                    pieces = [((a, y1), (b, y1), n) for a, b, n in cuts]
                else:
                    cuts = _graded_cuts([min(y1, y2), max(y1, y2)], self.fine)
                    if y1 > y2:
                        cuts = [(b, a, n) for a, b, n in reversed(cuts)]
                    pieces = [((x1, a), (x1, b), n) for a, b, n in cuts]
                for start, end, count in pieces:
                    lines.append(f"el s {conductor} {count} " +
                                 " ".join(_number(v) for v in (*start, *end)))
        return lines


def _graded_cuts(foci, fine):
    """(a, b, intervals) pieces from foci[0] to foci[-1], increasing: the step is `fine`
    at every focus and doubles away from it (every piece _SEGMENT_INTERVALS intervals and
    twice as long as the one before), up to half way to the next focus."""
    pieces = []
    for p, q in zip(foci, foci[1:]):
        half = (q - p) / 2
        outward = _one_sided(half, fine)
        reach = 0.0
        for length, count in outward:
            pieces.append((p + reach, p + reach + length, count))
            reach += length
        reach = 0.0
        inward = []
        for length, count in outward:
            inward.append((q - reach - length, q - reach, count))
            reach += length
        # The two halves meet at the same point, (p + q) / 2.
        pieces[-1] = (pieces[-1][0], inward[-1][0], pieces[-1][2])
        pieces.extend(reversed(inward))
    return pieces


def _one_sided(length, fine):
    """Piece lengths and interval counts from a focus over `length`: the step doubles
    from `fine` every _SEGMENT_INTERVALS intervals; the last piece takes the rest."""
    pieces, reach, size = [], 0.0, _SEGMENT_INTERVALS * fine
    while reach + 2 * size <= length:
        pieces.append((size, _SEGMENT_INTERVALS))
        reach += size
        size *= 2
    rest = length - reach
    pieces.append((rest, max(3, math.ceil(rest / (size / _SEGMENT_INTERVALS) - 1e-9))))
    return pieces


def _number(value):
    # Twelve digits: the sums of thicknesses and cuts without their rounding noise.
    return f"{float(value):.12g}"


def gds_pair(value, what, fail=None):
    """(layer, datatype) from a pair of integers 0..65535; else `fail` (ValueError by
    default) with a message naming `what`."""
    fail = fail or _raise
    if (isinstance(value, (list, tuple)) and len(value) == 2
            and all(isinstance(v, numbers.Integral) and not isinstance(v, bool)
                    and 0 <= v <= 65535 for v in value)):
        return (int(value[0]), int(value[1]))
    fail(f"{what} must be [layer, datatype], two integers from 0 to 65535, not {value!r}")


def _positive(value, what, fail):
    if not (isinstance(value, numbers.Real) and not isinstance(value, bool)
            and math.isfinite(value) and value > 0):
        fail(f"{what} must be a positive number, not {value!r}")
    return float(value)


def _check_positive(**values):
    for name, value in values.items():
        _positive(value, name, _raise)


def _raise(message):
    raise ValueError(message)


def _check_below(lower, upper):
    if not lower.top < upper.bottom:
        raise ValueError(f"layer {lower.name!r} must lie below layer {upper.name!r}, "
                         "with a layer between them")


def _check_fits(ground_width, span):
    if span >= ground_width:
        raise ValueError(f"the strips ({span:g} um) must be narrower than the ground "
                         f"plane ({ground_width:g} um)")


def _default_width(given, default):
    if given is None:
        return default
    _check_positive(ground_width=given)
    return given
