#!/usr/bin/env bash
# Builds Quorl with its tests (installing what it needs) and runs every test.
#   ./test.sh             the normal build, all tests (window tests under Xvfb)
#   ./test.sh --sanitize  an AddressSanitizer + UndefinedBehaviorSanitizer build,
#                         all tests but the window tests
# With QUORL_WERROR=ON in the environment (as CI sets it), a warning in the project's
# own code fails the build.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh

if [ "${1:-}" = "--sanitize" ]; then
    dir=build-sanitize
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORL_SANITIZE=ON -DQUORL_BENCH=OFF \
        -DQUORL_WERROR="${QUORL_WERROR:-OFF}"
    cmake --build "$dir" -j"$(nproc)"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$dir" --output-on-failure -LE window
else
    dir=build
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUORL_WERROR="${QUORL_WERROR:-OFF}"
    cmake --build "$dir" -j"$(nproc)"
    ctest --test-dir "$dir" --output-on-failure
fi
