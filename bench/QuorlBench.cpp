// The benchmark of the computation: for realistic cross-sections at several system
// sizes N, the phases of a run (meshing, fill, LU factorisation, solves) and its peak
// memory, beside the straightforward path (one NodeIntegral call per coefficient on one
// thread, Decompose and SolveSystem) and a bare OpenBLAS dgetrf of the same N; then the
// whole quorl program on a generated input file. Every configuration runs in a process
// of its own, so that its peak resident memory is its own.
//
//   quorl_bench            the full benchmark (N about 1000, 2000, 4000, 8000)
//   quorl_bench --short    a quick look (N about 500 and 1000, one repetition)
//   options: --repeat R (repetitions, median taken; default 5), --program PATH (the quorl
//   executable), --plain-limit S (skip the straightforward path where it would take
//   longer than S seconds; default 60)

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchGeometry.h"
#include "BenchProcess.h"
#include "core/MessageChannel.h"
#include "run/Compute.h"
#include "solver/InductanceSolver.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
int openblas_get_num_threads(void);
int openblas_get_parallel(void);
char* openblas_get_corename(void);
}

namespace quorl::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

BenchGeometry GeometryNamed(const std::string& name) {
    for (BenchGeometry g :
         {BenchGeometry::kMicrostrip, BenchGeometry::kCoupledStripline, BenchGeometry::kCoax}) {
        if (Name(g) == name) return g;
    }
    std::fprintf(stderr, "quorl_bench: unknown geometry %s\n", name.c_str());
    std::exit(2);
}

void DiscardReports() {
    InstallWindowSink([](const std::string&) {});
}

double Median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}

// ---- Child processes: each measures one configuration and prints one line. ----

/// run GEOMETRY N THREADS fast|plain: a whole solver run; prints N and the phases.
int ChildSolverRun(BenchGeometry geometry, int size, int threads, bool plain) {
    DiscardReports();
    omp_set_num_threads(threads);
    using Solver = InductanceSolver;
    SolverOptions options;
    options.factorisation =
        plain ? LuFactorisation::Backend::Elimination : LuFactorisation::Backend::Lapack;
    options.fill = plain ? Solver::FillMethod::Plain : Solver::FillMethod::Shared;
    Solver solver(MakeBenchProblem(geometry, size), options);
    const auto start = Clock::now();
    if (!solver.Run().ok()) return 1;
    const double run = Since(start);
    const PhaseTimes& t = solver.phaseTimes();
    std::printf("%d %.6f %.6f %.6f %.6f %.6f %.6f\n", static_cast<int>(solver.systemSize()), t.mesh,
                t.allocate, t.fill, t.factorise, t.solve, run);
    return 0;
}

/// compute GEOMETRY N THREADS: a default run through the front door (the file's mesh and
/// the companion meshes of its estimated error); prints N and its seconds.
int ChildCompute(BenchGeometry geometry, int size, int threads) {
    DiscardReports();
    RunSettings settings;
    settings.threads = threads;
    RunObserver silent;
    const Problem problem = MakeBenchProblem(geometry, size);
    const auto start = Clock::now();
    const RunRecord record = Compute(problem, settings, silent);
    const double seconds = Since(start);
    if (!record.solve->ok() || !record.solve->meshEstimate) return 1;
    std::printf("%lld %.6f\n", static_cast<long long>(record.solve->systemSize), seconds);
    return 0;
}

/// Starts the process's OpenMP threads (the first parallel region creates them); returns
/// its seconds.
double StartThreads() {
    const auto start = Clock::now();
#pragma omp parallel
    {
        volatile int started = 1;
        (void)started;
    }
    return Since(start);
}

/// Fills one process makes in a row (fill child).
constexpr int kFillsPerProcess = 7;

/// fill GEOMETRY N THREADS: meshing once, then kFillsPerProcess times allocation and
/// the shared fill; prints N, the median fill's seconds, the first fill's seconds and
/// the seconds the start of the threads took before them. The threads' start is a cost
/// of the process, once (in a run it falls in the fill), printed apart so that the
/// speed-up on more threads is that of the fill's work. The first fill of a process also
/// pays for the first touches of its code and heap; the median is the fill of a process
/// that computes again, as the window does.
int ChildFill(BenchGeometry geometry, int size, int threads) {
    DiscardReports();
    omp_set_num_threads(threads);
    InductanceSolver solver(MakeBenchProblem(geometry, size));
    if (!solver.CheckConductors()) return 1;
    solver.Mesh();
    const double threadStart = StartThreads();
    std::vector<double> fills;
    for (int k = 0; k < kFillsPerProcess; ++k) {
        solver.ReleaseArrays();  // the next block is new to the process too
        if (!solver.AllocateArrays()) return 1;
        const auto start = Clock::now();
        solver.Fill();
        fills.push_back(Since(start));
    }
    const double first = fills.front();
    std::printf("%lld %.6f %.6f %.6f\n", static_cast<long long>(solver.systemSize()), Median(fills),
                first, threadStart);
    return 0;
}

/// dgetrf N: a bare OpenBLAS dgetrf of a random N x N matrix; prints N and its seconds.
int ChildDgetrf(int n) {
    std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& v : a) v = uniform(random);
    std::vector<int> pivots(static_cast<std::size_t>(n));
    int info = 0;
    StartThreads();  // they exist already when a run factorises (the fill started them)
    const auto start = Clock::now();
    dgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
    const double seconds = Since(start);
    if (info < 0) return 1;
    std::printf("%d %.6f\n", n, seconds);
    return 0;
}

int ChildMain(int argc, char** argv) {
    const std::string what = argc > 2 ? argv[2] : "";
    if (what == "idle") return 0;
    if (what == "dgetrf" && argc == 4) return ChildDgetrf(std::atoi(argv[3]));
    if (what == "fill" && argc == 6) {
        return ChildFill(GeometryNamed(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (what == "compute" && argc == 6) {
        return ChildCompute(GeometryNamed(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (what == "run" && argc == 7) {
        return ChildSolverRun(GeometryNamed(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                              std::string(argv[6]) == "plain");
    }
    std::fprintf(stderr, "quorl_bench: bad child arguments\n");
    return 2;
}

// ---- The parent: runs the children, takes medians, prints the tables. ----

struct Options {
    bool quick = false;
    int repeat = 5;
    std::string program = QUORL_PROGRAM_PATH;
    double plainLimit = 60.0;
};

/// Numbers from a child's output line.
std::vector<double> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> numbers;
    double v;
    while (in >> v) numbers.push_back(v);
    return numbers;
}

/// The numbers a child configuration printed in each of its runs, and the largest peak
/// memory of those runs.
class Samples {
public:
    explicit Samples(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

    /// One more run of the child; exits the benchmark when it fails.
    void Add() {
        std::vector<std::string> childArguments{"--child"};
        childArguments.insert(childArguments.end(), arguments_.begin(), arguments_.end());
        const ChildRun run = RunChild(SelfPath(), childArguments, true);
        if (!run.ok) {
            std::string command;
            for (const std::string& a : arguments_) command += " " + a;
            std::fprintf(stderr, "quorl_bench: child failed:%s\n", command.c_str());
            std::exit(1);
        }
        runs_.push_back(Numbers(run.out));
        peakMb_ = std::max(peakMb_, run.peakMb);
    }
    /// The median of each printed number over the runs.
    std::vector<double> Medians() const {
        std::vector<double> medians;
        for (std::size_t i = 0; i < runs_.front().size(); ++i) {
            std::vector<double> column;
            for (const auto& run : runs_) column.push_back(run[i]);
            medians.push_back(Median(column));
        }
        return medians;
    }
    double peakMb() const { return peakMb_; }

private:
    std::vector<std::string> arguments_;
    std::vector<std::vector<double>> runs_;
    double peakMb_ = 0.0;
};

struct Phases {
    double mesh = 0, allocate = 0, fill = 0, factorise = 0, solve = 0, run = 0;
};

Phases PhasesOf(const std::vector<double>& m) { return {m[1], m[2], m[3], m[4], m[5], m[6]}; }

struct Row {
    int n = 0;
    Phases fast;
    double fastPeakMb = 0;
    /// The fill on one thread and on all: the median over a process's fills, the first
    /// fill of a process, and the start of the threads before it.
    double fillOneThread = 0, fillTwoThreads = 0;
    double firstFillOneThread = 0, firstFillTwoThreads = 0, threadStart = 0;
    double dgetrf = 0, dgetrfPeakMb = 0;
    bool plainMeasured = false;
    double plainPredicted = 0;  // seconds, when skipped
    Phases plain;
    double plainPeakMb = 0;
};

/// One N x N matrix of doubles plus 5 % plus 50 MB, in 10^6 bytes.
double MemoryBoundMb(int n) { return 8.0 * n * n * 1.05 / 1e6 + 50.0; }

/// The least-squares slope of ln(seconds) against ln(N).
double FittedExponent(const std::vector<int>& sizes, const std::vector<double>& seconds) {
    const std::size_t count = sizes.size();
    if (count < 2) return NAN;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = std::log(sizes[i]), y = std::log(seconds[i]);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    return (count * sxy - sx * sy) / (count * sxx - sx * sx);
}

/// The problem as a .quorlin file that computes in batch.
void WriteInputFile(const Problem& problem, const std::string& path) {
    std::ofstream out(path);
    out << "cc Benchmark cross-section, N = " << SystemSizeOf(problem) << "\n";
    char line[512];
    for (const BoundaryElement& e : problem.elements) {
        if (e.kind == Circle) {
            std::snprintf(line, sizeof line, "el c %d %d %.17g %.17g %.17g %d\n", e.conductor, e.ni,
                          e.x1, e.y1, e.radius, e.anticlockwise ? 0 : 1);
        } else {
            std::snprintf(line, sizeof line, "el s %d %d %.17g %.17g %.17g %.17g\n", e.conductor,
                          e.ni, e.x1, e.y1, e.x2, e.y2);
        }
        out << line;
    }
    out << "lambda";
    for (double lambda : problem.lambdas) {
        std::snprintf(line, sizeof line, " %.17g", lambda);
        out << line;
    }
    out << "\ninvisible\n";
}

const char* Mark(bool met) { return met ? "met" : "NOT met"; }

int ParentMain(const Options& options) {
    const std::vector<int> targets =
        options.quick ? std::vector<int>{500, 1000} : std::vector<int>{1000, 2000, 4000, 8000};
    const int repeat = options.quick ? 1 : options.repeat;
    const int threads = omp_get_max_threads();
    const std::string loadAtStart = LoadAverage();

    const int parallel = openblas_get_parallel();
    std::printf("Quorl benchmark%s: %d OpenMP threads; OpenBLAS %s, %d threads, %s kernels\n",
                options.quick ? " (short)" : "", threads,
                parallel == 2   ? "built for OpenMP"
                : parallel == 1 ? "with its own threads"
                                : "sequential",
                openblas_get_num_threads(), openblas_get_corename());
    std::printf("Load average at start: %s\n", loadAtStart.c_str());
    std::printf(
        "Medians of %d repetition(s); every configuration runs in a process of its own. Times "
        "in seconds,\nmemory in MB (10^6 bytes, peak resident set of the process).\n",
        repeat);
    Samples idle({"idle"});
    idle.Add();
    std::printf("A benchmark process that computes nothing peaks at %.1f MB.\n\n", idle.peakMb());

    const BenchGeometry geometries[] = {BenchGeometry::kMicrostrip,
                                        BenchGeometry::kCoupledStripline, BenchGeometry::kCoax};
    std::vector<std::pair<BenchGeometry, std::vector<Row>>> results;
    for (const BenchGeometry geometry : geometries) {
        const std::string name = Name(geometry);
        std::vector<Row> rows;
        for (const int target : targets) {
            const int n = SystemSizeOf(MakeBenchProblem(geometry, target));
            if (!rows.empty() && n == rows.back().n) {
                std::printf(
                    "%s: N = %d asked for, %d reached: a circle takes at most 500 "
                    "intervals, so the coax stops growing there.\n",
                    name.c_str(), target, n);
                continue;
            }
            Row row;
            row.n = n;
            const std::string size = std::to_string(target);
            // The repetitions of the configurations alternate, so that a change of the
            // machine's load falls on all of them alike.
            Samples fast({"run", name, size, std::to_string(threads), "fast"});
            Samples fillOne({"fill", name, size, "1"});
            Samples fillAll({"fill", name, size, std::to_string(threads)});
            Samples bare({"dgetrf", std::to_string(n)});
            for (int r = 0; r < repeat; ++r) {
                fast.Add();
                fillOne.Add();
                fillAll.Add();
                bare.Add();
            }
            row.fast = PhasesOf(fast.Medians());
            row.fastPeakMb = fast.peakMb();
            row.fillOneThread = fillOne.Medians()[1];
            row.fillTwoThreads = fillAll.Medians()[1];
            row.firstFillOneThread = fillOne.Medians()[2];
            row.firstFillTwoThreads = fillAll.Medians()[2];
            row.threadStart = fillAll.Medians()[3];
            row.dgetrf = bare.Medians()[1];
            row.dgetrfPeakMb = bare.peakMb();

            // The straightforward path: fill ~ N^2, elimination ~ N^3, from the last size.
            double predicted = 0.0;
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                if (!it->plainMeasured) continue;
                const double s = static_cast<double>(n) / it->n;
                predicted =
                    (it->plain.mesh + it->plain.allocate + it->plain.fill + it->plain.solve) * s *
                        s +
                    it->plain.factorise * s * s * s;
                break;
            }
            if (predicted <= options.plainLimit) {
                Samples plain({"run", name, size, "1", "plain"});
                for (int r = 0; r < (predicted > 10.0 ? 1 : repeat); ++r) plain.Add();
                row.plain = PhasesOf(plain.Medians());
                row.plainPeakMb = plain.peakMb();
                row.plainMeasured = true;
            } else {
                row.plainPredicted = predicted;
            }
            rows.push_back(row);
            std::fflush(stdout);
        }
        results.emplace_back(geometry, rows);
    }

    // The fast path, phase by phase.
    for (const auto& [geometry, rows] : results) {
        std::printf("\n%s: shared fill (%d threads) and LAPACK\n", Name(geometry).c_str(), threads);
        std::printf(
            "      N    mesh   alloc    fill      LU   solve     run | dgetrf  LU/dgetrf |  "
            "peak MB  bound MB\n");
        for (const Row& r : rows) {
            std::printf(
                "  %5d  %6.3f  %6.3f  %6.3f  %6.3f  %6.3f  %6.3f | %6.3f  %9.2f | %8.1f  "
                "%8.1f\n",
                r.n, r.fast.mesh, r.fast.allocate, r.fast.fill, r.fast.factorise, r.fast.solve,
                r.fast.run, r.dgetrf, r.fast.factorise / r.dgetrf, r.fastPeakMb,
                MemoryBoundMb(r.n));
        }
    }

    // The fill on one thread and on all.
    std::printf(
        "\nThe shared fill on 1 and %d threads: the median of %d fills in one process, the "
        "first fill\nof a process, and the start of the %d threads (once a process, before "
        "its first fill)\n",
        threads, kFillsPerProcess, threads);
    for (const auto& [geometry, rows] : results) {
        std::printf("  %s\n", Name(geometry).c_str());
        std::printf(
            "      N  1 thread  %d threads  speed-up | first: 1 thread  %d threads  speed-up | "
            "start ms\n",
            threads, threads);
        for (const Row& r : rows) {
            std::printf("  %5d  %8.4f  %9.4f  %8.2f | %15.4f  %9.4f  %8.2f | %8.2f\n", r.n,
                        r.fillOneThread, r.fillTwoThreads, r.fillOneThread / r.fillTwoThreads,
                        r.firstFillOneThread, r.firstFillTwoThreads,
                        r.firstFillOneThread / r.firstFillTwoThreads, r.threadStart * 1e3);
        }
    }

    // The straightforward path beside it.
    for (const auto& [geometry, rows] : results) {
        std::printf(
            "\n%s: straightforward path (plain fill on 1 thread, Decompose/SolveSystem)"
            "\n",
            Name(geometry).c_str());
        std::printf(
            "      N    fill      LU   solve     run |  peak MB | run ratio  fill ratio  LU "
            "ratio\n");
        for (const Row& r : rows) {
            if (!r.plainMeasured) {
                std::printf("  %5d  skipped: would take about %.0f s (limit %.0f s)\n", r.n,
                            r.plainPredicted, options.plainLimit);
                continue;
            }
            std::printf("  %5d  %6.2f  %6.2f  %6.3f  %6.2f | %8.1f | %9.1f  %10.1f  %8.1f\n", r.n,
                        r.plain.fill, r.plain.factorise, r.plain.solve, r.plain.run, r.plainPeakMb,
                        r.plain.run / r.fast.run, r.plain.fill / r.fast.fill,
                        r.plain.factorise / r.fast.factorise);
        }
    }

    // Time against N.
    std::printf("\nTime against N (shared fill and LAPACK), with the fitted exponent t ~ N^p\n");
    for (const auto& [geometry, rows] : results) {
        std::vector<int> sizes;
        std::vector<double> fill, factorise;
        std::printf("  %s:", Name(geometry).c_str());
        for (const Row& r : rows) {
            sizes.push_back(r.n);
            fill.push_back(r.fast.fill);
            factorise.push_back(r.fast.factorise);
            std::printf("  N=%d fill %.3f LU %.3f;", r.n, r.fast.fill, r.fast.factorise);
        }
        std::printf("\n      p(fill) = %.2f   p(LU) = %.2f\n", FittedExponent(sizes, fill),
                    FittedExponent(sizes, factorise));
    }

    // The whole program on a generated input file.
    const int programTarget = options.quick ? 1000 : 4000;
    const Problem programProblem = MakeBenchProblem(BenchGeometry::kMicrostrip, programTarget);
    const int programN = SystemSizeOf(programProblem);
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("quorl-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::string input = (directory / "microstrip.quorlin").string();
    WriteInputFile(programProblem, input);
    std::vector<double> programSeconds;
    double programPeak = 0.0;
    bool programOk = true;
    Samples programBare({"dgetrf", std::to_string(programN)});
    for (int r = 0; r < repeat; ++r) {
        const ChildRun run = RunChild(options.program, {input}, false);
        programOk = programOk && run.ok;
        programSeconds.push_back(run.seconds);
        programPeak = std::max(programPeak, run.peakMb);
        programBare.Add();
    }
    std::filesystem::remove_all(directory);
    const double programDgetrf = programBare.Medians()[1];
    const double programTime = Median(programSeconds);
    std::printf(
        "\nWhole program (quorl on a generated microstrip .quorlin with \"invisible\", start to "
        "exit,\nreport and log written): N = %d, %.3f s%s, peak %.1f MB; bare dgetrf %.3f s; "
        "ratio %.2f\n",
        programN, programTime, programOk ? "" : " (FAILED)", programPeak, programDgetrf,
        programTime / programDgetrf);

    // A default run with its estimated error (the front door: the file's mesh and its
    // companions) against a bare dgetrf of the same N, and the run without the estimate.
    const int estimateTarget = options.quick ? 1000 : 3800;
    const int estimateN =
        SystemSizeOf(MakeBenchProblem(BenchGeometry::kMicrostrip, estimateTarget));
    Samples withEstimate(
        {"compute", "microstrip", std::to_string(estimateTarget), std::to_string(threads)});
    Samples withoutEstimate(
        {"run", "microstrip", std::to_string(estimateTarget), std::to_string(threads), "fast"});
    Samples estimateBare({"dgetrf", std::to_string(estimateN)});
    for (int r = 0; r < repeat; ++r) {
        withEstimate.Add();
        withoutEstimate.Add();
        estimateBare.Add();
    }
    const double estimateRun = withEstimate.Medians()[1];
    const double plainRun = withoutEstimate.Medians()[6];
    const double estimateDgetrf = estimateBare.Medians()[1];
    std::printf(
        "\nDefault run with its estimated error (microstrip, N = %d): %.3f s; without the "
        "estimate %.3f s; bare dgetrf %.3f s; ratios %.2f and %.2f\n",
        estimateN, estimateRun, plainRun, estimateDgetrf, estimateRun / estimateDgetrf,
        plainRun / estimateDgetrf);

    // The targets.
    std::printf("\nTargets\n");
    std::printf(
        "  default run with its estimate at N = %d (microstrip) %.2f times a bare dgetrf "
        "(target 1.1): %s\n",
        estimateN, estimateRun / estimateDgetrf, Mark(estimateRun <= 1.1 * estimateDgetrf));
    for (const auto& [geometry, rows] : results) {
        if (geometry != BenchGeometry::kMicrostrip) continue;
        for (const Row& r : rows) {
            if (std::abs(r.n - 2000) > 100 || !r.plainMeasured) continue;
            const double ratio = r.plain.run / r.fast.run;
            std::printf(
                "  run at N = %d (microstrip) %.1f times faster than the "
                "straightforward path (target 25): %s\n",
                r.n, ratio, Mark(ratio >= 25.0));
        }
    }
    std::printf(
        "  whole program at N = %d (microstrip) %.2f times a bare dgetrf (target 2): "
        "%s\n",
        programN, programTime / programDgetrf,
        Mark(programOk && programTime <= 2.0 * programDgetrf));
    double worstLu = 0.0, worstSpeedup = 1e9, worstFirstSpeedup = 1e9, worstMemory = 0.0;
    for (const auto& [geometry, rows] : results) {
        for (const Row& r : rows) {
            worstLu = std::max(worstLu, r.fast.factorise / r.dgetrf);
            if (r.n >= 1500) {
                worstSpeedup = std::min(worstSpeedup, r.fillOneThread / r.fillTwoThreads);
                worstFirstSpeedup =
                    std::min(worstFirstSpeedup, r.firstFillOneThread / r.firstFillTwoThreads);
            }
            worstMemory = std::max(worstMemory, r.fastPeakMb / MemoryBoundMb(r.n));
        }
    }
    std::printf("  LU phase at most %.2f times a bare dgetrf (target 1.2): %s\n", worstLu,
                Mark(worstLu <= 1.2));
    if (worstSpeedup < 1e9) {
        std::printf(
            "  fill on %d threads at least %.2f times faster than on 1, N >= 1500 "
            "(target 1.8): %s\n    (a process's first fill: at least %.2f times)\n",
            threads, worstSpeedup, Mark(worstSpeedup >= 1.8), worstFirstSpeedup);
    }
    std::printf("  peak memory at most %.2f of N^2 doubles + 5 %% + 50 MB (target 1): %s\n",
                worstMemory, Mark(worstMemory <= 1.0));
    std::printf("\nLoad average at start: %s; at end: %s\n", loadAtStart.c_str(),
                LoadAverage().c_str());
    return 0;
}

}  // namespace
}  // namespace quorl::bench

int main(int argc, char** argv) {
    using namespace quorl::bench;
    if (argc > 1 && std::string(argv[1]) == "--child") return ChildMain(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--short") {
            options.quick = true;
        } else if (a == "--repeat" && i + 1 < argc) {
            options.repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--program" && i + 1 < argc) {
            options.program = argv[++i];
        } else if (a == "--plain-limit" && i + 1 < argc) {
            options.plainLimit = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: quorl_bench [--short] [--repeat R] [--program PATH] "
                         "[--plain-limit SECONDS]\n");
            return 2;
        }
    }
    return ParentMain(options);
}
