#!/usr/bin/env bash
# ThreadSanitizer run of the parallel fill and the factorisation: a clang build whose
# OpenMP runtime (libomp) reports its barriers and task hand-offs to the sanitizer
# through the Archer tool, and the solver tests that fill and factorise, with 2 threads
# and with 4 (more threads than this machine may have cores).
#   scripts/tsan.sh    builds build-tsan (only solver_tests and numerics_tests) and runs them
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-tsan
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORL_TSAN=ON -DQUORL_GUI=OFF -DQUORL_BENCH=OFF -DQUORL_WERROR="${QUORL_WERROR:-OFF}" > /dev/null
cmake --build "$dir" -j"$(nproc)" --target solver_tests numerics_tests

# libomp-dev puts it in clang's library folder, two levels above its resource folder.
archer="$(realpath -m "$(clang++ -print-resource-dir)/../../libarcher.so")"
if [ ! -f "$archer" ]; then
    echo "tsan.sh: libarcher.so (libomp-dev) not found; libomp's synchronisation would be invisible" >&2
    exit 1
fi
# ignore_noninstrumented_modules: the runtimes' own accesses (libomp, OpenBLAS) are not
# reported; every access of the project's code is, and Archer orders them by libomp's
# barriers and locks.
# The fill (both kinds, on a mirror, parabolas and several conductors), the lazily built
# source quadratures, the parallel fault-in of the matrix, the factorisation, the solves
# and the electrostatic solve (its copy and its products run in parallel from a few
# hundred unknowns), the conductors' elimination (its reordering runs in parallel); the
# hand-written elimination runs on one thread and is left out.
shared='Examples/ExampleTest.SharedFillGivesThePlainFillsSystemAndInductances'
filter="InductanceSolverTest.*:$shared/wire_over_mirror:$shared/parabolic_edges"
filter+=":$shared/coupled_microstrips:TransmissionLineTest.CoaxCapacitanceIsExactForAnyLambda"
for threads in 2 4; do
    echo "ThreadSanitizer, $threads threads"
    OMP_NUM_THREADS=$threads OMP_TOOL_LIBRARIES="$archer" ARCHER_OPTIONS=verbose=1 \
        TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1" \
        "$dir/tests/solver/solver_tests" --gtest_filter="$filter" --gtest_brief=1
    OMP_NUM_THREADS=$threads OMP_TOOL_LIBRARIES="$archer" ARCHER_OPTIONS=verbose=1 \
        TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1" \
        "$dir/tests/numerics/numerics_tests" --gtest_filter='DenseMatrixTest.*:GroupEliminationTest.*' --gtest_brief=1
done
