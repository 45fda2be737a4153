"""Cross-sections cut from a GDS layout along a line, with a process stack.

    from quorl import layout
    from quorl.stack import Stack
    chip = Stack.from_toml("examples/stacks/niobium-sfq.toml")
    text = layout.cut("chip.gds", chip, start=(0, -40), end=(0, 40),
                      layers={"M0": (1, 0), "M2": (3, 0)})
    result = quorl.solve(text)

or from a shell, with the same arguments (the text on standard output, or in -o FILE):

    python3 -m quorl.layout chip.gds --stack STACK.toml --start 0 -40 --end 0 40 \\
        --layer M0=1/0 --layer M2=3/0

The layout is read with gdspy (Debian's python3-gdspy), in micrometres whatever the
file's unit; the cell is the one named, or the file's only top cell, with the cells it
places. A metal layer of the stack is mapped to a GDS layer by its `gds = [layer,
datatype]` or by `layers` ({"M1": (1, 0)}, winning over the stack's; None leaves the
layer out). Each mapped layer's polygons are merged where they touch or overlap
(shapely); a merged polygon is one net. The cut from `start` to `end` crosses the nets
in pieces; every piece becomes a box filling its layer (the stack's z range and lambda),
at x = its distance along the cut from `start` (x = 0 at `start`), rounded to the
file's grid. So a layout turned by any angle and cut along the turned line gives the
same text up to that rounding.

Conductor 0 is the net of the largest polygon (by area in the layout), or the nets
under the point(s) given as `ground` ((x, y), or (x, y, layer)); the other nets are
conductors 1, 2, ... in their order along the cut. All pieces of one net are one
conductor. The "cc" line names the file, the cell and the cut, a "rem" line for each
conductor the layer and the polygon it came from (its extent in the layout). The text
is built by Stack.cross_section, so its mesh and dielectric "layer" lines are those of
the other stack builders.
"""

import argparse
import math
import os
import sys

from .stack import Stack, gds_pair

__all__ = ["cut", "main"]

_MICROMETRE = 1e-6


class _Net:
    """One merged polygon of a mapped layer: its pieces on the cut are (s1, s2)."""

    def __init__(self, layer, gds, polygon):
        self.layer = layer
        self.gds = gds
        self.polygon = polygon
        self.pieces = []


def cut(path, stack, start, end, cell=None, layers=None, ground=None, comment=None):
    """The .quorlin text of the cross-section of the GDS file at `path` along the line
    from `start` to `end` ((x, y) in um of the layout). `stack` is a quorl.stack.Stack
    or the path of a stack file. cell: the cell's name (default: the only top cell);
    layers: {stack layer: (GDS layer, datatype) or None}, over the stack's `gds`
    entries; ground: a point (x, y), or (x, y, layer) where polygons of several layers
    lie, or a list of them, on the net(s) that make conductor 0 (default: the largest
    polygon's net, by its area in the layout); comment: the "cc" text (default:
    the file, the cell and the cut). Raises ValueError when the layout, the mapping or
    the cut gives no cross-section, OSError when the file cannot be read."""
    if not isinstance(stack, Stack):
        stack = Stack.from_toml(stack)
    start, end = _point(start, "start"), _point(end, "end")
    length = math.dist(start, end)
    if length == 0:
        raise ValueError("the cut needs two different points: start and end are equal")
    mapping = _mapping(stack, layers)
    library, grid = _read(path)
    top = _cell(library, cell, path)
    polygons = top.get_polygons(by_spec=True)
    wanted = _present(mapping, layers or {}, polygons, top.name)
    scale = library.unit / _MICROMETRE

    from shapely.geometry import LineString

    line = LineString([start, end])
    direction = ((end[0] - start[0]) / length, (end[1] - start[1]) / length)

    def along(point):
        distance = ((point[0] - start[0]) * direction[0]
                    + (point[1] - start[1]) * direction[1])
        return round(distance / grid) * grid

    nets = []
    for name, gds in wanted:
        for polygon in _merged(polygons[gds], scale):
            net = _Net(stack.layer(name), gds, polygon)
            nets.append(net)
            if not line.intersects(polygon):
                continue
            for edge in _lines(line.intersection(polygon.boundary)):
                if edge.length > grid / 2:
                    (xa, ya), (xb, yb) = edge.coords[0], edge.coords[-1]
                    raise ValueError(
                        f"the cut runs along an edge of a polygon on {name} (GDS "
                        f"{gds[0]}/{gds[1]}) from ({xa:g}, {ya:g}) to ({xb:g}, {yb:g}): "
                        "move it off the edge")
            spans = sorted(sorted((along(part.coords[0]), along(part.coords[-1])))
                           for part in _lines(line.intersection(polygon)))
            for s1, s2 in spans:
                if s2 <= s1:
                    continue  # a corner touched, or a sliver below the grid
                if net.pieces and s1 <= net.pieces[-1][1]:
                    net.pieces[-1] = (net.pieces[-1][0], max(s2, net.pieces[-1][1]))
                else:
                    net.pieces.append((s1, s2))

    crossed = [net for net in nets if net.pieces]
    cut_text = f"from {_shown(start)} to {_shown(end)}"
    if not crossed:
        raise ValueError(f"no polygon of the mapped layers "
                         f"({', '.join(name for name, _ in wanted)}) lies on the cut "
                         f"{cut_text} in cell {top.name}")
    grounds = _grounds(ground, nets, crossed)
    signals = sorted((net for net in crossed if net not in grounds),
                     key=lambda net: (net.pieces[0][0], net.layer.bottom))
    if not signals:
        raise ValueError(f"the cut {cut_text} crosses the ground only: a cross-section "
                         "needs another conductor")

    boxes, notes = [], [f"x: the distance along the cut from {_shown(start)}, in um"]
    for number, group in [(0, grounds)] + [(n, [net]) for n, net in enumerate(signals, 1)]:
        for net in group:
            boxes.extend((s1, s2, net.layer.name, number) for s1, s2 in net.pieces)
            xa, ya, xb, yb = net.polygon.bounds
            notes.append(f"conductor {number}: {net.layer.name} (GDS {net.gds[0]}/"
                         f"{net.gds[1]}), {_pieces(len(net.pieces))}, from the polygon "
                         f"within x {xa:g}..{xb:g}, y {ya:g}..{yb:g}")
    if comment is None:
        comment = f"{os.path.basename(os.fspath(path))}, cell {top.name}, cut {cut_text}"
        if stack.name:
            comment = f"{stack.name}: {comment}"
    return stack.cross_section(boxes, comment=comment, notes=notes)


def _shown(point):
    # Rounded to a picometre: a point turned by 90 degrees shows 0, not 6e-15.
    return "(" + ", ".join(f"{round(v, 6) + 0.0:g}" for v in point) + ")"


def _pieces(count):
    return "1 piece" if count == 1 else f"{count} pieces"


def _point(value, what):
    try:
        x, y = value
        point = (float(x), float(y))
    except (TypeError, ValueError):
        raise ValueError(f"{what} must be a point (x, y), not {value!r}") from None
    if not all(math.isfinite(v) for v in point):
        raise ValueError(f"{what} must be a finite point, not {value!r}")
    return point


def _mapping(stack, layers):
    """[(stack layer name, (layer, datatype))] of the mapped metal layers."""
    mapping = {layer.name: layer.gds for layer in stack.layers
               if layer.is_metal and layer.gds is not None}
    for name, gds in (layers or {}).items():
        names = [layer.name for layer in stack.layers]
        if name not in names:
            raise ValueError(f"layers maps {name!r}, which is not a layer of the stack "
                             f"(it has {', '.join(names)})")
        if not stack.layer(name).is_metal:
            raise ValueError(f"layers maps {name!r}, a dielectric: only metal layers "
                             "(with lambda) hold conductors")
        if gds is None:
            mapping.pop(name, None)
        else:
            mapping[name] = gds_pair(gds, f"layers[{name!r}]")
    taken = {}
    for name, gds in mapping.items():
        if gds in taken:
            raise ValueError(f"GDS layer {gds[0]}/{gds[1]} is mapped to both "
                             f"{taken[gds]} and {name}")
        taken[gds] = name
    if not mapping:
        raise ValueError("no layer is mapped: give the stack's metal layers gds = "
                         "[layer, datatype], or pass layers={'M1': (1, 0)}")
    return sorted(mapping.items(), key=lambda item: stack.layer(item[0]).bottom)


def _read(path):
    """The library in the file's own units, and its grid (database unit) in um."""
    try:
        import gdspy
    except ImportError:
        raise ImportError("quorl.layout needs gdspy (Debian: python3-gdspy) and shapely "
                          "(python3-shapely)") from None
    with open(path, "rb"):
        pass  # a missing or unreadable file is an OSError, as for any file
    library = gdspy.GdsLibrary()
    try:
        library.read_gds(os.fspath(path), units="import")
    except Exception as error:  # gdspy raises plain exceptions on a damaged stream
        raise ValueError(f"{path}: not a GDS file that can be read: {error}") from None
    return library, library.precision / _MICROMETRE


def _cell(library, name, path):
    if name is not None:
        if name not in library.cell_dict:
            raise ValueError(f"{path} has no cell {name!r} (it has "
                             f"{', '.join(sorted(library.cell_dict)) or 'no cells'})")
        return library.cell_dict[name]
    tops = library.top_level()
    if not tops:
        raise ValueError(f"{path} holds no cell")
    if len(tops) > 1:
        names = ", ".join(sorted(c.name for c in tops))
        raise ValueError(f"{path} has several top cells ({names}): name one with cell "
                         "(--cell)")
    return tops[0]


def _present(mapping, given, polygons, cell):
    """The mapped layers the cell has polygons on. A layer mapped by `layers` must be
    there; the stack's own mapping may name layers this layout does not use."""
    def have():
        return ", ".join(f"{layer}/{datatype}" for layer, datatype in sorted(polygons)) \
            or "none"

    for name, gds in mapping:
        if name in given and gds not in polygons:
            raise ValueError(f"cell {cell} has no polygon on GDS layer {gds[0]}/{gds[1]} "
                             f"(mapped to {name}); its layers: {have()}")
    wanted = [(name, gds) for name, gds in mapping if gds in polygons]
    if not wanted:
        mapped = ", ".join(f"{name} = {gds[0]}/{gds[1]}" for name, gds in mapping)
        raise ValueError(f"cell {cell} has no polygon on the mapped layers ({mapped}); "
                         f"its layers: {have()}")
    return wanted


def _merged(points, scale):
    """The connected polygons of one layer: its polygons in um, merged where they touch
    or overlap."""
    from shapely.geometry import Polygon
    from shapely.ops import unary_union
    from shapely.validation import make_valid

    shapes = []
    for vertices in points:
        if len(vertices) < 3:
            continue
        shapes.extend(_polygons(make_valid(Polygon(vertices * scale))))
    return _polygons(unary_union(shapes)) if shapes else []


def _parts(geometry, kind):
    """The non-empty pieces of one geometry type ("Polygon", "LineString") in a shapely
    geometry or collection."""
    if geometry.geom_type == kind:
        return [] if geometry.is_empty else [geometry]
    if hasattr(geometry, "geoms"):
        return [p for part in geometry.geoms for p in _parts(part, kind)]
    return []


def _polygons(geometry):
    return _parts(geometry, "Polygon")


def _lines(geometry):
    return _parts(geometry, "LineString")


def _grounds(ground, nets, crossed):
    """The nets of conductor 0."""
    if ground is None:
        return [max(crossed, key=lambda net: (net.polygon.area,
                                              sum(b - a for a, b in net.pieces)))]
    from shapely.geometry import Point

    points = [ground] if _is_point(ground) else list(ground)
    chosen = []
    for value in points:
        if not _is_point(value):
            raise ValueError(f"ground must be a point (x, y) or (x, y, layer), or a list "
                             f"of them, not {value!r}")
        x, y = _point(value[:2], "ground")
        where = f"ground ({x:g}, {y:g})"
        under = [net for net in nets if net.polygon.covers(Point(x, y))]
        if len(value) == 3:
            where = f"ground ({x:g}, {y:g}, {value[2]!r})"
            under = [net for net in under if net.layer.name == value[2]]
        if not under:
            raise ValueError(f"{where} lies on no polygon of the mapped layers")
        if len(under) > 1:
            raise ValueError(f"{where} lies on polygons of several layers "
                             f"({', '.join(net.layer.name for net in under)}): name the "
                             "layer as (x, y, layer)")
        if not under[0].pieces:
            raise ValueError(f"the polygon on {under[0].layer.name} at {where} does not "
                             "cross the cut")
        if under[0] not in chosen:
            chosen.append(under[0])
    return chosen


def _is_point(value):
    return (isinstance(value, (tuple, list)) and len(value) in (2, 3)
            and all(isinstance(v, (int, float)) and not isinstance(v, bool)
                    for v in value[:2])
            and (len(value) == 2 or isinstance(value[2], str)))


def main(argv=None):
    """python3 -m quorl.layout: the command line of cut()."""
    parser = argparse.ArgumentParser(
        prog="python3 -m quorl.layout",
        description="Cuts a GDS layout along a line into a .quorlin cross-section, with "
                    "the metal layers' z ranges and lambda from a process stack.")
    parser.add_argument("layout", help="the GDS file")
    parser.add_argument("--stack", required=True, help="the process stack (TOML)")
    parser.add_argument("--cell", help="the cell to cut (default: the only top cell)")
    parser.add_argument("--start", required=True, nargs=2, type=float, metavar=("X", "Y"),
                        help="where the cut starts (um): x = 0 of the cross-section")
    parser.add_argument("--end", required=True, nargs=2, type=float, metavar=("X", "Y"),
                        help="where the cut ends (um)")
    parser.add_argument("--layer", action="append", default=[], metavar="NAME=L/D",
                        help="maps the stack's metal layer NAME to GDS layer L, datatype "
                             "D, over the stack's gds (repeatable)")
    parser.add_argument("--ground", action="append", nargs="+", metavar="X Y [LAYER]",
                        help="a point on the ground's polygon, on LAYER where polygons "
                             "of several layers lie there (repeatable; default: the "
                             "largest polygon)")
    parser.add_argument("-o", "--output", metavar="OUT.quorlin",
                        help="write the text here (default: standard output)")
    args = parser.parse_args(argv)
    layers = {}
    for entry in args.layer:
        name, _, spec = entry.rpartition("=")
        layer, _, datatype = spec.partition("/")
        if not name or not layer.isdigit() or not datatype.isdigit():
            parser.error(f"--layer needs NAME=LAYER/DATATYPE, not {entry!r}")
        layers[name] = (int(layer), int(datatype))
    grounds = []
    for entry in args.ground or []:
        try:
            if len(entry) not in (2, 3):
                raise ValueError
            grounds.append((float(entry[0]), float(entry[1]), *entry[2:]))
        except ValueError:
            parser.error(f"--ground needs X Y [LAYER], not {' '.join(entry)!r}")
    try:
        text = cut(args.layout, args.stack, tuple(args.start), tuple(args.end),
                   cell=args.cell, layers=layers or None,
                   ground=grounds or None)
    except (OSError, ValueError, KeyError) as error:
        message = error.args[0] if isinstance(error, KeyError) and error.args else error
        print(f"python3 -m quorl.layout: error: {message}", file=sys.stderr)
        return 1
    if args.output is None:
        sys.stdout.write(text)
    else:
        with open(args.output, "w", encoding="utf-8") as out:
            out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
