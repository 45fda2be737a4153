#include "gui/ViewTransform.h"

#include <algorithm>
#include <cstdio>

namespace quorl {

namespace {

/// Truncation toward zero into [-limit, limit]; NaN gives -limit. Never undefined.
int TruncateClamped(double value, int limit) {
    if (!(value > -limit)) return -limit;
    if (!(value < limit)) return limit;
    return static_cast<int>(value);
}

/// The scrollbar values are per cent of the full extent; anything past this is nonsense
/// from a box far outside the geometry and only needs to stay a valid int.
constexpr int kScrollLimit = 1000000;

/// One axis of the scroll clamping: the interval [v0, v1] centred at `position` per cent
/// of [f0, f1], then moved inside it.
void ScrollAxis(double& v0, double& v1, double f0, double f1, int position) {
    const double size = v1 - v0;
    const double centre = f0 + (f1 - f0) * position / 100.0;
    v0 = centre - size / 2.0;
    v1 = centre + size / 2.0;
    if (v0 < f0) {
        v0 = f0;
        v1 = f0 + size;
    }
    if (v1 > f1) {
        v1 = f1;
        v0 = f1 - size < f0 ? f0 : f1 - size;
    }
}

int ThumbSize(double visibleSize, double fullSize) {
    const int whole = TruncateClamped(visibleSize / fullSize, kScrollLimit);
    return std::min(100 * whole, 99);
}

int CentrePercent(double v0, double v1, double f0, double f1) {
    return TruncateClamped(((v0 + v1) / 2.0 - f0) / (f1 - f0) * 100.0, kScrollLimit);
}

}  // namespace

int WorldToPixel(double w, int p0, int p1, double w0, double w1) {
    if (w1 == w0) return p0;
    return TruncateClamped((w - w0) * (p1 - p0) / (w1 - w0) + p0, kPixelLimit);
}

double PixelToWorld(int p, int p0, int p1, double w0, double w1) {
    if (p1 == p0) return w0;
    return w0 + (w1 - w0) * (p - p0) / (p1 - p0);
}

WorldBox ViewTransform::BoxBetween(int px0, int py0, int px1, int py1) const {
    const double x0 = WorldX(px0), x1 = WorldX(px1);
    const double y0 = WorldY(py0), y1 = WorldY(py1);
    return {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

ScrollbarSettings ComputeScrollbars(const WorldBox& visible, const WorldBox& full) {
    ScrollbarSettings bars;
    bars.horizontalPosition = CentrePercent(visible.xMin, visible.xMax, full.xMin, full.xMax);
    bars.verticalPosition = CentrePercent(visible.yMin, visible.yMax, full.yMin, full.yMax);
    bars.horizontalThumb = ThumbSize(visible.xMax - visible.xMin, full.xMax - full.xMin);
    bars.verticalThumb = ThumbSize(visible.yMax - visible.yMin, full.yMax - full.yMin);
    return bars;
}

WorldBox ScrollHorizontally(const WorldBox& visible, const WorldBox& full, int position) {
    WorldBox result = visible;
    ScrollAxis(result.xMin, result.xMax, full.xMin, full.xMax, position);
    return result;
}

WorldBox ScrollVertically(const WorldBox& visible, const WorldBox& full, int position) {
    WorldBox result = visible;
    ScrollAxis(result.yMin, result.yMax, full.yMin, full.yMax, position);
    return result;
}

std::string CursorStatusText(bool dataReady, int px, int py, double x, double y) {
    char text[128];
    if (dataReady) {
        std::snprintf(text, sizeof text, " %8.2f %8.2f [um]", x, y);
    } else {
        std::snprintf(text, sizeof text, " %d,%d px", px, py);
    }
    return text;
}

}  // namespace quorl
