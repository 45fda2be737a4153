#!/usr/bin/env bash
# Soak run of the examples; not part of the tests. Prints what it measured and exits
# non-zero when a check fails.
#   scripts/soak.sh [COUNT [PROCESSES [LEAK_COUNT]]]
#   1. COUNT computations (default 1000) in one process through the library: every
#      log identical to the first of its example, the heap the same after every round;
#   2. PROCESSES separate runs of quorl (default 200): identical standard output and
#      log every time, exit status 0, the peak memory of every run;
#   3. leaks: every example once under valgrind --leak-check=full, and LEAK_COUNT
#      (default 21) in-process computations in an AddressSanitizer build with
#      LeakSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-1000}"
processes="${2:-200}"
leakCount="${3:-21}"

bash scripts/install-deps.sh
cmake -S . -B build-soak -DCMAKE_BUILD_TYPE=Release -DQUORL_GUI=OFF -DQUORL_TESTS=OFF > /dev/null
cmake --build build-soak -j2 --target quorl quorl_soak > /dev/null
cmake -S . -B build-soak-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORL_GUI=OFF -DQUORL_TESTS=OFF \
    -DQUORL_SANITIZE=ON > /dev/null
cmake --build build-soak-asan -j2 --target quorl_soak > /dev/null

status=0
echo "== in one process"
build-soak/bench/quorl_soak "$count" || status=1

echo "== in $processes processes"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
examples=(examples/*.quorlin)
for e in "${examples[@]}"; do cp "$e" "$work/"; done
declare -A firstOut firstLog lowKiB highKiB
differing=0
failed=0
start=$SECONDS
for ((i = 0; i < processes; i++)); do
    name="$(basename "${examples[i % ${#examples[@]}]}")"
    input="$work/$name"
    if ! /usr/bin/time -f %M -o "$work/rss" build-soak/src/quorl "$input" > "$work/out" 2> "$work/err"; then
        failed=$((failed + 1))
    fi
    kib="$(tail -n 1 "$work/rss")"
    if [[ -z "${firstOut[$name]+set}" ]]; then
        firstOut[$name]="$(cat "$work/out")"
        firstLog[$name]="$(cat "$input.log")"
        lowKiB[$name]=$kib
        highKiB[$name]=$kib
    else
        [[ "$(cat "$work/out")" == "${firstOut[$name]}" && "$(cat "$input.log")" == "${firstLog[$name]}" ]] ||
            differing=$((differing + 1))
        ((kib < lowKiB[$name])) && lowKiB[$name]=$kib
        ((kib > highKiB[$name])) && highKiB[$name]=$kib
    fi
done
echo "processes: $processes runs in $((SECONDS - start)) s, failed $failed, outputs differing from the first $differing"
for e in "${examples[@]}"; do
    name="$(basename "$e")"
    echo "  $name: peak resident ${lowKiB[$name]}..${highKiB[$name]} KiB"
done
((failed == 0 && differing == 0)) || status=1

echo "== leaks: valgrind, each example once"
for e in "${examples[@]}"; do
    name="$(basename "$e")"
    if OMP_NUM_THREADS=1 valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect \
        --error-exitcode=3 --log-file="$work/valgrind" build-soak/src/quorl "$work/$name" > /dev/null; then
        echo "  $name: $(grep -E 'definitely lost|ERROR SUMMARY' "$work/valgrind" | sed 's/^==[0-9]*== *//' | paste -sd';')"
    else
        echo "  $name: FAILED"
        cat "$work/valgrind"
        status=1
    fi
done

echo "== leaks: LeakSanitizer, $leakCount computations in one process"
if ASAN_OPTIONS=detect_leaks=1 build-soak-asan/bench/quorl_soak "$leakCount"; then
    echo "LeakSanitizer: no leak reported"
else
    echo "LeakSanitizer: FAILED"
    status=1
fi
exit $status
