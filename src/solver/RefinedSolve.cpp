#include "solver/RefinedSolve.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

#include "bem/AdaptiveMesh.h"
#include "numerics/DenseMatrix.h"
#include "solver/DielectricLineValues.h"

namespace quorl {

namespace {

/// Passes one mesh's events to the caller's observer; a mesh after the first reports
/// Remeshed in place of Meshed.
class MeshProgress : public ForwardingObserver {
public:
    MeshProgress(RunObserver& target, bool first) : ForwardingObserver(target), first_(first) {}
    void Meshed(const SolveResult& result) override {
        if (first_) {
            target().Meshed(result);
        } else {
            target().Remeshed(result);
        }
    }

private:
    bool first_;
};

/// The n x n matrices whose entries the estimate covers in normal mode: the inductance,
/// and with the capacitance the capacitance and (dielectric regions) the vacuum one.
std::vector<const DenseMatrix*> CoveredMatrices(const SolveResult& result) {
    std::vector<const DenseMatrix*> matrices{&result.inductance};
    const int n = result.conductorCount;
    if (result.lineOutcome == LineOutcome::Computed && result.capacitance.rows() == n) {
        matrices.push_back(&result.capacitance);
        if (result.capacitanceVacuum.rows() == n) matrices.push_back(&result.capacitanceVacuum);
    }
    return matrices;
}

/// The values the estimate covers: the matrices' entries (CoveredMatrices, one after the
/// other, each row by row), or the aggressor table's inductances followed by its fluxes.
std::vector<double> Values(const SolveResult& result) {
    if (!result.aggressorMode) {
        std::vector<double> values;
        for (const DenseMatrix* m : CoveredMatrices(result)) {
            const auto count = static_cast<std::ptrdiff_t>(m->rows()) * m->columns();
            values.insert(values.end(), m->data(), m->data() + count);
        }
        return values;
    }
    std::vector<double> values = result.aggressorInductance;
    values.insert(values.end(), result.aggressorFlux.begin(), result.aggressorFlux.end());
    return values;
}

/// The scale an entry's error is measured against: normal mode the larger diagonal entry
/// of its row and column in its own matrix, aggressor mode the aggressor's self
/// inductance.
double Scale(const SolveResult& result, const std::vector<double>& values, std::size_t v) {
    if (result.aggressorMode) {
        return std::fabs(values[static_cast<std::size_t>(result.aggressor - 1)]);
    }
    const auto n = static_cast<std::size_t>(result.conductorCount);
    const std::size_t block = v / (n * n) * (n * n), i = v % (n * n) / n, j = v % n;
    return std::max(std::fabs(values[block + i * (n + 1)]), std::fabs(values[block + j * (n + 1)]));
}

/// Normal mode: raises every coupling entry's error to at least the geometric mean of the
/// errors of the two self entries of its row and column, matrix by matrix. The matrices
/// are energies, and the discretisation's error in them is of one sign (definite), so a
/// coupling's error is at most that mean; a small coupling's own sequence can settle on
/// meshes whose common error (the return current in a ground plane) its differences do not
/// show, while the self entries' sequences do.
void BoundCouplingErrors(const SolveResult& result, std::vector<double>& errors) {
    if (result.aggressorMode) return;
    const auto n = static_cast<std::size_t>(result.conductorCount);
    for (std::size_t block = 0; block + n * n <= errors.size(); block += n * n) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const double mean =
                    std::sqrt(errors[block + i * (n + 1)] * errors[block + j * (n + 1)]);
                double& error = errors[block + i * n + j];
                if (i != j && !(error >= mean)) error = mean;
            }
        }
    }
}

/// The extrapolated values and their errors from the values of every mesh so far, for the
/// matrices (or the aggressor table) of `result`.
/// A value's sequence ends at its first mesh that did not compute it (not a number: the
/// inductances of the meshes that solved the electrostatic system alone).
void Estimate(const std::vector<std::vector<double>>& history, const RefinementPlan& plan,
              const SolveResult& result, std::vector<double>& values, std::vector<double>& errors) {
    const std::size_t count = history.front().size();
    values.assign(count, 0.0);
    errors.assign(count, 0.0);
    std::vector<double> sequence;
    for (std::size_t v = 0; v < count; ++v) {
        sequence.clear();
        for (std::size_t m = 0; m < history.size() && std::isfinite(history[m][v]); ++m)
            sequence.push_back(history[m][v]);
        const Extrapolation e = Extrapolate(sequence, SequenceRefinements(sequence.size()), plan);
        values[v] = e.value;
        errors[v] = std::max(e.error, plan.relativeFloor * std::fabs(e.value));
    }
    BoundCouplingErrors(result, errors);
}

/// True when every error (of the first `count` values) is within the tolerance times its
/// Scale.
bool WithinTolerance(const SolveResult& result, const std::vector<double>& values,
                     const std::vector<double>& errors, double tolerance,
                     std::size_t count = std::numeric_limits<std::size_t>::max()) {
    for (std::size_t v = 0; v < errors.size() && v < count; ++v) {
        if (!(errors[v] <= tolerance * Scale(result, values, v))) return false;
    }
    return true;
}

/// Puts the extrapolated values and their errors into the finest mesh's result.
void Publish(SolveResult& result, const std::vector<double>& values,
             const std::vector<double>& errors, RefinementSummary& summary) {
    if (!result.aggressorMode) {
        const int n = result.conductorCount;
        const auto block = static_cast<std::ptrdiff_t>(n) * n;
        DenseMatrix* matrices[] = {&result.inductance, &result.capacitance,
                                   &result.capacitanceVacuum};
        summary.estimatedError = DenseMatrix(1, n, 1, n);
        std::copy(errors.begin(), errors.begin() + block, summary.estimatedError.data());
        const auto count = static_cast<std::ptrdiff_t>(values.size()) / block;
        for (std::ptrdiff_t m = 0; m < count && m < 3; ++m) {
            std::copy(values.begin() + m * block, values.begin() + (m + 1) * block,
                      matrices[m]->data());
        }
        if (count >= 2) {
            summary.capacitanceError = DenseMatrix(1, n, 1, n);
            std::copy(errors.begin() + block, errors.begin() + 2 * block,
                      summary.capacitanceError.data());
        }
        return;
    }
    const auto half = static_cast<std::ptrdiff_t>(values.size() / 2);
    result.aggressorInductance.assign(values.begin(), values.begin() + half);
    result.aggressorFlux.assign(values.begin() + half, values.end());
    summary.aggressorInductanceError.assign(errors.begin(), errors.begin() + half);
    summary.aggressorFluxError.assign(errors.begin() + half, errors.end());
    summary.tableError = errors.empty() ? 0.0 : *std::max_element(errors.begin(), errors.end());
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// The seconds a mesh of `next` unknowns will take, from the phase times of one of `last`
/// unknowns: meshing grows as N, the fill and the solves as N^2, the factorisation and
/// the electrostatic solve as N^3.
double PredictedSeconds(const PhaseTimes& times, std::int64_t last, std::int64_t next) {
    const double r = last > 0 ? static_cast<double>(next) / static_cast<double>(last) : 1.0;
    return times.mesh * r + (times.allocate + times.fill + times.solve) * r * r +
           (times.factorise + times.lines) * r * r * r;
}

/// The largest estimated error relative to its scale (the tolerance's measure).
double RelativeEstimate(const SolveResult& result, const std::vector<double>& values,
                        const std::vector<double>& errors) {
    double worst = 0.0;
    for (std::size_t v = 0; v < errors.size(); ++v)
        worst = std::max(worst, errors[v] / Scale(result, values, v));
    return worst;
}

/// Where the loop stands after `meshes` meshes of which the last `sequenceMeshes` belong
/// to the final sequence, the last with a system of `systemSize` unknowns and `capped`
/// the larger system of that mesh, which the cap weighs (an electrostatic system of its
/// own may be larger): at most as many more as its refinements of that system stay within
/// the cap on the unknowns.
RefinementStatus Status(const SolveResult& finest, std::int64_t systemSize, std::int64_t capped,
                        const std::vector<double>& values, const std::vector<double>& errors,
                        const RefinementPlan& plan, int meshes, std::size_t sequenceMeshes) {
    RefinementStatus status;
    status.mesh = meshes;
    status.systemSize = systemSize;
    status.maxMeshes = meshes;
    const int current = SequenceRefinements(std::max<std::size_t>(sequenceMeshes, 1)).back();
    for (int next = NextRefinement(current); status.maxMeshes < 64 && next < (1 << 28);
         next = NextRefinement(next)) {
        const double n = static_cast<double>(std::max(systemSize, capped)) * next / current;
        if (n > static_cast<double>(plan.maxUnknowns)) break;
        ++status.maxMeshes;
    }
    status.maxMeshes = std::max(status.maxMeshes, plan.minMeshes);
    status.estimate = RelativeEstimate(finest, values, errors);
    return status;
}

}  // namespace

DiscretisationOptions ToleranceDiscretisation(DiscretisationOptions base) {
    base.highOrder = true;
    base.graded = true;
    // The near-singular integration resolves lambda on its own panels: an interval cap
    // would only add unknowns (at lambda 0.01 um, tens of thousands).
    base.intervalCapOverLambda = 0.0;
    return base;
}

namespace {

/// The order p with which three values a, b, c of the meshes of refinements ra < rb < rc
/// (mesh steps 1/r) fall as C h^p: (a - b) / (b - c) = (ha^p - hb^p) / (hb^p - hc^p),
/// which grows with p. nullopt unless both differences have the same sign and their
/// ratio is above its limit at p = 0 (the values converge).
std::optional<double> ObservedOrder(double a, double b, double c, int ra, int rb, int rc) {
    const double before = b - a, last = c - b;
    if (last == 0.0 || before * last <= 0.0) return std::nullopt;
    const double ratio = before / last;
    const double first = static_cast<double>(ra) / rb, second = static_cast<double>(rb) / rc;
    if (first == second) {
        if (!(ratio > 1.0)) return std::nullopt;
        return std::log(ratio) / -std::log(first);  // ratio = (1 / first)^p
    }
    // With ha = 1: (1 - hb^p) / (hb^p - hc^p), from log(hb) / log(hc / hb) at p = 0.
    const double hb = first, hc = first * second;
    auto ratioAt = [hb, hc](double p) {
        const double b = std::pow(hb, p), c = std::pow(hc, p);
        return (1.0 - b) / (b - c);
    };
    if (!(ratio > std::log(hb) / std::log(second))) return std::nullopt;
    double low = 0.0, high = 32.0;
    if (ratio >= ratioAt(high)) return high;
    for (int i = 0; i < 100 && high - low > 1e-13; ++i) {
        const double middle = 0.5 * (low + high);
        (ratioAt(middle) < ratio ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

/// Whether an observed order is clear: within the plan's band around the expected one.
bool Clear(const std::optional<double>& order, const RefinementPlan& plan) {
    return order && *order >= plan.expectedOrder - plan.orderBandBelow &&
           *order <= plan.expectedOrder + plan.orderBandAbove;
}

/// The Richardson extrapolation of c from b (refinements rb, rc) for values falling as
/// C h^p: c's distance from the limit is (c - b) hc^p / (hb^p - hc^p).
Extrapolation Richardson(double b, double c, int rb, int rc, double order) {
    const double correction = (c - b) / (std::pow(static_cast<double>(rc) / rb, order) - 1.0);
    return Extrapolation{c + correction, std::fabs(correction), order};
}

/// What the differences still to come add up to after a step from refinement `coarse` to
/// `fine`, in units of that step's difference, for values falling as h^order: 1 / (s^order
/// - 1) with s = fine / coarse, at least 1.
double Tail(int coarse, int fine, double order) {
    const double step = static_cast<double>(fine) / coarse;
    return std::max(1.0, 1.0 / (std::pow(step, order) - 1.0));
}

/// The finest of the last three values when they fall faster than the order band allows
/// (`order`, observed on them), by at most 1.5 orders more, without turning (from four
/// values on, the triple before falling as fast, `beforeOrder`; an order is only observed
/// without turning): the coarsest mesh of an adapted sequence often leaves a corner's
/// current unresolved that the next one resolves. The finest value's error is then at
/// most what the later differences add up to at the band's upper order (the last
/// difference, times 1 / (s^upper - 1) for a last step s below 2^(1/3)) and at most the
/// difference before times (hb / ha)^(upper end of the band) (the fastest fall the
/// discretisation keeps up); extrapolating with such an order would move the value by a
/// guess.
std::optional<Extrapolation> Fast(const std::vector<double>& values,
                                  const std::vector<int>& refinements,
                                  const std::optional<double>& order,
                                  const std::optional<double>& beforeOrder,
                                  const RefinementPlan& plan) {
    const std::size_t n = values.size();
    const std::vector<int>& r = refinements;
    const double upper = plan.expectedOrder + plan.orderBandAbove;
    auto fast = [upper](const std::optional<double>& p) {
        return p && *p > upper && *p <= upper + 1.5;
    };
    if (!fast(order)) return std::nullopt;
    // After a triple within the band (or slower, or turning) a fast triple is the
    // sequence's noise, not a corner resolved.
    if (n >= 4 && !fast(beforeOrder)) return std::nullopt;
    const double last = values[n - 1] - values[n - 2];
    const double before = values[n - 2] - values[n - 3];
    const double step = static_cast<double>(r[n - 3]) / r[n - 2];
    const double error = std::max(Tail(r[n - 2], r[n - 1], upper) * std::fabs(last),
                                  std::fabs(before) * std::pow(step, upper));
    return Extrapolation{values[n - 1], error, std::numeric_limits<double>::quiet_NaN()};
}

}  // namespace

int NextRefinement(int refinement) {
    if (refinement < 6) return std::max(1, refinement) + 1;
    // A power of two: times 1.5; three times one: times 4 / 3.
    return (refinement & (refinement - 1)) == 0 ? refinement / 2 * 3 : refinement / 3 * 4;
}

std::vector<int> SequenceRefinements(std::size_t meshes) {
    std::vector<int> refinements;
    for (int r = 1; refinements.size() < meshes; r = NextRefinement(r)) refinements.push_back(r);
    return refinements;
}

Extrapolation Extrapolate(const std::vector<double>& values, const std::vector<int>& refinements,
                          const RefinementPlan& plan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = values.size();
    if (n == 0) return {nan, std::numeric_limits<double>::infinity(), nan};
    const double finest = values[n - 1];
    if (n == 1) return {finest, std::numeric_limits<double>::infinity(), nan};
    const std::vector<int>& r = refinements;
    // What the differences still to come add up to after the one from mesh m - 1 to m, at
    // first order (a step of 2: 1).
    auto tail = [&r](std::size_t m) { return Tail(r[m - 1], r[m], 1.0); };
    Extrapolation plain{finest, tail(n - 1) * std::fabs(finest - values[n - 2]), nan};
    if (n == 2) return plain;
    // A sequence that turns (its errors change sign on the coarse meshes) shows a small
    // difference by chance where it turns: the one before counts as well.
    plain.error = std::max(plain.error, tail(n - 2) * std::fabs(values[n - 2] - values[n - 3]));
    const std::optional<double> lastOrder =
        ObservedOrder(values[n - 3], values[n - 2], finest, r[n - 3], r[n - 2], r[n - 1]);
    std::optional<double> beforeOrder;  // of the triple before the last, from four values on
    if (n >= 4) {
        beforeOrder = ObservedOrder(values[n - 4], values[n - 3], values[n - 2], r[n - 4], r[n - 3],
                                    r[n - 2]);
    }
    if (!Clear(lastOrder, plan)) {
        return Fast(values, refinements, lastOrder, beforeOrder, plan).value_or(plain);
    }
    Extrapolation last = Richardson(values[n - 2], finest, r[n - 2], r[n - 1], *lastOrder);
    // One triple: its correction holds only once the sequence is asymptotic, which one
    // triple cannot show; the finest mesh's own change bounds the error too.
    const double oneTriple = std::max(last.error, 0.5 * std::fabs(finest - values[n - 2]));
    if (n == 3) {
        last.error = oneTriple;
        return last;
    }
    // One triple can show a clear order by chance in a sequence that is not yet steady:
    // the triple before must show one too. Two extrapolations that agree: the later one's
    // error is a few times their difference, often far below the finest mesh's.
    if (Clear(beforeOrder, plan)) {
        const Extrapolation before =
            Richardson(values[n - 3], values[n - 2], r[n - 3], r[n - 2], *beforeOrder);
        last.error =
            std::min(last.error, plan.extrapolationSafety * std::fabs(last.value - before.value));
        // Below the expected order the sequence may not be asymptotic yet: its order can
        // still rise (a capacitance at a conductor's corner on a dielectric interface
        // rises from 1.4 to 1.8), and two extrapolations at the lower order then agree on
        // a value beyond the limit. The limit lies between the extrapolations at the
        // observed and at the expected order.
        if (*lastOrder < plan.expectedOrder) {
            const Extrapolation expected =
                Richardson(values[n - 2], finest, r[n - 2], r[n - 1], plan.expectedOrder);
            last.error = std::max(last.error, std::fabs(last.value - expected.value));
        }
        return last;
    }
    // The triple before converged, without turning, more slowly than the expected order:
    // its coarsest mesh did not yet resolve the currents. The order rising into the band
    // is the sequence becoming asymptotic; the last triple then counts as one triple does.
    if (beforeOrder && *beforeOrder < plan.expectedOrder - plan.orderBandBelow) {
        last.error = oneTriple;
        return last;
    }
    return plain;
}

Extrapolation Extrapolate(const std::vector<double>& values, const RefinementPlan& plan) {
    return Extrapolate(values, SequenceRefinements(values.size()), plan);
}

namespace {

/// The largest difference of two meshes' values relative to the tolerance's scale.
double RelativeChange(const SolveResult& result, const std::vector<double>& coarse,
                      const std::vector<double>& fine) {
    std::vector<double> change(fine.size());
    for (std::size_t v = 0; v < fine.size(); ++v) change[v] = std::fabs(fine[v] - coarse[v]);
    return RelativeEstimate(result, fine, change);
}

/// Every driven conductor's current density: normal mode all of them, aggressor mode the
/// aggressor's.
std::vector<std::vector<std::vector<double>>> DrivenCurrents(const SolveResult& result) {
    if (!result.aggressorMode) return result.drivenCurrentDensity;
    return {result.currentDensity};
}

/// The sequence of meshes of one refinement run: solves them one after the other, each
/// checked against the caps before anything of it is allocated.
class MeshSequence {
public:
    MeshSequence(const Problem& problem, const SolverOptions& options, RunObserver& observer,
                 const RefinementPlan& plan, RefinementSummary& summary)
        : problem_(problem),
          options_(options),
          observer_(observer),
          plan_(plan),
          summary_(summary),
          start_(Clock::now()) {}

    /// Solves the mesh of the options' discretisation: the result, or nullopt with the
    /// summary's stop set (the cap, the memory or the time that forbids it, or the mesh's
    /// failure); the first mesh's failure is returned as its result.
    /// With `electrostaticsOnly` (after a mesh with an electrostatic system of its own)
    /// only that system is solved (InductanceSolver::RunElectrostatics).
    std::optional<SolveResult> Solve(const DiscretisationOptions& discretisation,
                                     bool electrostaticsOnly = false) {
        SolverOptions meshOptions = options_;
        meshOptions.discretisation = discretisation;
        meshOptions.recordAllCurrents = true;
        InductanceSolver solver(problem_, meshOptions);
        if (solved_ > 0) {
            try {
                solver.Mesh();
            } catch (const std::bad_alloc&) {
                return Stop(RefinementSummary::Stop::Memory);
            } catch (const std::length_error&) {
                return Stop(RefinementSummary::Stop::Memory);
            }
            // The larger of the inductance system and an electrostatic one of its own
            // mesh (they are solved one after the other), or the latter alone.
            const std::int64_t electrostatic = solver.electrostaticSystemSize();
            const std::int64_t largest =
                electrostaticsOnly ? electrostatic : std::max(solver.systemSize(), electrostatic);
            if (largest > plan_.maxUnknowns) return Stop(RefinementSummary::Stop::UnknownCap);
            // The inductance system's matrix, then (once it is freed) the electrostatic
            // system's blocks.
            const auto n = static_cast<std::size_t>(solver.systemSize());
            if (!(electrostaticsOnly || DenseMatrix::CanHold(n, n)) ||
                !DenseMatrix::CanHold(solver.electrostaticDoubles(), 1)) {
                return Stop(RefinementSummary::Stop::Memory);
            }
            const double predicted =
                Seconds(Clock::now() - start_) +
                (electrostaticsOnly ? PredictedSeconds(lastElectrostaticTimes_,
                                                       lastElectrostaticSize_, electrostatic)
                                    : PredictedSeconds(lastTimes_, lastSize_, solver.systemSize()));
            if (predicted > plan_.maxSeconds) {
                summary_.predictedSeconds = predicted;
                return Stop(RefinementSummary::Stop::TimeLimit);
            }
        }
        MeshProgress progress(observer_, solved_ == 0);
        SolveResult result =
            electrostaticsOnly ? solver.RunElectrostatics(progress) : solver.Run(progress);
        if (!result.ok()) {
            if (solved_ == 0) return result;
            summary_.failure = result.message;
            return Stop(RefinementSummary::Stop::Failed);
        }
        ++solved_;
        total_ += result.timings;
        // An electrostatic system of its own is solved in the lines phase, after the
        // inductances; alone, it has that phase and the meshing.
        lastElectrostaticTimes_ = PhaseTimes();
        lastElectrostaticTimes_.mesh = result.timings.mesh;
        lastElectrostaticTimes_.lines = result.timings.lines;
        lastElectrostaticSize_ = solver.electrostaticSystemSize();
        if (!electrostaticsOnly) {
            lastTimes_ = result.timings;
            lastSize_ = result.systemSize;
        }
        return result;
    }

    int solved() const { return solved_; }
    /// Whether the last mesh had an electrostatic system of its own.
    bool ownElectrostaticMesh() const { return lastElectrostaticSize_ > 0; }
    /// The unknowns of the last mesh's electrostatic system of its own, or 0.
    std::int64_t lastElectrostaticSize() const { return lastElectrostaticSize_; }
    const PhaseTimes& totalTimes() const { return total_; }

private:
    std::nullopt_t Stop(RefinementSummary::Stop stop) {
        summary_.stop = stop;
        return std::nullopt;
    }

    const Problem& problem_;
    const SolverOptions& options_;
    RunObserver& observer_;
    const RefinementPlan& plan_;
    RefinementSummary& summary_;
    Clock::time_point start_;
    int solved_ = 0;
    PhaseTimes total_, lastTimes_, lastElectrostaticTimes_;
    std::int64_t lastSize_ = 0, lastElectrostaticSize_ = 0;
};

}  // namespace

SolveResult SolveToTolerance(const Problem& problem, const SolverOptions& options, double tolerance,
                             RunObserver& observer, const RefinementPlan& givenPlan) {
    RefinementPlan plan = givenPlan;
    DiscretisationOptions discretisation = ToleranceDiscretisation(options.discretisation);
    discretisation.coarsening = std::max(1, plan.coarsening);
    discretisation.refinement = 1;

    RefinementSummary summary;
    summary.tolerance = tolerance;
    summary.maxUnknowns = plan.maxUnknowns;
    summary.maxSeconds = plan.maxSeconds;
    summary.stop = RefinementSummary::Stop::Reached;
    MeshSequence sequence(problem, options, observer, plan, summary);
    std::vector<std::vector<double>> history;  // the values of every mesh of the knots
    std::vector<double> values, errors;
    SolveResult finest;
    bool stopped = false;

    // Records a solved mesh of the current knots and tells the observer.
    auto record = [&](SolveResult result) {
        history.push_back(Values(result));
        // A mesh without the capacitance (its system singular or too large) leaves the
        // sequence with the inductances alone.
        std::size_t common = history.back().size();
        for (const std::vector<double>& h : history) common = std::min(common, h.size());
        for (std::vector<double>& h : history) h.resize(common);
        finest = std::move(result);
        Estimate(history, plan, finest, values, errors);
        observer.Refined(Status(finest, finest.systemSize, sequence.lastElectrostaticSize(), values,
                                errors, plan, sequence.solved(), history.size()));
    };
    // The inductances' values, first in every mesh's (normal mode).
    const auto inductanceCount = [&finest]() {
        return static_cast<std::size_t>(finest.conductorCount) *
               static_cast<std::size_t>(finest.conductorCount);
    };
    // Records a mesh that solved the electrostatic system alone: its inductances' places
    // hold no number (their sequence has ended), the result stays the last whole mesh's.
    auto recordElectrostatics = [&](const SolveResult& result) {
        std::vector<double> next(inductanceCount(), std::numeric_limits<double>::quiet_NaN());
        const std::vector<double> capacitances = Values(result);  // no inductance: C, C0
        next.insert(next.end(), capacitances.begin(), capacitances.end());
        if (next.size() < history.back().size()) {
            summary.stop = RefinementSummary::Stop::Failed;
            summary.failure = "Error: the electrostatic system gave no capacitance;";
            return false;
        }
        next.resize(history.back().size());
        history.push_back(std::move(next));
        Estimate(history, plan, finest, values, errors);
        observer.Refined(Status(finest, result.systemSize, result.systemSize, values, errors, plan,
                                sequence.solved(), history.size()));
        return true;
    };

    if (plan.adaptive) {
        // Adapt the mesh: solve it and its uniform refinement, estimate from the two how
        // far the sequence of its refinements would have to go, and while that is too far
        // refine the intervals where the two currents differ most.
        discretisation.elementKnots = StartKnots(problem, discretisation, plan.start);
        // With second order, the fourth mesh of the sequence (every interval of the first
        // in four) has an error of (1/4)^2 / (1 - 1/2^2), a twelfth, of a pair's change.
        // The estimate of four meshes, three times the difference of the extrapolations of
        // the last three and the three before, is several times below that error (the
        // extrapolations remove its leading term); stop once that error is at most
        // adaptTarget times the tolerance. A sequence that converges faster ends at its
        // third mesh.
        const std::vector<int> r = SequenceRefinements(4);
        auto h = [&plan](int refinement) { return std::pow(1.0 / refinement, plan.expectedOrder); };
        const double fourthError = h(r[3]) / (h(r[0]) - h(r[1]));
        const double stopChange = plan.adaptTarget * tolerance / fourthError;
        // The fourth mesh, which the adapting plans for, over the pair's finer one.
        const double fourthOverFiner = static_cast<double>(r[3]) / r[1];
        std::vector<double> lastChange;  // the last step's change, value by value
        std::vector<double> lastFine;    // the last step's finer mesh's values
        std::int64_t lastFineSize = 0;   // and its system size
        for (int step = 0;; ++step) {
            history.clear();
            discretisation.refinement = 1;
            std::optional<SolveResult> coarse = sequence.Solve(discretisation);
            if (!coarse) {
                stopped = true;
                break;
            }
            if (!coarse->ok()) return *coarse;
            auto coarseCurrents = DrivenCurrents(*coarse);
            record(std::move(*coarse));
            discretisation.refinement = 2;
            std::optional<SolveResult> fine = sequence.Solve(discretisation);
            if (!fine) {
                stopped = true;
                break;
            }
            // The values the adapted mesh decides: with dielectric regions the capacitances
            // have a mesh of their own (refined with the final sequence), so only the
            // inductances.
            const std::size_t adapted = problem.dielectrics.empty() || finest.aggressorMode
                                            ? history.back().size()
                                            : std::min(history.back().size(), inductanceCount());
            auto decided = [adapted](const std::vector<double>& all) {
                return std::vector<double>(all.begin(),
                                           all.begin() + static_cast<std::ptrdiff_t>(adapted));
            };
            const std::vector<double> coarseValues = decided(history.back());
            auto fineCurrents = DrivenCurrents(*fine);
            record(std::move(*fine));
            const std::vector<double> fineValues = decided(history.back());
            const double change = RelativeChange(finest, coarseValues, fineValues);
            // A change far below the last step's and of the other sign is a turn of the
            // values on meshes too coarse to show their convergence, not a small error;
            // a value whose last change was itself small enough to stop on does not count.
            std::vector<double> signedChange(coarseValues.size());
            bool turned = false;
            for (std::size_t v = 0; v < signedChange.size(); ++v) {
                signedChange[v] = fineValues[v] - coarseValues[v];
                if (v < lastChange.size() && signedChange[v] * lastChange[v] < 0.0 &&
                    std::fabs(lastChange[v]) > 4.0 * std::fabs(signedChange[v]) &&
                    std::fabs(lastChange[v]) > stopChange * Scale(finest, values, v)) {
                    turned = true;
                }
            }
            lastChange = signedChange;
            // Once the mesh follows the currents, the finer mesh's error (about a third of
            // the change) falls as N^-2 from step to step: with the finer mesh grown by g
            // the step moves its values by (g^2 - 1) times that error. A step that moved
            // them by more than three times as much was still resolving the currents (a
            // start mesh too coarse can show a small change by chance). Values that moved
            // by a share of the tolerance have settled for it, whatever their change (the
            // first step's move is its pair's change).
            bool settled = false;
            double moved = change;
            if (!lastFine.empty()) {
                moved = RelativeChange(finest, lastFine, fineValues);
                const double growth =
                    static_cast<double>(finest.systemSize) / static_cast<double>(lastFineSize);
                settled = moved <= (growth * growth - 1.0) * change;
            }
            settled = settled || moved <= plan.settledShare * tolerance;
            lastFine = fineValues;
            lastFineSize = finest.systemSize;
            const long long intervals = KnotIntervals(discretisation.elementKnots);
            if ((change <= stopChange && !turned && settled) || step + 1 >= plan.maxAdaptSteps ||
                fourthOverFiner * static_cast<double>(finest.systemSize) * plan.adaptGrowthLimit >
                    static_cast<double>(plan.maxUnknowns)) {
                break;
            }
            // Split the share `bulk` of the indicators, or a larger one where that grows
            // the mesh by less than the change asks for: at second order the interval
            // count must grow by about (change / stopChange)^(1/2) to reach the tolerance,
            // and every step costs a pair of solves.
            const std::vector<std::vector<double>> indicators = RefinementIndicators(
                problem, discretisation, discretisation.elementKnots, coarseCurrents, fineCurrents);
            const double wanted =
                std::clamp(std::pow(change / stopChange, 1.0 / plan.expectedOrder), 1.0, 2.0);
            ElementKnots next =
                RefineKnots(problem, discretisation.elementKnots, indicators, plan.bulk);
            for (const double bulk : plan.widerBulks) {
                if (static_cast<double>(KnotIntervals(next)) >=
                    wanted * static_cast<double>(intervals)) {
                    break;
                }
                next = RefineKnots(problem, discretisation.elementKnots, indicators, bulk);
            }
            if (KnotIntervals(next) == intervals) break;
            discretisation.elementKnots = std::move(next);
        }
    }
    // Refine the last mesh uniformly until the extrapolation is within the tolerance.
    // Once the inductances are, an electrostatic system on a mesh of its own goes on
    // alone: its capacitance converges more slowly, and its meshes cost far less than
    // the inductance system's.
    bool electrostaticsOnly = false;
    while (!stopped) {
        if (static_cast<int>(history.size()) >= plan.minMeshes) {
            if (WithinTolerance(finest, values, errors, tolerance)) {
                summary.stop = RefinementSummary::Stop::Reached;
                break;
            }
            electrostaticsOnly =
                electrostaticsOnly ||
                (sequence.ownElectrostaticMesh() && !finest.aggressorMode &&
                 WithinTolerance(finest, values, errors, tolerance, inductanceCount()));
        }
        const std::int64_t refinement =
            history.empty() ? 1
                            : static_cast<std::int64_t>(NextRefinement(discretisation.refinement));
        // Interval counts must stay 32-bit integers; such a mesh is far above any cap of
        // the unknowns anyway.
        if (refinement > std::numeric_limits<std::int32_t>::max() / kMaxIntervals) {
            summary.stop = RefinementSummary::Stop::UnknownCap;
            break;
        }
        discretisation.refinement = static_cast<int>(refinement);
        std::optional<SolveResult> result = sequence.Solve(discretisation, electrostaticsOnly);
        if (!result) break;
        if (!result->ok()) return *result;
        if (!electrostaticsOnly) {
            record(std::move(*result));
        } else if (!recordElectrostatics(*result)) {
            break;
        }
    }
    if (history.empty()) return finest;
    summary.meshes = static_cast<int>(history.size());
    finest.drivenCurrentDensity.clear();
    Publish(finest, values, errors, summary);
    if (finest.lineOutcome == LineOutcome::Computed && !finest.aggressorMode) {
        // The line parameters of the extrapolated matrices (a capacitance left out of the
        // estimate is the finest mesh's).
        finest.lineParameters = ComputeLineParameters(finest.inductance, finest.capacitance);
        if (!problem.dielectrics.empty()) ComputeDielectricLineValues(finest);
    }
    finest.timings = sequence.totalTimes();
    finest.refinement = std::move(summary);
    return finest;
}

}  // namespace quorl
