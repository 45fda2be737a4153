/*
 * Turns a solver result into drawable data: the stretch of boundary belonging to each mesh node
 * becomes a polyline carrying the magnitude of its current density, and magnitudes become colours.
 * MakeCurrentPicture splits the elements with NodeCells, samples the cells and raises the maximum
 * as it goes, so CellColour gives final colours only once the picture is complete. Node parameters
 * are counted from 1 with entry 0 unused, while densities and cells are counted from 0.
 */
#include "report/CurrentPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorl {

namespace {

/// Points per cell of a curved element: one every few degrees of a circle, a fixed
/// number on a parabola; a segment needs its two ends.
int PointsAlong(const BoundaryElement& element, double a, double b) {
    switch (element.kind) {
        case Segment:
            return 2;
        case Circle: {
            // A full circle spans 2 in the parameter, so one unit is 180 degrees. A cell 0.1 long
            // covers 18 degrees and gets ceil(3.6) + 1 = 5 points; the whole circle gets 73, the
            // upper clamp.
            const double degrees = std::fabs(b - a) * 180.0;
            return std::clamp(static_cast<int>(std::ceil(degrees / 5.0)) + 1, 2, 73);
        }
        default:
            return 9;
    }
}

}  // namespace

std::vector<std::pair<double, double>> NodeCells(bool open, const std::vector<double>& nodeT) {
    std::vector<std::pair<double, double>> cells;
    if (nodeT.size() < 2) return cells;
    const std::size_t n = nodeT.size() - 1;
    cells.reserve(n);
    for (std::size_t k = 1; k <= n; ++k) {
        // With nodes -0.5 and 0.5 an open element gives [-1, 0] and [0, 1], a circle [-1, -0.5]
        // and [-0.5, 0.5]. The end tests on k also keep the unused entry 0 and the entry past the
        // last node from being read.
        if (open) {
            const double a = k == 1 ? -1.0 : 0.5 * (nodeT[k - 1] + nodeT[k]);
            const double b = k == n ? 1.0 : 0.5 * (nodeT[k] + nodeT[k + 1]);
            cells.emplace_back(a, b);
        } else {
            cells.emplace_back(k == 1 ? -1.0 : nodeT[k - 1], nodeT[k]);
        }
    }
    return cells;
}

CurrentPicture MakeCurrentPicture(const std::vector<BoundaryElement>& elements,
                                  const SolveResult& result) {
    CurrentPicture picture;
    picture.drivenConductor = result.drivenConductor;
    picture.aggressorMode = result.aggressorMode;
    if (result.currentDensity.size() != elements.size() || result.nodeT.size() != elements.size())
        return picture;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const BoundaryElement& element = elements[e];
        const std::vector<double>& density = result.currentDensity[e];
        const auto cells = NodeCells(element.IsOpen(), result.nodeT[e]);
        // One element that does not fit discards the whole picture, including cells already made
        // for earlier elements.
        if (cells.size() != density.size()) return CurrentPicture{};
        for (std::size_t k = 0; k < cells.size(); ++k) {
            BoundaryCell cell;
            cell.element = e;
            cell.node = static_cast<int>(k) + 1;
            // A NaN or infinite density counts as zero; as a maximum it would spoil the scale of
            // every other cell.
            cell.magnitude = std::isfinite(density[k]) ? std::fabs(density[k]) : 0.0;
            const auto [a, b] = cells[k];
            const int count = PointsAlong(element, a, b);
            for (int i = 0; i < count; ++i) {
                double x = 0.0, y = 0.0;
                // PointsAlong gives at least 2, so the divisor is never zero, and the first and
                // last samples fall on a and b, where the neighbouring cells join.
                element.PointAt(a + (b - a) * i / (count - 1), x, y);
                cell.points.emplace_back(x, y);
            }
            picture.maxMagnitude = std::max(picture.maxMagnitude, cell.magnitude);
            picture.cells.push_back(std::move(cell));
        }
    }
    return picture;
}

std::vector<std::pair<double, double>> MeshNodes(const std::vector<BoundaryElement>& elements,
                                                 const SolveResult& result) {
    std::vector<std::pair<double, double>> nodes;
    if (result.nodeT.size() != elements.size()) return nodes;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const std::vector<double>& nodeT = result.nodeT[e];
        // Entry 0 is no node: the parameters are counted from 1.
        for (std::size_t k = 1; k < nodeT.size(); ++k) {
            double x = 0.0, y = 0.0;
            elements[e].PointAt(nodeT[k], x, y);
            nodes.emplace_back(x, y);
        }
    }
    return nodes;
}

const std::vector<Colour>& ScaleStops() {
    static const std::vector<Colour> stops{
        {40, 90, 255}, {0, 190, 230}, {60, 190, 60}, {250, 170, 0}, {220, 0, 0}};
    return stops;
}

Colour ScaleColour(double fraction) {
    const std::vector<Colour>& stops = ScaleStops();
    // Written as a negation so that NaN also ends at the first stop instead of reaching the cast
    // to an index.
    if (!(fraction > 0.0)) return stops.front();
    if (fraction >= 1.0) return stops.back();
    const double position = fraction * static_cast<double>(stops.size() - 1);
    // The fraction is below 1 here, so i is at most 3 and stops[i + 1] exists. For 0.625 the
    // position is 2.5, which mixes stops 2 and 3 equally into (155, 180, 30).
    const auto i = static_cast<std::size_t>(position);
    const double w = position - static_cast<double>(i);
    auto mix = [w](std::uint8_t p, std::uint8_t q) {
        return static_cast<std::uint8_t>(std::lround(p + (q - p) * w));
    };
    return {mix(stops[i].r, stops[i + 1].r), mix(stops[i].g, stops[i + 1].g),
            mix(stops[i].b, stops[i + 1].b)};
}

Colour CurrentPicture::CellColour(const BoundaryCell& cell) const {
    return ScaleColour(maxMagnitude > 0.0 ? cell.magnitude / maxMagnitude : 0.0);
}

std::string ScaleLabel(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string ScaleCaption(const CurrentPicture& picture) {
    return std::string("|J| [") + kCurrentDensityUnit + "], " +
           (picture.aggressorMode ? "aggressor " : "conductor ") +
           std::to_string(picture.drivenConductor) + " driven";
}

}  // namespace quorl
