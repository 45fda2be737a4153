#!/usr/bin/env bash
# Refreshes the README's pictures in docs/: the window with the current colours, cut out
# of the window tests' screenshots (Xvfb), and a batch run's --svg picture.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" -j2 --target window_tests quorl

shots="$build/tests/gui/test-output"
(cd "$build/tests/gui" && ./window_tests \
    --gtest_filter='WindowTest.RunColours*:WindowTest.MirrorExample*')
# The frame stands at (50, 50) with 960 x 680 pixels on the test display.
cut() { convert "$shots/$1.png" -crop 960x680+50+50 +repage "$root/docs/$2"; }
cut WindowTest.RunColoursTheBoundaryByCurrentDensityAndDrawsTheColourBar/coax-current \
    window-coax-current.png
cut WindowTest.MirrorExampleShowsItsGroundAxisBelowTheWire/wire-over-mirror \
    window-wire-over-mirror.png

# The batch run writes its log beside the input: a copy, outside the source tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/wire-over-mirror.quorlin" "$work/"
"$build/src/quorl" --quiet --svg "$root/docs/wire-over-mirror.svg" "$work/wire-over-mirror.quorlin"
echo "docs/: window-coax-current.png window-wire-over-mirror.png wire-over-mirror.svg"
