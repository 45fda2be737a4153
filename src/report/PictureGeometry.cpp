#include "report/PictureGeometry.h"

#include <algorithm>
#include <cmath>

namespace quorl {

namespace {

void WidenToOne(double& low, double& high) {
    if (high - low > 0.0) return;
    const double centre = 0.5 * (low + high);
    low = centre - 0.5;
    high = centre + 0.5;
}

/// first, first + 1, ..., first + count.
std::vector<double> CountedLines(double first, double count) {
    std::vector<double> lines;
    lines.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= static_cast<int>(count); ++i) lines.push_back(first + i);
    return lines;
}

}  // namespace

WorldBox AtLeastOneMicrometre(const WorldBox& box) {
    WorldBox result = box;
    WidenToOne(result.xMin, result.xMax);
    WidenToOne(result.yMin, result.yMax);
    return result;
}

WorldBox ProblemExtent(const Problem& problem) {
    WorldBox box{problem.xMin, problem.xMax, problem.yMin, problem.yMax};
    if (problem.symm != 0) {
        box.yMin = std::min(box.yMin, 0.0);
        box.yMax = std::max(box.yMax, 0.0);
    }
    return AtLeastOneMicrometre(box);
}

PictureFit FitPicture(const WorldBox& visible, double width, double height) {
    PictureFit fit;
    fit.width = std::max(width, 1.0);
    fit.height = std::max(height, 1.0);
    const double mx = 0.05 * std::fabs(visible.xMax - visible.xMin);
    const double my = 0.05 * std::fabs(visible.yMax - visible.yMin);
    const double paddedWidth = visible.xMax - visible.xMin + 2 * mx;
    const double paddedHeight = visible.yMax - visible.yMin + 2 * my;
    fit.scale = std::min(fit.width / paddedWidth, fit.height / paddedHeight);
    WorldBox& edges = fit.edges;
    if (fit.width / fit.height < paddedWidth / paddedHeight) {
        edges.xMin = visible.xMin - mx;
        edges.xMax = visible.xMax + mx;
        const double yc = (visible.yMin + visible.yMax) / 2.0;
        const double half = (edges.xMax - edges.xMin) * fit.height * 0.5 / fit.width;
        edges.yMin = yc - half;
        edges.yMax = yc + half;
    } else {
        edges.yMin = visible.yMin - my;
        edges.yMax = visible.yMax + my;
        const double xc = (visible.xMin + visible.xMax) / 2.0;
        const double half = (edges.yMax - edges.yMin) * fit.width * 0.5 / fit.height;
        edges.xMin = xc - half;
        edges.xMax = xc + half;
    }
    return fit;
}

GridLines PictureGrid(const PictureFit& fit) {
    if (!(fit.scale >= kMinGridSpacing)) return {};
    const WorldBox& edges = fit.edges;
    const double xLines = std::ceil(edges.xMax) - std::floor(edges.xMin);
    const double yLines = std::ceil(edges.yMax) - std::floor(edges.yMin);
    // At kMinGridSpacing or more apart, the area holds at most this many lines.
    const double most = std::max(fit.width, fit.height) / kMinGridSpacing + 2;
    if (!(xLines >= 0 && xLines <= most && yLines >= 0 && yLines <= most)) return {};
    return {CountedLines(std::floor(edges.xMin), xLines),
            CountedLines(std::floor(edges.yMin), yLines)};
}

}  // namespace quorl
