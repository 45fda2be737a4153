#!/usr/bin/env bash
# Fails when a C++ file of the project (src, tests, bench) differs from what
# clang-format makes of it with the checked-in .clang-format; lists the differences.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'bench/*.cpp' 'bench/*.h')
clang-format --dry-run -Werror "${files[@]}"
echo "clang-format: ${#files[@]} files as formatted"
