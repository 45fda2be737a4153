#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs one of them with one worker:
#   scripts/fuzz.sh reader|solver|options|writers SECONDS [extra libFuzzer options]
# The seed corpus is tests/fuzz/corpus and tests/fuzz/regressions (tests/fuzz/options-corpus
# for the options harness, whose inputs are command lines); inputs the fuzzer
# finds interesting go to tests/fuzz/corpus-work/HARNESS (not kept in the repo), and a
# crashing input to build-fuzz/artifacts/. Keep a crash as tests/fuzz/regressions/NAME.quorlin
# once it is fixed: the regression tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."

harness="${1:-}"
seconds="${2:-}"
if [[ "$harness" != reader && "$harness" != solver && "$harness" != options &&
      "$harness" != writers ]] || ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh reader|solver|options|writers SECONDS [libFuzzer options]" >&2
    exit 2
fi
shift 2

bash scripts/install-deps.sh
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORL_FUZZ=ON -DQUORL_GUI=OFF -DQUORL_TESTS=OFF -DQUORL_BENCH=OFF > /dev/null
cmake --build build-fuzz -j2 --target "quorl_fuzz_$harness"

work="tests/fuzz/corpus-work/$harness"
mkdir -p "$work" build-fuzz/artifacts
# One thread for the fill and the factorisation: the fuzzer's own worker is the only one.
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
# The options harness reads command lines (arguments separated by NUL bytes), the others
# .quorlin files.
if [ "$harness" = options ]; then
    seeds=(tests/fuzz/options-corpus)
    dict=()
else
    seeds=(tests/fuzz/corpus tests/fuzz/regressions)
    dict=(-dict=tests/fuzz/quorlin.dict)
fi
exec "build-fuzz/tests/fuzz/quorl_fuzz_$harness" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix=build-fuzz/artifacts/"$harness"- "$@" \
    "$work" "${seeds[@]}"
