#pragma once

#include <cmath>

namespace quorl::test {

/// The integral of f over [p, q] (p < q) for f smooth but for a logarithm at e: the
/// composite midpoint rule in s with t = e -+ s^2 on each side of e, which leaves a
/// bounded integrand.
template <typename F>
double LogSingularIntegral(F f, double p, double q, double e, int steps) {
    auto side = [&](double length, double sign) {  // from e to e + sign * length
        const double top = std::sqrt(length), h = top / steps;
        double sum = 0.0;
        for (int i = 0; i < steps; ++i) {
            const double s = (i + 0.5) * h;
            sum += f(e + sign * s * s) * 2.0 * s;
        }
        return sum * h;
    };
    if (e <= p) return side(q - e, 1.0) - side(p - e, 1.0);
    if (e >= q) return side(e - p, -1.0) - side(e - q, -1.0);
    return side(q - e, 1.0) + side(e - p, -1.0);
}

}  // namespace quorl::test
