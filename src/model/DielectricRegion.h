#pragma once

#include <string>
#include <vector>

#include "model/Point.h"

namespace quorl {

class LineTokenizer;

/// One region of a dielectric of relative permittivity eps: a rectangle (`dbox`), a
/// polygon (`dpoly`), a disk (`dcirc`) or a slab infinitely wide (`layer`). Where regions
/// overlap, the one given later wins; conductors are never dielectric inside. Lengths in
/// micrometres.
struct DielectricRegion {
    enum class Shape { Box, Polygon, Disk, Layer };
    Shape shape = Shape::Box;
    double eps = 1.0;
    /// Box: xa < xb, ya < yb; Layer: ya < yb.
    double xa = 0.0, xb = 0.0, ya = 0.0, yb = 0.0;
    /// Box: interval counts along x and y (0: from the mesh step).
    int nh = 0, nv = 0;
    /// Disk: centre and radius (> 0); ni its interval count (0: from the mesh step).
    double xc = 0.0, yc = 0.0, radius = 0.0;
    int ni = 0;
    /// Polygon: three or more vertices in either orientation, not self-intersecting.
    std::vector<Point> vertices;

    /// The region's shape and permittivity, as the report lists it ("box ... eps ...").
    std::string Description() const;
    /// True when (x, y) lies inside the region (its boundary excluded).
    bool Contains(double x, double y) const;
};

/// Reads the region commands `dbox`, `dpoly`, `dcirc` and `layer` into `regions`; false
/// for any other keyword (nothing read). A bad value throws LineError, an invalid polygon
/// with its cause.
bool ReadDielectricCommand(const std::string& keyword, LineTokenizer& tokens,
                           std::vector<DielectricRegion>& regions);

/// True when the ring of vertices (either orientation, not closed) is a simple polygon
/// with a positive area: no two of its edges cross or touch except neighbours at their
/// common vertex.
bool IsSimplePolygon(const std::vector<Point>& vertices);

}  // namespace quorl
