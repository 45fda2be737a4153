#!/usr/bin/env bash
# Builds Quorl (installing what it needs) and runs it with the given arguments:
#   ./run.sh                         computes examples/microstrip.quorlin in batch
#   ./run.sh [OPTIONS] FILE.quorlin  quorl with these options and file (a FILE without
#                                    "invisible" and without a result option opens the
#                                    window), e.g. ./run.sh --json - FILE.quorlin
# The first run installs the Debian packages and configures build/; once build/ is
# configured, a run only rebuilds the program when a source is newer than it.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
build="$root/build"
program="$build/src/quorl"

if [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$build/Makefile" ]; then
    bash "$root/scripts/install-deps.sh"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$root/build.configure.log" 2>&1 ||
        { cat "$root/build.configure.log"; exit 1; }
fi
# Up to date when no source, CMake file or toolbar picture is newer than the program.
if [ ! -x "$program" ] || [ -n "$(find "$root/CMakeLists.txt" "$root/src" "$root/resources" \
        -newer "$program" -print -quit)" ]; then
    cmake --build "$build" -j"$(nproc)" --target quorl > "$root/build.log" 2>&1 ||
        { cat "$root/build.log"; exit 1; }
    touch "$program"  # also when nothing it is made of changed
fi

if [ $# -eq 0 ]; then
    cd "$root"
    exec "$program" examples/microstrip.quorlin
fi
exec "$program" "$@"
