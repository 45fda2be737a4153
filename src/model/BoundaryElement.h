#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorl {

/// pi as the solver uses it everywhere (ten decimals, not the full-precision value).
inline constexpr double kPi = 3.1415926536;
/// Threshold below which the solver's logarithms and pivots treat a value as zero.
inline constexpr double kSmall = 1e-10;

/// ln|x| when |x| >= 1e-10, else 0.
double SafeLog(double x);

enum ElementKind : std::int32_t { Segment = 0, Parabola = 1, Circle = 2 };

/// One piece of a conductor contour, parametrised over t in [-1, 1]:
/// a segment from point 1 to point 2, a parabola through points 1, 2, 3 at
/// t = -1, 0, +1, or a full circle (centre point 1) by the angle +-pi*t.
/// Coordinates and lengths in micrometres.
class BoundaryElement {
public:
    std::int32_t kind = Segment;
    /// Mesh intervals; 0 asks the solver to derive the count from the mesh step.
    std::int32_t ni = 0;
    std::int32_t conductor = 0;
    /// The input line the element came from, counted from 1 (a box's four sides share
    /// its line; a merged contour's pieces keep their source's); 0 when not read.
    std::int64_t inputLine = 0;
    /// True for a side of a "box"/"rect" line (or a piece of one in a merged contour).
    bool boxSide = false;
    /// The named points of `elp` (resolved by assembly); empty for coordinates given in
    /// the line. A name is a token, and tokens are never empty.
    std::string pointName1;
    std::string pointName2;
    std::string pointName3;
    double x1 = 0.0, y1 = 0.0;
    double x2 = 0.0, y2 = 0.0;
    double x3 = 0.0, y3 = 0.0;
    bool anticlockwise = false;
    double radius = 0.0;
    /// Arc length, set by ComputeLength.
    double length = 0.0;
    /// Mesh: ni + 1 entries each once meshed, entry 0 unused.
    std::vector<double> nodeT, nodeX, nodeY;
    /// Largest distance between consecutive mesh nodes.
    double hMax = 0.0;

    /// The point at parameter t. Circles are 2-periodic in t.
    void PointAt(double t, double& x, double& y) const;
    /// |dP/dt| at t. Segments use the stored length.
    double JacobianAt(double t) const;
    /// Unit normal at t: the tangent turned a quarter turn counterclockwise.
    void NormalAt(double t, double& nx, double& ny) const;
    /// Sets length to the full arc length of the element.
    void ComputeLength();
    /// Arc length from t = -1 to t = s (closed form for the parabola).
    double ArcLength(double s) const;
    /// True for segments and parabolas (two distinct ends), false for circles.
    bool IsOpen() const;
    /// Axis-aligned box; for a parabola the box of its three defining points.
    void BoundingBox(double& xmin, double& xmax, double& ymin, double& ymax) const;
    /// True when the element has no well-defined normal somewhere: a segment of
    /// zero length, a circle of radius <= 0, or a parabola whose derivative
    /// vanishes on [-1, 1].
    bool IsDegenerate() const;
};

}  // namespace quorl
