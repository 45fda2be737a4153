#!/usr/bin/env bash
# clang-tidy with the checked-in .clang-tidy over every source file in src/, using the
# compile commands of a build directory (default build, configured by test.sh); fails
# on any finding.
#   scripts/tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
if [ ! -f "$dir/compile_commands.json" ]; then
    cmake -S . -B "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > /dev/null
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp')
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$dir" --quiet 2> /dev/null
echo "clang-tidy: ${#files[@]} files clean"
