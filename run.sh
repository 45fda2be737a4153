#!/usr/bin/env bash
# Builds Quorl (installing what it needs) and computes a shipped example in batch:
#   ./run.sh                      computes examples/microstrip.quorlin
#   ./run.sh path/to/file.quorlin computes that file (it must contain "invisible"
#                                 to run without a window)
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
cmake --build build -j"$(nproc)" --target quorl > build.log 2>&1 || { cat build.log; exit 1; }
exec ./build/src/quorl "${1:-examples/microstrip.quorlin}"
