#!/usr/bin/env python3
"""The --svg picture of a batch run: well-formed XML with one coloured stroke per node
cell, written whole or not at all, and rendered by a real renderer (rsvg-convert) to
pixels that lie where the conductors are. Also the batch progress line, which appears
only on a terminal.

Usage: svg_picture_test.py QUORL_BINARY EXAMPLES_DIR
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

QUORL = sys.argv[1] if len(sys.argv) > 1 else "quorl"
EXAMPLES = sys.argv[2] if len(sys.argv) > 2 else "examples"
SVG = "{http://www.w3.org/2000/svg}"

# Every element kind in mirror mode, with its interval count given: a box of 5 + 3 + 5 + 3
# intervals, a circle of 12, a segment of 4 closed by a parabola of 7 (39 cells).
MIXED = """cc Mixed & <odd> "comment" \xe9\xff
box -3 -1 0.5 1 1 5 3
el c 2 12 1.5 1.5 0.5 0
el s 3 4 3 0.3 4 0.3
el q 3 7 4 0.3 3.5 0.8 3 0.3
lambda 0.1 0.1 0.1 0.1
symm
invisible
"""


def run_quorl(*arguments, cwd):
    return subprocess.run([QUORL, *arguments], cwd=cwd, capture_output=True,
                          stdin=subprocess.DEVNULL)


def render(svg_path, directory):
    """The picture as rows of (r, g, b), via rsvg-convert and ImageMagick's PPM."""
    png = os.path.join(directory, "picture.png")
    subprocess.run(["rsvg-convert", "-o", png, svg_path], check=True)
    ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], check=True,
                         capture_output=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    width, height = int(header.group(1)), int(header.group(2))
    data = ppm[header.end():]
    return [[tuple(data[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(height)]


def coloured(pixel):
    """A colour of the current scale (far from grey), not the mirror axis's blue."""
    return max(pixel) - min(pixel) >= 100 and pixel != (0, 0, 220)


def plot_transform(root):
    """(s, tx, ty) of the plot group's matrix(s 0 0 -s tx ty): page = (s x + tx, -s y + ty)."""
    for g in root.iter(SVG + "g"):
        m = re.match(r"matrix\(([^ ]+) 0 0 ([^ ]+) ([^ ]+) ([^ ]+)\)", g.get("transform", ""))
        if m:
            s, minus_s, tx, ty = map(float, m.groups())
            assert minus_s == -s
            return s, tx, ty
    raise AssertionError("no plot transform")


class SvgPictureTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorl-svg-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as out:
            out.write(text.encode("latin-1"))
        return path

    def test_one_coloured_stroke_per_cell_and_the_comment_as_title(self):
        # The comment holds markup characters and bytes that are not UTF-8.
        source = self.write("mixed.quorlin", MIXED)
        run = run_quorl("--svg", "mixed.svg", source, cwd=self.dir)
        self.assertEqual(run.returncode, 0, run.stdout)
        root = ET.parse(os.path.join(self.dir, "mixed.svg")).getroot()
        self.assertEqual(root.tag, SVG + "svg")
        self.assertTrue(root.find(SVG + "title").text.startswith('Mixed & <odd> "comment"'))
        cells = [p for p in root.iter(SVG + "polyline") if p.get("class") == "cell"]
        self.assertEqual(len(cells), 5 + 3 + 5 + 3 + 12 + 4 + 7)
        for cell in cells:
            self.assertRegex(cell.get("stroke"), r"^#[0-9a-f]{6}$")
            self.assertGreaterEqual(len(cell.get("points").split()), 2)
        # In mirror mode the x axis is the thick blue ground line; the colour bar has its unit.
        self.assertTrue(any(p.get("class") == "axis mirror" for p in root.iter(SVG + "path")))
        texts = " ".join(t.text or "" for t in root.iter(SVG + "text"))
        self.assertIn("A/um per A", texts)
        self.assertIn("conductor 1 driven", texts)

    def test_rendered_coax_is_coloured_on_its_three_circles_only(self):
        source = os.path.join(EXAMPLES, "coax.quorlin")
        svg = os.path.join(self.dir, "coax.svg")
        self.assertEqual(run_quorl("--quiet", "--svg", svg, source, cwd=self.dir).returncode, 0)
        s, tx, ty = plot_transform(ET.parse(svg).getroot())
        pixels = render(svg, self.dir)
        plot_right = tx + 4.5 * s  # the plot ends right of the shell, the colour bar follows
        found = {1.0: set(), 3.0: set(), 4.0: set()}
        for py, row in enumerate(pixels):
            for px, pixel in enumerate(row):
                if px > plot_right or not coloured(pixel):
                    continue
                x, y = (px + 0.5 - tx) / s, (ty - py - 0.5) / s
                r = math.hypot(x, y)
                circle = min(found, key=lambda c: abs(c - r))
                self.assertLess(abs(circle - r), 0.1, f"coloured pixel at r = {r:.3f} um")
                found[circle].add(int((math.atan2(y, x) + math.pi) / (2 * math.pi) * 8) % 8)
        for circle, octants in found.items():
            self.assertEqual(octants, set(range(8)), f"circle r = {circle} not coloured all round")

    def test_rendered_mirror_wire_lies_above_its_ground_axis(self):
        source = os.path.join(EXAMPLES, "wire-over-mirror.quorlin")
        svg = os.path.join(self.dir, "wire.svg")
        self.assertEqual(run_quorl("--quiet", "--svg", svg, source, cwd=self.dir).returncode, 0)
        s, tx, ty = plot_transform(ET.parse(svg).getroot())
        pixels = render(svg, self.dir)
        axis_rows = [py for py, row in enumerate(pixels) if row[int(tx)] == (0, 0, 220)]
        self.assertTrue(axis_rows, "the mirror axis is not drawn")
        self.assertLess(abs(min(axis_rows) - ty), 3, "the axis is not at y = 0")
        wire = [(px, py) for py, row in enumerate(pixels) for px, p in enumerate(row)
                if px < tx + 0.7 * s and py < ty - 0.2 * s and coloured(p)]
        self.assertTrue(wire)
        # The wire: centre (0, 1.5), radius 0.5, well above the axis (whose smoothed edges
        # and the colour bar are left out above).
        for px, py in wire:
            x, y = (px + 0.5 - tx) / s, (ty - py - 0.5) / s
            self.assertLess(abs(math.hypot(x, y - 1.5) - 0.5), 0.1)

    def test_refused_run_writes_nothing_and_an_old_file_stays(self):
        # Elements on conductor 0 in mirror mode: the solver refuses the input.
        source = self.write("refused.quorlin",
                            "symm\nbox -1 1 1 2 0 4 4\nbox -1 1 3 4 1 4 4\ninvisible\n")
        run = run_quorl("--svg", "new.svg", source, cwd=self.dir)
        self.assertEqual(run.returncode, 2)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "new.svg")))
        old = self.write("old.svg", "earlier picture")
        self.assertEqual(run_quorl("--svg", "old.svg", source, cwd=self.dir).returncode, 2)
        with open(old) as f:
            self.assertEqual(f.read(), "earlier picture")
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [],
                         "a temporary file is left behind")

    def test_dielectric_fills_above_the_mirror_and_a_dot_per_node(self):
        # A wire over the mirror in a layer across the axis, a box beside the wire and a
        # far one that widens the picture (so that it reaches below the axis): the fills
        # are drawn, clipped at the axis, and --svg-nodes dots every node cell.
        source = self.write("layered.quorlin", "cc wire in layers\nsymm\n"
                            "el c 1 24 0 1.5 0.5 0\nlambda 0.09 0.09\n"
                            "layer -1 0.6 11.45\ndbox 1 2 0.2 1.2 3.9\n"
                            "dbox -4 -3 0.2 0.4 2\ninvisible\n")
        svg = os.path.join(self.dir, "layered.svg")
        run = run_quorl("--svg", svg, "--svg-nodes", source, cwd=self.dir)
        self.assertEqual(run.returncode, 0, run.stdout)
        root = ET.parse(svg).getroot()
        fills = [e for e in root.iter() if e.get("class") == "dielectric"]
        self.assertEqual([e.tag for e in fills], [SVG + "rect"] * 3)
        cells = [p for p in root.iter(SVG + "polyline") if p.get("class") == "cell"]
        nodes = [c for c in root.iter(SVG + "circle") if c.get("class") == "node"]
        self.assertEqual(len(nodes), len(cells))
        self.assertGreaterEqual(len(nodes), 24)
        s, tx, ty = plot_transform(root)
        pixels = render(svg, self.dir)

        def colour(x, y):
            return pixels[int(ty - y * s)][int(tx + x * s)]

        def hex_colour(element):
            return tuple(int(element.get("fill")[i:i + 2], 16) for i in (1, 3, 5))

        layer, box = hex_colour(fills[0]), hex_colour(fills[1])
        self.assertEqual(colour(-1.2, 0.3), layer)
        self.assertEqual(colour(1.5, 1.0), box, "the later box paints over the layer")
        self.assertEqual(colour(-1.2, -0.5), (255, 255, 196), "filled below the mirror axis")

    def test_svg_on_standard_output_keeps_it_for_the_picture(self):
        run = run_quorl("--svg", "-", os.path.join(EXAMPLES, "microstrip.quorlin"), cwd=self.dir)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(ET.fromstring(run.stdout).tag, SVG + "svg")


class TerminalProgressTest(unittest.TestCase):
    """A batch run of a second or more (the factorisation of N = 3000 on one thread):
    progress on a terminal's standard error only."""

    SLOW = "cc three wires over the mirror\nsymm\nel c 1 500 0 1.5 0.5 0\n" \
           "el c 2 500 0 3.5 0.5 0\nel c 3 500 0 5.5 0.5 0\nlambda 0.09 0.09 0.09 0.09\n" \
           "invisible\n"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quorl-progress-")
        self.input = os.path.join(self.dir, "slow.quorlin")
        with open(self.input, "w") as out:
            out.write(self.SLOW)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_progress_on_a_terminal_never_in_the_report_or_the_log(self):
        if shutil.which("script") is None:
            self.skipTest("script (util-linux) is not installed")
        # script gives the program a terminal; standard output goes to a file.
        command = f"'{QUORL}' --threads 1 '{self.input}' > '{self.dir}/report.txt'"
        started = time.monotonic()
        terminal = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=self.dir,
                                  capture_output=True, stdin=subprocess.DEVNULL).stdout
        seconds = time.monotonic() - started
        for name in ("report.txt", "slow.quorlin.log"):
            with open(os.path.join(self.dir, name), "rb") as f:
                text = f.read()
            self.assertIn(b"Inductance matrix", text)
            self.assertNotIn(b"%", text, name)
            self.assertNotIn(b"\x1b", text, name)
        if seconds > 1.5:
            # Which phases outlast the first quiet second depends on the machine.
            self.assertRegex(terminal, rb"\rquorl: (filling the matrix|LU decomposition|solving)")
            self.assertTrue(terminal.endswith(b"\r\x1b[K"), "the line is erased at the end")
        elif seconds < 0.9:
            self.assertEqual(terminal, b"", "a run shorter than a second shows nothing")
        # Without a terminal nothing is written to standard error.
        run = subprocess.run([QUORL, "--threads", "1", self.input], capture_output=True,
                             stdin=subprocess.DEVNULL)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr, b"")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
