#!/usr/bin/env bash
# Builds the Debian package from a built tree (reconfigured for the prefix /usr, which
# changes only where things install) and checks it with dpkg-deb; as root it installs
# the package with apt-get and runs the installed program, an installed example (also as
# the user nobody, in place), the module and the manual page, then removes the package
# again.
#   scripts/check-deb.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr > /dev/null
cmake --build "$build" -j"$(nproc)" --target quorl quorl_python > /dev/null
rm -f "$build"/quorl_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
deb="$(ls "$build"/quorl_*.deb)"
echo "== $deb"
dpkg-deb --info "$deb"
contents="$(dpkg-deb --contents "$deb")"
echo "$contents"
for path in ./usr/bin/quorl ./usr/share/man/man1/quorl.1 ./usr/share/quorl/run.bmp \
        ./usr/share/quorl/examples/microstrip.quorlin ./usr/share/applications/quorl.desktop \
        ./usr/share/icons/hicolor/32x32/apps/quorl.png ./usr/share/doc/quorl/README.md \
        ./usr/lib/python3/dist-packages/quorl/__init__.py \
        ./usr/lib/python3/dist-packages/quorl/layout.py \
        ./usr/share/quorl/examples/layout/make_layout.py; do
    grep -q " $path\$" <<< "$contents" || { echo "missing in the package: $path"; exit 1; }
done
grep -q "python3-gdspy" <<< "$(dpkg-deb --field "$deb" Recommends)" ||
    { echo "Recommends lacks python3-gdspy"; exit 1; }
grep -Eq " \./usr/lib/([^/]+/)?quorl/quorl-window\.so\$" <<< "$contents" ||
    { echo "missing in the package: the window module quorl-window.so"; exit 1; }
depends="$(dpkg-deb --field "$deb" Depends)"
for package in libopenblas0-openmp libwx python3 python3-numpy; do
    grep -q "$package" <<< "$depends" || { echo "Depends lacks $package: $depends"; exit 1; }
done

[ "$(id -u)" -eq 0 ] || { echo "not root: the package is not installed"; exit 0; }
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" > /dev/null
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quorl > /dev/null' EXIT
work="$(mktemp -d)"
(
    cd "$work"
    env -i PATH=/usr/bin:/bin quorl --version
    # The program links no toolkit; the window module, which it finds, does.
    ! ldd /usr/bin/quorl | grep -E 'libwx|libgtk' ||
        { echo "the program links the window toolkit"; exit 1; }
    window="$(env -i PATH=/usr/bin:/bin quorl 2>&1 || true)"
    grep -q "no display could be opened" <<< "$window" ||
        { echo "the installed program does not find its window module: $window"; exit 1; }
    # As the Debian package is meant to be used: the installed example, in place (root
    # may write its log there) and from a copy, with the interpreter Debian ships.
    example=/usr/share/quorl/examples/microstrip.quorlin
    env -i PATH=/usr/bin:/bin quorl "$example" | tail -3
    rm -f "$example.log"
    # A user who may not write the examples' folder computes one in place: the log goes
    # to the current folder.
    user="$(mktemp -d)"
    chown nobody:nogroup "$user"
    (cd "$user" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH=/usr/bin:/bin quorl "$example" | tail -3)
    [ -s "$user/microstrip.quorlin.log" ] && [ ! -e "$example.log" ] ||
        { echo "the installed example's log is not in the user's folder"; exit 1; }
    rm -rf "$user"
    cp "$example" . && env -i PATH=/usr/bin:/bin quorl --csv - microstrip.quorlin
    env -i PATH=/usr/bin:/bin /usr/bin/python3 -c \
        "import quorl; r = quorl.solve_file('microstrip.quorlin'); print(quorl.__file__, r.inductance)"
    # The layout flow with the installed example and stack (gdspy and shapely, which the
    # package recommends, are installed by apt-get).
    env -i PATH=/usr/bin:/bin /usr/bin/python3 /usr/share/quorl/examples/layout/make_layout.py
    env -i PATH=/usr/bin:/bin /usr/bin/python3 -m quorl.layout layout.gds --cell CPW \
        --stack /usr/share/quorl/examples/stacks/qubit-chip.toml --start -60 0 --end 60 0 \
        -o cpw.quorlin
    env -i PATH=/usr/bin:/bin quorl --csv - cpw.quorlin
    man -w quorl
)
rm -rf "$work"
