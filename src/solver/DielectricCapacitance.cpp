#include "solver/DielectricCapacitance.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "bem/ElectrostaticIntegrals.h"
#include "bem/SourceQuadrature.h"
#include "numerics/GaussRule.h"
#include "numerics/LapackLu.h"
#include "solver/CapacitanceSolver.h"

namespace quorl {

namespace {

/// One node of the electrostatic system: its element and node number.
struct Node {
    const BoundaryElement* element;
    std::size_t elementIndex;
    int k;
};

/// The integral of every basis function of an element over its parameter, weighed by
/// weight(t): out[k - 1] += that of node k.
template <typename Weight>
void AddWeightedMeasures(const BoundaryElement& element,
                         const std::vector<BasisInterval>& intervals, const Weight& weight,
                         double* out) {
    for (const BasisInterval& interval : intervals) {
        const double h = 0.5 * (interval.q - interval.p);
        const double middle = 0.5 * (interval.p + interval.q);
        for (int i = 0; i < kGaussPoints; ++i) {
            const double t = middle + h * kGaussAbscissae[i];
            const double hw = h * kGaussWeights[i] * weight(element, t);
            if (interval.a.node != 0) out[interval.a.node - 1] += interval.a.Weight(t, hw);
            if (interval.b.node != 0) out[interval.b.node - 1] += interval.b.Weight(t, hw);
        }
    }
}

/// Krylov vectors of one cycle of the flexible GMRES, and cycles at most: beyond them the
/// system is solved directly.
constexpr int kRestart = 60;
constexpr int kMaxCycles = 8;
/// The iteration stops when the residual is this small against the right-hand side.
constexpr double kResidualTolerance = 1e-12;

double Norm(const std::vector<double>& v) {
    double sum = 0.0;
    for (const double value : v) sum += value * value;
    return std::sqrt(sum);
}

/// The dielectric system M (rows and columns 1..size, 0-based unknowns below) split into
/// its conductor part c (the conductor nodes and the ground's unknown) and its interface
/// part i, M = [[A, B], [C, D]], and solved by flexible GMRES preconditioned with the
/// block lower-triangular [[A, 0], [C, D]]: A and D factorised in single precision (their
/// solves need not be exact: the flexible iteration keeps what the preconditioner
/// returned). The preconditioned operator is the identity but for I - B D^-1 C A^-1 on the
/// conductor part, whose eigenvalues cluster: a few tens of iterations reach the
/// tolerance, for a cost of a few products with M, against a factorisation of M.
class BlockIteration {
public:
    BlockIteration(const DenseMatrix& system, int conductorNodes, bool groundPresent)
        : system_(system), size_(system.rows()) {
        for (int k = 0; k < conductorNodes; ++k) conductor_.push_back(k);
        if (groundPresent) conductor_.push_back(size_ - 1);
        const int interfaceEnd = groundPresent ? size_ - 1 : size_;
        for (int k = conductorNodes; k < interfaceEnd; ++k) interface_.push_back(k);
    }

    /// Factorises the two diagonal blocks; false when one is singular. Throws
    /// std::bad_alloc when they cannot be held.
    bool Prepare() {
        if (!FactoriseSingle(conductor_, conductorBlock_, conductorPivots_)) return false;
        return interface_.empty() || FactoriseSingle(interface_, interfaceBlock_, interfacePivots_);
    }

    /// Solves M x = b (size values; x holds the solution on return), or with
    /// conductorsOnly A x = b on the conductor part (b and x zero elsewhere: the system
    /// without its interfaces); false when the iteration does not reach the tolerance.
    bool Solve(const std::vector<double>& b, std::vector<double>& x, bool conductorsOnly) const {
        const auto n = static_cast<std::size_t>(size_);
        x.assign(n, 0.0);
        const double target = kResidualTolerance * Norm(b);
        std::vector<double> residual = b;
        std::vector<std::vector<double>> v, z;
        std::vector<double> h(static_cast<std::size_t>((kRestart + 1) * kRestart));
        std::vector<double> cs(kRestart), sn(kRestart), g(kRestart + 1), w(n);
        auto H = [&h](int i, int k) -> double& {
            return h[static_cast<std::size_t>(k) * (kRestart + 1) + static_cast<std::size_t>(i)];
        };
        for (int cycle = 0; cycle < kMaxCycles; ++cycle) {
            const double beta = Norm(residual);
            if (beta <= target) return true;
            v.assign(1, residual);
            for (double& value : v[0]) value /= beta;
            z.clear();
            std::fill(g.begin(), g.end(), 0.0);
            g[0] = beta;
            int steps = 0;
            for (int k = 0; k < kRestart; ++k) {
                z.push_back(Precondition(v[static_cast<std::size_t>(k)], conductorsOnly));
                Multiply(z.back(), w, conductorsOnly);
                // Modified Gram-Schmidt.
                for (int i = 0; i <= k; ++i) {
                    const std::vector<double>& vi = v[static_cast<std::size_t>(i)];
                    double dot = 0.0;
                    for (std::size_t r = 0; r < n; ++r) dot += w[r] * vi[r];
                    H(i, k) = dot;
                    for (std::size_t r = 0; r < n; ++r) w[r] -= dot * vi[r];
                }
                const double next = Norm(w);
                H(k + 1, k) = next;
                // The earlier rotations, then a new one that zeroes H(k + 1, k).
                for (int i = 0; i < k; ++i) {
                    const double a = H(i, k), c = H(i + 1, k);
                    H(i, k) =
                        cs[static_cast<std::size_t>(i)] * a + sn[static_cast<std::size_t>(i)] * c;
                    H(i + 1, k) =
                        -sn[static_cast<std::size_t>(i)] * a + cs[static_cast<std::size_t>(i)] * c;
                }
                const double a = H(k, k), c = H(k + 1, k);
                const double r = std::hypot(a, c);
                cs[static_cast<std::size_t>(k)] = r > 0.0 ? a / r : 1.0;
                sn[static_cast<std::size_t>(k)] = r > 0.0 ? c / r : 0.0;
                H(k, k) = r;
                H(k + 1, k) = 0.0;
                g[static_cast<std::size_t>(k) + 1] =
                    -sn[static_cast<std::size_t>(k)] * g[static_cast<std::size_t>(k)];
                g[static_cast<std::size_t>(k)] *= cs[static_cast<std::size_t>(k)];
                steps = k + 1;
                if (std::fabs(g[static_cast<std::size_t>(k) + 1]) <= 0.5 * target || !(next > 0.0))
                    break;
                v.push_back(w);
                for (double& value : v.back()) value /= next;
            }
            // x += Z y with H y = g (upper triangular).
            std::vector<double> y(static_cast<std::size_t>(steps));
            for (int i = steps - 1; i >= 0; --i) {
                double sum = g[static_cast<std::size_t>(i)];
                for (int k = i + 1; k < steps; ++k) sum -= H(i, k) * y[static_cast<std::size_t>(k)];
                y[static_cast<std::size_t>(i)] = sum / H(i, i);
            }
            for (int k = 0; k < steps; ++k) {
                const std::vector<double>& zk = z[static_cast<std::size_t>(k)];
                for (std::size_t r = 0; r < n; ++r) x[r] += y[static_cast<std::size_t>(k)] * zk[r];
            }
            // The true residual, against the rounding of the recurrence.
            Multiply(x, w, conductorsOnly);
            for (std::size_t r = 0; r < n; ++r) residual[r] = b[r] - w[r];
            if (!std::isfinite(Norm(residual))) return false;
        }
        return Norm(residual) <= target;
    }

    /// The conductor part's unknowns (0-based): the conductor nodes, then the ground's.
    const std::vector<int>& conductors() const { return conductor_; }

private:
    const double* Row(int index) const { return system_[index + 1].data(); }

    /// The block of M at the rows and columns `part` into `block` in single precision,
    /// factorised; false when it is singular. A block of n x n floats is as large as
    /// n x n/2 doubles.
    bool FactoriseSingle(const std::vector<int>& part, std::vector<float>& block,
                         std::vector<int>& pivots) const {
        const auto n = static_cast<int>(part.size());
        const auto stride = static_cast<std::size_t>(n);
        if (!DenseMatrix::CanHold(stride, (stride + 1) / 2)) throw std::bad_alloc();
        block.assign(stride * stride, 0.0f);
        // LAPACK reads column after column: entry (j, k) at j + k n.
#pragma omp parallel for schedule(static) if (n > 256)
        for (int j = 0; j < n; ++j) {
            const double* const row = Row(part[static_cast<std::size_t>(j)]);
            for (int k = 0; k < n; ++k) {
                block[static_cast<std::size_t>(k) * stride + static_cast<std::size_t>(j)] =
                    static_cast<float>(row[part[static_cast<std::size_t>(k)]]);
            }
        }
        return n == 0 || LapackFactoriseSingle(block.data(), n, pivots);
    }

    /// w = M x, or with conductorsOnly w = A x on the conductor part and 0 elsewhere.
    void Multiply(const std::vector<double>& x, std::vector<double>& w, bool conductorsOnly) const {
        if (conductorsOnly) {
            std::fill(w.begin(), w.end(), 0.0);
            const auto nc = static_cast<int>(conductor_.size());
#pragma omp parallel for schedule(static) if (nc > 256)
            for (int j = 0; j < nc; ++j) {
                const double* const row = Row(conductor_[static_cast<std::size_t>(j)]);
                double sum = 0.0;
                for (const int k : conductor_) sum += row[k] * x[static_cast<std::size_t>(k)];
                w[static_cast<std::size_t>(conductor_[static_cast<std::size_t>(j)])] = sum;
            }
            return;
        }
        const int size = size_;
#pragma omp parallel for schedule(static) if (size > 256)
        for (int j = 0; j < size; ++j) {
            const double* const row = Row(j);
            double sum = 0.0;
            for (int k = 0; k < size; ++k) sum += row[k] * x[static_cast<std::size_t>(k)];
            w[static_cast<std::size_t>(j)] = sum;
        }
    }

    /// [[A, 0], [C, D]]^-1 v, A's and D's solves in single precision; with
    /// conductorsOnly A^-1 on the conductor part alone.
    std::vector<double> Precondition(const std::vector<double>& v, bool conductorsOnly) const {
        std::vector<double> z(v.size(), 0.0);
        const auto nc = static_cast<int>(conductor_.size());
        if (nc > 0) {
            std::vector<float> part(conductor_.size());
            for (std::size_t j = 0; j < conductor_.size(); ++j) {
                part[j] = static_cast<float>(v[static_cast<std::size_t>(conductor_[j])]);
            }
            LapackSolveSingle(conductorBlock_.data(), nc, conductorPivots_, part.data(), 1);
            for (std::size_t j = 0; j < conductor_.size(); ++j) {
                z[static_cast<std::size_t>(conductor_[j])] = static_cast<double>(part[j]);
            }
        }
        if (conductorsOnly || interface_.empty()) return z;
        std::vector<float> rest(interface_.size());
        const auto ni = static_cast<std::ptrdiff_t>(interface_.size());
#pragma omp parallel for schedule(static) if (ni > 256)
        for (std::ptrdiff_t i = 0; i < ni; ++i) {
            const auto j = static_cast<std::size_t>(i);
            const double* const row = Row(interface_[j]);
            double sum = v[static_cast<std::size_t>(interface_[j])];
            for (const int k : conductor_) sum -= row[k] * z[static_cast<std::size_t>(k)];
            rest[j] = static_cast<float>(sum);
        }
        LapackSolveSingle(interfaceBlock_.data(), static_cast<int>(ni), interfacePivots_,
                          rest.data(), 1);
        for (std::size_t j = 0; j < interface_.size(); ++j) {
            z[static_cast<std::size_t>(interface_[j])] = static_cast<double>(rest[j]);
        }
        return z;
    }

    const DenseMatrix& system_;
    int size_;
    std::vector<int> conductor_, interface_;
    /// A and D in single precision, factorised (FactoriseSingle), with their pivots.
    std::vector<float> conductorBlock_, interfaceBlock_;
    std::vector<int> conductorPivots_, interfacePivots_;
};

/// The capacitance with the dielectrics; the conductor block from the inductance system,
/// or with none integrated here. With `vacuum`, that receives the vacuum capacitance of
/// the same conductor block (the system without its interfaces).
std::optional<DenseMatrix> Compute(const DenseMatrix* inductanceSystem,
                                   const std::vector<BoundaryElement>& conductors,
                                   int lastConductor, bool groundPresent, int symm,
                                   const DielectricLayout& layout,
                                   const std::vector<BoundaryElement>& interfaces,
                                   std::optional<DenseMatrix>* vacuum) {
    const double background = layout.background();
    // Every element as a prepared source and its first column (0-based), conductors first.
    std::vector<const BoundaryElement*> elements;
    elements.reserve(conductors.size() + interfaces.size());
    for (const BoundaryElement& e : conductors) elements.push_back(&e);
    for (const BoundaryElement& e : interfaces) elements.push_back(&e);
    std::vector<ElectrostaticSource> sources;
    sources.reserve(elements.size());
    std::vector<int> base;
    std::vector<Node> nodes;
    int nc = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        sources.emplace_back(*elements[e]);
        base.push_back(static_cast<int>(nodes.size()));
        for (int k = 1; k <= elements[e]->ni; ++k) nodes.push_back({elements[e], e, k});
        if (e + 1 == conductors.size()) nc = static_cast<int>(nodes.size());
    }
    if (conductors.empty()) nc = 0;
    const int n = static_cast<int>(nodes.size());
    const int g = groundPresent ? 1 : 0;
    const int size = n + g;
    if (inductanceSystem != nullptr && inductanceSystem->rows() != 2 * nc + g + lastConductor) {
        throw std::invalid_argument("DielectricCapacitance: not the inductance system");
    }
    // The sources a conductor row integrates: the interfaces, or everything.
    const std::size_t firstIntegrated = inductanceSystem != nullptr ? conductors.size() : 0;
    DenseMatrix system = AllocMatrix(1, size, 1, size);
    system.SetZero();
    const std::size_t conductorElements = conductors.size();

#pragma omp parallel for schedule(dynamic, 8)
    for (int j = 1; j <= n; ++j) {
        double* const row = system[j].data();  // column c at row[c - 1]
        const Node& node = nodes[static_cast<std::size_t>(j - 1)];
        const BoundaryElement& observer = *node.element;
        const double ox = observer.nodeX[static_cast<std::size_t>(node.k)];
        const double oy = observer.nodeY[static_cast<std::size_t>(node.k)];
        if (j <= nc) {
            // An equipotential: the conductor block from the inductance system or integrated.
            if (inductanceSystem != nullptr) {
                for (int k = 1; k <= nc; ++k) row[k - 1] = -(*inductanceSystem)[2 * j - 1][2 * k];
            }
            for (std::size_t e = firstIntegrated; e < elements.size(); ++e) {
                AddLogIntegrals(sources[e], ox, oy, symm, row + base[e]);
            }
            if (groundPresent) row[n] = -1.0;
            continue;
        }
        // Continuity of the normal displacement.
        const auto d = static_cast<std::size_t>(observer.conductor);  // its interface
        const double epsPlus = layout.epsNormalSide()[d] / background;
        const double epsMinus = layout.epsOtherSide()[d] / background;
        const double t0 = observer.nodeT[static_cast<std::size_t>(node.k)];
        double nx, ny;
        observer.NormalAt(t0, nx, ny);
        std::vector<double> field(static_cast<std::size_t>(n), 0.0);
        for (std::size_t e = 0; e < elements.size(); ++e) {
            AddNormalFieldIntegrals(sources[e], ox, oy, nx, ny, symm, e == node.elementIndex,
                                    field.data() + base[e]);
        }
        const double contrast = (epsPlus - epsMinus) / (epsPlus + epsMinus);
        for (int k = 0; k < n; ++k) row[k] = -contrast * field[static_cast<std::size_t>(k)];
        row[j - 1] += std::numbers::pi / observer.JacobianAt(t0);
    }
    // With the ground: all charges sum to 0.
    std::vector<double> measure(static_cast<std::size_t>(n), 0.0);
    std::vector<double> freeCharge(static_cast<std::size_t>(nc), 0.0);
    for (std::size_t e = 0; e < elements.size(); ++e) {
        AddWeightedMeasures(
            *elements[e], sources[e].intervals(),
            [](const BoundaryElement&, double) { return 1.0; }, measure.data() + base[e]);
    }
    // The free charge: the total charge times the permittivity just outside.
    for (std::size_t e = 0; e < conductorElements; ++e) {
        const double offset = 1e-4 * elements[e]->length / elements[e]->ni;
        auto outside = [&layout, offset, background](const BoundaryElement& element, double t) {
            double x, y, nx, ny;
            element.PointAt(t, x, y);
            element.NormalAt(t, nx, ny);  // into the conductor
            double eps = layout.EpsAt(x - offset * nx, y - offset * ny);
            if (!(eps > 0.0)) eps = layout.EpsAt(x + offset * nx, y + offset * ny);
            return eps > 0.0 ? eps / background : 1.0;
        };
        AddWeightedMeasures(*elements[e], sources[e].intervals(), outside,
                            freeCharge.data() + base[e]);
    }
    if (groundPresent) {
        for (int k = 1; k <= n; ++k) system[size][k] = measure[static_cast<std::size_t>(k - 1)];
    }

    std::vector<int> nodeConductor(static_cast<std::size_t>(nc));
    for (int k = 0; k < nc; ++k) {
        nodeConductor[static_cast<std::size_t>(k)] =
            nodes[static_cast<std::size_t>(k)].element->conductor;
    }
    const int count = lastConductor;
    // Per conductor c, the charges of the unit potential on c (column c - 1 of `charges`,
    // size values each), and the capacitance they give with the charge weights and the
    // scale: a unit right-hand side is a potential of 1 / (2 pi eps0 scale).
    auto unitPotentials = [&](std::vector<double>& charges) {
        charges.assign(static_cast<std::size_t>(size) * count, 0.0);
        for (int c = 1; c <= count; ++c) {
            for (int k = 0; k < nc; ++k) {
                if (nodeConductor[static_cast<std::size_t>(k)] == c) {
                    charges[static_cast<std::size_t>(c - 1) * size + k] = 1.0;
                }
            }
        }
    };
    auto assemble = [&](const std::vector<double>& charges, const std::vector<double>& weights,
                        double scale) -> std::optional<DenseMatrix> {
        DenseMatrix capacitance = AllocMatrix(1, count, 1, count);
        const double factor = 2.0 * std::numbers::pi * kVacuumPermittivity * scale;
        for (int j = 1; j <= count; ++j) {
            const double* const q = charges.data() + static_cast<std::size_t>(j - 1) * size;
            for (int i = 1; i <= count; ++i) capacitance[i][j] = 0.0;
            for (int k = 0; k < nc; ++k) {
                const int i = nodeConductor[static_cast<std::size_t>(k)];
                if (i >= 1)
                    capacitance[i][j] += factor * weights[static_cast<std::size_t>(k)] * q[k];
            }
        }
        for (int i = 1; i <= count; ++i) {
            for (int j = 1; j <= count; ++j) {
                if (!std::isfinite(capacitance[i][j])) return std::nullopt;
            }
        }
        return capacitance;
    };
    if (count == 0) {
        if (vacuum != nullptr) *vacuum = AllocMatrix(1, 0, 1, 0);
        return AllocMatrix(1, 0, 1, 0);
    }
    // Iteratively with the blocks factorised; directly when that fails. The vacuum system
    // is the conductor block alone: solved first, since a direct solve of the whole
    // overwrites it.
    std::optional<BlockIteration> iteration(std::in_place, system, nc, groundPresent);
    const bool prepared = iteration->Prepare();
    auto iterate = [&](std::vector<double>& charges, bool conductorsOnly) {
        if (!prepared) return false;
        std::vector<double> b, x;
        for (int c = 0; c < count; ++c) {
            double* const column = charges.data() + static_cast<std::size_t>(c) * size;
            b.assign(column, column + size);
            if (!iteration->Solve(b, x, conductorsOnly)) return false;
            std::copy(x.begin(), x.end(), column);
        }
        return true;
    };
    std::vector<double> charges;
    if (vacuum != nullptr) {
        unitPotentials(charges);
        if (!iterate(charges, true)) {
            // Directly: the conductor part gathered (its nodes first, as in the whole).
            unitPotentials(charges);
            const std::vector<int>& part = iteration->conductors();
            const auto m = static_cast<int>(part.size());
            DenseMatrix block = AllocMatrix(1, m, 1, m);
            for (int j = 1; j <= m; ++j) {
                const auto row = system[part[static_cast<std::size_t>(j - 1)] + 1];
                for (int k = 1; k <= m; ++k)
                    block[j][k] = row[part[static_cast<std::size_t>(k - 1)] + 1];
            }
            std::vector<double> partCharges(static_cast<std::size_t>(m) * count, 0.0);
            for (int c = 0; c < count; ++c) {
                for (int k = 0; k < nc; ++k) {
                    partCharges[static_cast<std::size_t>(c) * m + static_cast<std::size_t>(k)] =
                        charges[static_cast<std::size_t>(c) * size + static_cast<std::size_t>(k)];
                }
            }
            std::vector<int> pivots;
            if (!LapackFactorise(block, pivots)) return std::nullopt;
            LapackSolve(block, pivots, partCharges.data(), count);
            for (int c = 0; c < count; ++c) {
                for (int k = 0; k < nc; ++k) {
                    charges[static_cast<std::size_t>(c) * size + static_cast<std::size_t>(k)] =
                        partCharges[static_cast<std::size_t>(c) * m + static_cast<std::size_t>(k)];
                }
            }
        }
        *vacuum = assemble(charges, measure, 1.0);
        if (!*vacuum) return std::nullopt;
    }
    unitPotentials(charges);
    if (!iterate(charges, false)) {
        iteration.reset();  // its blocks freed before the factorisation
        unitPotentials(charges);
        std::vector<int> pivots;
        if (!LapackFactorise(system, pivots)) return std::nullopt;
        LapackSolve(system, pivots, charges.data(), count);
    }
    return assemble(charges, freeCharge, background);
}

}  // namespace

std::optional<DenseMatrix> DielectricCapacitance(const DenseMatrix& inductanceSystem,
                                                 const std::vector<BoundaryElement>& conductors,
                                                 int lastConductor, bool groundPresent, int symm,
                                                 const DielectricLayout& layout,
                                                 const std::vector<BoundaryElement>& interfaces) {
    return Compute(&inductanceSystem, conductors, lastConductor, groundPresent, symm, layout,
                   interfaces, nullptr);
}

std::size_t OwnMeshElectrostaticDoubles(std::size_t conductorUnknowns,
                                        std::size_t interfaceUnknowns) {
    const std::size_t size = conductorUnknowns + interfaceUnknowns;
    return size * size +
           (conductorUnknowns * conductorUnknowns + interfaceUnknowns * interfaceUnknowns + 1) / 2;
}

std::optional<DielectricCapacitances> DielectricCapacitanceOfOwnMesh(
    const std::vector<BoundaryElement>& conductors, int lastConductor, bool groundPresent, int symm,
    const DielectricLayout& layout, const std::vector<BoundaryElement>& interfaces) {
    std::optional<DenseMatrix> vacuum;
    std::optional<DenseMatrix> capacitance = Compute(
        nullptr, conductors, lastConductor, groundPresent, symm, layout, interfaces, &vacuum);
    if (!capacitance || !vacuum) return std::nullopt;
    return DielectricCapacitances{std::move(*capacitance), std::move(*vacuum)};
}

}  // namespace quorl
