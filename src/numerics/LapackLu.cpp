#include "numerics/LapackLu.h"

#include <dlfcn.h>
#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "numerics/ProcessResources.h"

// The LAPACK routines come from the library the process already holds (a program or
// module linked with OpenBLAS) or, when it holds none, from QUORL_LAPACK_LIBRARY loaded at
// the first factorisation: OpenBLAS takes a buffer per thread when it is loaded, and
// retries a buffer it cannot get for ever, so it is loaded only once its buffers fit.
extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info)
    __attribute__((weak));
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t transLength)
    __attribute__((weak));
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info)
    __attribute__((weak));
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda,
             const int* ipiv, float* b, const int* ldb, int* info, std::size_t transLength)
    __attribute__((weak));
void dlaswp_(const int* n, double* a, const int* lda, const int* k1, const int* k2, const int* ipiv,
             const int* incx) __attribute__((weak));
void slaswp_(const int* n, float* a, const int* lda, const int* k1, const int* k2, const int* ipiv,
             const int* incx) __attribute__((weak));
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb, std::size_t sideLength, std::size_t uploLength,
            std::size_t transaLength, std::size_t diagLength) __attribute__((weak));
void strsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const float* alpha, const float* a, const int* lda, float* b,
            const int* ldb, std::size_t sideLength, std::size_t uploLength,
            std::size_t transaLength, std::size_t diagLength) __attribute__((weak));
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t transaLength,
            std::size_t transbLength) __attribute__((weak));
void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const float* alpha, const float* a, const int* lda, const float* b, const int* ldb,
            const float* beta, float* c, const int* ldc, std::size_t transaLength,
            std::size_t transbLength) __attribute__((weak));
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, std::size_t jobzLength,
            std::size_t uploLength) __attribute__((weak));
void openblas_set_num_threads(int threads) __attribute__((weak));
int openblas_get_parallel() __attribute__((weak));
}

namespace quorl {

namespace {

/// The routines in use.
struct Routines {
    decltype(&dgetrf_) dgetrf = nullptr;
    decltype(&dgetrs_) dgetrs = nullptr;
    decltype(&sgetrf_) sgetrf = nullptr;
    decltype(&sgetrs_) sgetrs = nullptr;
    decltype(&dsyev_) dsyev = nullptr;
    decltype(&dlaswp_) dlaswp = nullptr;
    decltype(&slaswp_) slaswp = nullptr;
    decltype(&dtrsm_) dtrsm = nullptr;
    decltype(&strsm_) strsm = nullptr;
    decltype(&dgemm_) dgemm = nullptr;
    decltype(&sgemm_) sgemm = nullptr;
    decltype(&openblas_set_num_threads) setThreads = nullptr;  ///< null: not OpenBLAS
    decltype(&openblas_get_parallel) parallel = nullptr;       ///< null: not OpenBLAS
};

template <typename F>
void Find(void* library, const char* name, F& target) {
    target = reinterpret_cast<F>(::dlsym(library, name));
}

/// Loads the routines once; throws std::runtime_error when no LAPACK can be found.
const Routines& Lapack() {
    static std::mutex mutex;
    static std::optional<Routines> routines;
    const std::lock_guard<std::mutex> lock(mutex);
    if (routines) return *routines;
    Routines found;
    if (&dgetrf_ != nullptr) {
        found.dgetrf = &dgetrf_;
        found.dgetrs = &dgetrs_;
        found.sgetrf = &sgetrf_;
        found.sgetrs = &sgetrs_;
        found.dsyev = &dsyev_;
        found.dlaswp = &dlaswp_;
        found.slaswp = &slaswp_;
        found.dtrsm = &dtrsm_;
        found.strsm = &strsm_;
        found.dgemm = &dgemm_;
        found.sgemm = &sgemm_;
        found.setThreads = &openblas_set_num_threads;
        found.parallel = &openblas_get_parallel;
    } else {
        // OpenBLAS takes a buffer for each thread of this count when it loads; every call
        // then gives it the run's count (BlasCall).
        const char* const given = std::getenv("OPENBLAS_NUM_THREADS");
        const std::optional<std::string> userThreads =
            given ? std::optional<std::string>(given) : std::nullopt;
        ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
        void* const library = ::dlopen(QUORL_LAPACK_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
        if (userThreads) {
            ::setenv("OPENBLAS_NUM_THREADS", userThreads->c_str(), 1);
        } else {
            ::unsetenv("OPENBLAS_NUM_THREADS");
        }
        if (library == nullptr) {
            const char* reason = ::dlerror();
            throw std::runtime_error(std::string("Error: LAPACK can not be loaded: ") +
                                     (reason != nullptr ? reason : QUORL_LAPACK_LIBRARY) + ";");
        }
        Find(library, "dgetrf_", found.dgetrf);
        Find(library, "dgetrs_", found.dgetrs);
        Find(library, "sgetrf_", found.sgetrf);
        Find(library, "sgetrs_", found.sgetrs);
        Find(library, "dsyev_", found.dsyev);
        Find(library, "dlaswp_", found.dlaswp);
        Find(library, "slaswp_", found.slaswp);
        Find(library, "dtrsm_", found.dtrsm);
        Find(library, "strsm_", found.strsm);
        Find(library, "dgemm_", found.dgemm);
        Find(library, "sgemm_", found.sgemm);
        Find(library, "openblas_set_num_threads", found.setThreads);
        Find(library, "openblas_get_parallel", found.parallel);
        if (!found.dgetrf || !found.dgetrs || !found.sgetrf || !found.sgetrs || !found.dsyev ||
            !found.dlaswp || !found.slaswp || !found.dtrsm || !found.strsm || !found.dgemm ||
            !found.sgemm) {
            throw std::runtime_error(std::string("Error: LAPACK routines missing in ") +
                                     QUORL_LAPACK_LIBRARY + ";");
        }
    }
    routines = found;
    return *routines;
}

/// The address space OpenBLAS takes for each thread of a call, and once more for the
/// call itself (its compiled buffer of 128 MiB and the pages around it), with what a new
/// thread of the OpenMP pool adds (its stack, and the malloc arena it may reserve).
constexpr std::uint64_t kBlasBufferBytes = std::uint64_t{210} << 20;
/// Left over for everything else of a call.
constexpr std::uint64_t kBlasMarginBytes = std::uint64_t{16} << 20;

/// The buffers OpenBLAS holds: one per thread of the last call (or of its load), kept
/// while the count stays, and the calls' own, kept once taken.
struct HeldBuffers {
    std::mutex mutex;
    std::uint64_t threads = 0;
    bool call = false;
};

HeldBuffers& Held() {
    static HeldBuffers held;
    return held;
}

/// A LAPACK call's threads: the run's (OpenMP's count for this thread), fewer when the
/// buffers OpenBLAS would add do not fit in the address space left; std::bad_alloc when
/// not even one thread's do. Gives OpenBLAS the count, and restores OpenMP's at scope
/// end.
class BlasCall {
public:
    BlasCall() : wanted_(omp_get_max_threads()) {
        int threads = wanted_;
        {
            HeldBuffers& held = Held();
            const std::lock_guard<std::mutex> lock(held.mutex);
            if (const std::optional<std::uint64_t> left = AddressSpaceLeft()) {
                const std::uint64_t usable =
                    *left > kBlasMarginBytes ? *left - kBlasMarginBytes : 0;
                const std::uint64_t fit = usable / kBlasBufferBytes + held.threads;
                const std::uint64_t callBuffer = held.call ? 0 : 1;
                if (fit < 1 + callBuffer) throw std::bad_alloc();
                threads = static_cast<int>(
                    std::min<std::uint64_t>(fit - callBuffer, static_cast<std::uint64_t>(wanted_)));
            }
            routines_ = &Lapack();
            held.threads = static_cast<std::uint64_t>(threads);
            held.call = true;
        }
        if (threads != wanted_) omp_set_num_threads(threads);
        if (routines_->setThreads) routines_->setThreads(threads);
    }
    ~BlasCall() {
        if (omp_get_max_threads() != wanted_) omp_set_num_threads(wanted_);
    }
    BlasCall(const BlasCall&) = delete;
    BlasCall& operator=(const BlasCall&) = delete;
    const Routines* operator->() const { return routines_; }

private:
    int wanted_;
    const Routines* routines_ = nullptr;
};

/// The routines of one precision that factorise in panels.
template <typename T>
struct PanelRoutines {
    void (*getrf)(const int*, const int*, T*, const int*, int*, int*);
    void (*laswp)(const int*, T*, const int*, const int*, const int*, const int*, const int*);
    void (*trsm)(const char*, const char*, const char*, const char*, const int*, const int*,
                 const T*, const T*, const int*, T*, const int*, std::size_t, std::size_t,
                 std::size_t, std::size_t);
    void (*gemm)(const char*, const char*, const int*, const int*, const int*, const T*, const T*,
                 const int*, const T*, const int*, const T*, T*, const int*, std::size_t,
                 std::size_t);
};

/// Factorises the n x n matrix LAPACK sees in a (column after column, leading dimension
/// n) as dgetrf does, a panel of FactorisePanelWidth columns at a time, and asks `stop`
/// before each panel after the first: the panel's own factorisation, its interchanges
/// applied to the columns on both sides, the panel's rows of the columns to its right
/// solved with its unit lower triangle, and the trailing block updated by their product.
/// pivots receives the n interchanges (1-based, as dgetrf's).
template <typename T>
FactoriseOutcome FactoriseInPanels(const PanelRoutines<T>& lu, int n, T* a, int lda, int* pivots,
                                   const FactoriseStop& stop, double panelOperations) {
    const auto at = [lda, a](int row, int column) {
        return a + static_cast<std::size_t>(column) * static_cast<std::size_t>(lda) +
               static_cast<std::size_t>(row);
    };
    const int increment = 1;
    const T plusOne = 1;
    const T minusOne = -1;
    bool singular = false;
    for (int j = 0, width = 0; j < n; j += width) {
        if (j > 0 && stop()) return FactoriseOutcome::Stopped;
        const int height = n - j;
        width = FactorisePanelWidth(height, panelOperations);
        int info = 0;
        lu.getrf(&height, &width, at(j, j), &lda, pivots + j, &info);
        if (info < 0) throw std::logic_error("getrf: invalid argument " + std::to_string(-info));
        singular = singular || info > 0;
        for (int k = j; k < j + width; ++k) pivots[k] += j;
        const int first = j + 1;
        const int last = j + width;
        if (j > 0) lu.laswp(&j, a, &lda, &first, &last, pivots, &increment);
        const int rest = n - j - width;
        if (rest == 0) continue;
        lu.laswp(&rest, at(0, j + width), &lda, &first, &last, pivots, &increment);
        lu.trsm("L", "L", "N", "U", &width, &rest, &plusOne, at(j, j), &lda, at(j, j + width), &lda,
                1, 1, 1, 1);
        lu.gemm("N", "N", &rest, &rest, &width, &minusOne, at(j + width, j), &lda, at(j, j + width),
                &lda, &plusOne, at(j + width, j + width), &lda, 1, 1);
    }
    return singular ? FactoriseOutcome::Singular : FactoriseOutcome::Done;
}

/// Factorises the n x n block LAPACK sees at a (leading dimension lda): one dgetrf
/// without a stop, else in panels; pivots receives its n interchanges.
FactoriseOutcome FactoriseBlock(double* a, int n, int lda, int* pivots, const FactoriseStop& stop,
                                double panelOperations) {
    if (n == 0) return FactoriseOutcome::Done;
    const BlasCall lapack;
    if (!stop) {
        int info = 0;
        lapack->dgetrf(&n, &n, a, &lda, pivots, &info);
        if (info < 0) throw std::logic_error("dgetrf: invalid argument " + std::to_string(-info));
        return info == 0 ? FactoriseOutcome::Done : FactoriseOutcome::Singular;
    }
    const PanelRoutines<double> routines{lapack->dgetrf, lapack->dlaswp, lapack->dtrsm,
                                         lapack->dgemm};
    return FactoriseInPanels(routines, n, a, lda, pivots, stop, panelOperations);
}

}  // namespace

int FactorisePanelWidth(int m, double operations) {
    const double rows = m;
    const double fit = operations / (2.0 * rows * rows);
    if (fit >= rows) return m;
    return std::min(m, std::max(kFactorisePanel, static_cast<int>(fit) / 64 * 64));
}

int LapackParallelMode() {
    const BlasCall lapack;
    return lapack->parallel ? lapack->parallel() : -1;
}

// The block holds the matrix row after row, which LAPACK reads as its transpose
// (column after column). dgetrf therefore factorises the transpose, and dgetrs solves
// with the transposed option: (A^T)^T x = b.

bool LapackFactorise(DenseMatrix& a, std::vector<int>& pivots) {
    return LapackFactorise(a, pivots, {}) == FactoriseOutcome::Done;
}

FactoriseOutcome LapackFactorise(DenseMatrix& a, std::vector<int>& pivots,
                                 const FactoriseStop& stop, double panelOperations) {
    if (a.rows() != a.columns()) throw std::logic_error("LapackFactorise: matrix not square");
    const int n = a.rows();
    pivots.assign(static_cast<std::size_t>(n) + 1, 0);
    return FactoriseBlock(a.data(), n, n, pivots.data() + 1, stop, panelOperations);
}

void LapackSolve(const DenseMatrix& a, const std::vector<int>& pivots, double* b) {
    LapackSolve(a, pivots, b, 1);
}

void LapackSolve(const DenseMatrix& a, const std::vector<int>& pivots, double* b, int count) {
    const int n = a.rows();
    if (n == 0) return;
    if (pivots.size() != static_cast<std::size_t>(n) + 1) {
        throw std::logic_error("LapackSolve: pivots of another matrix");
    }
    if (count <= 0) return;
    const char trans = 'T';
    const int nrhs = count;
    int info = 0;
    const BlasCall lapack;
    lapack->dgetrs(&trans, &n, &nrhs, a.data(), &n, pivots.data() + 1, b, &n, &info, 1);
    if (info < 0) throw std::logic_error("dgetrs: invalid argument " + std::to_string(-info));
}

bool LapackSolveTransposed(DenseMatrix& a, double* b, int count) {
    if (a.rows() != a.columns()) throw std::logic_error("LapackSolveTransposed: not square");
    const int n = a.rows();
    if (n == 0 || count <= 0) return true;
    std::vector<int> pivots(static_cast<std::size_t>(n));
    int info = 0;
    const BlasCall lapack;
    lapack->dgetrf(&n, &n, a.data(), &n, pivots.data(), &info);
    if (info < 0) throw std::logic_error("dgetrf: invalid argument " + std::to_string(-info));
    if (info > 0) return false;
    const char trans = 'N';
    lapack->dgetrs(&trans, &n, &count, a.data(), &n, pivots.data(), b, &n, &info, 1);
    if (info < 0) throw std::logic_error("dgetrs: invalid argument " + std::to_string(-info));
    return true;
}

FactoriseOutcome LapackFactoriseBlock(double* a, int n, int lda, std::vector<int>& pivots,
                                      const FactoriseStop& stop, double panelOperations) {
    pivots.assign(static_cast<std::size_t>(n), 0);
    return FactoriseBlock(a, n, lda, pivots.data(), stop, panelOperations);
}

void LapackSolveTransposedFromRight(const double* factors, int n, int lda,
                                    const std::vector<int>& pivots, double* b, int m, int ldb) {
    if (n == 0 || m <= 0) return;
    if (pivots.size() != static_cast<std::size_t>(n)) {
        throw std::logic_error("LapackSolveTransposedFromRight: pivots of another matrix");
    }
    // a = P L U, so x t(a) = x t(U) t(L) t(P) = b gives x t(U) t(L) = b P: the columns of b
    // swapped in the interchanges' order, then the two triangles.
    const auto column = [b, ldb](int j) {
        return b + static_cast<std::size_t>(j) * static_cast<std::size_t>(ldb);
    };
    for (int j = 0; j < n; ++j) {
        const int other = pivots[static_cast<std::size_t>(j)] - 1;
        if (other != j) std::swap_ranges(column(j), column(j) + m, column(other));
    }
    const double one = 1.0;
    const BlasCall lapack;
    lapack->dtrsm("R", "L", "T", "U", &m, &n, &one, factors, &lda, b, &ldb, 1, 1, 1, 1);
    lapack->dtrsm("R", "U", "T", "N", &m, &n, &one, factors, &lda, b, &ldb, 1, 1, 1, 1);
}

void LapackMultiplySubtract(int m, int n, int k, const double* a, int lda, const double* b, int ldb,
                            double* c, int ldc) {
    if (m <= 0 || n <= 0 || k <= 0) return;
    const char trans = 'N';
    const double minusOne = -1.0;
    const double one = 1.0;
    const BlasCall lapack;
    lapack->dgemm(&trans, &trans, &m, &n, &k, &minusOne, a, &lda, b, &ldb, &one, c, &ldc, 1, 1);
}

bool LapackFactoriseSingle(float* a, int n, std::vector<int>& pivots) {
    pivots.assign(static_cast<std::size_t>(n), 0);
    if (n == 0) return true;
    int info = 0;
    const BlasCall lapack;
    lapack->sgetrf(&n, &n, a, &n, pivots.data(), &info);
    if (info < 0) throw std::logic_error("sgetrf: invalid argument " + std::to_string(-info));
    return info == 0;
}

FactoriseOutcome LapackFactoriseSingle(float* a, int n, std::vector<int>& pivots,
                                       const FactoriseStop& stop, double panelOperations) {
    if (!stop || n == 0) {
        return LapackFactoriseSingle(a, n, pivots) ? FactoriseOutcome::Done
                                                   : FactoriseOutcome::Singular;
    }
    pivots.assign(static_cast<std::size_t>(n), 0);
    const BlasCall lapack;
    const PanelRoutines<float> routines{lapack->sgetrf, lapack->slaswp, lapack->strsm,
                                        lapack->sgemm};
    return FactoriseInPanels(routines, n, a, n, pivots.data(), stop, panelOperations);
}

void LapackSolveSingle(const float* a, int n, const std::vector<int>& pivots, float* b, int count) {
    if (n == 0 || count <= 0) return;
    if (pivots.size() != static_cast<std::size_t>(n)) {
        throw std::logic_error("LapackSolveSingle: pivots of another matrix");
    }
    const char trans = 'N';
    int info = 0;
    const BlasCall lapack;
    lapack->sgetrs(&trans, &n, &count, a, &n, pivots.data(), b, &n, &info, 1);
    if (info < 0) throw std::logic_error("sgetrs: invalid argument " + std::to_string(-info));
}

// A symmetric matrix is its own transpose, so the row-major block is what dsyev reads;
// the eigenvectors it returns as columns are the rows of the row-major block.
bool LapackSymmetricEigen(std::vector<double>& a, int n, std::vector<double>& values) {
    if (n < 0 || a.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
        throw std::logic_error("LapackSymmetricEigen: matrix size");
    }
    values.assign(static_cast<std::size_t>(n), 0.0);
    if (n == 0) return true;
    const char jobz = 'V';
    const char uplo = 'U';
    int info = 0;
    int lwork = -1;
    double optimal = 0.0;
    const BlasCall lapack;
    lapack->dsyev(&jobz, &uplo, &n, a.data(), &n, values.data(), &optimal, &lwork, &info, 1, 1);
    lwork = std::max(3 * n, static_cast<int>(optimal));
    std::vector<double> work(static_cast<std::size_t>(lwork));
    lapack->dsyev(&jobz, &uplo, &n, a.data(), &n, values.data(), work.data(), &lwork, &info, 1, 1);
    if (info < 0) throw std::logic_error("dsyev: invalid argument " + std::to_string(-info));
    return info == 0;
}

}  // namespace quorl
