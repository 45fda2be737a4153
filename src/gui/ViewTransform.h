#pragma once

#include <string>

#include "report/PictureGeometry.h"

// The arithmetic of the geometry view, free of any toolkit: the mapping between world
// coordinates (micrometres, y growing upwards) and the pixels of the view's client area
// (y growing downwards), the scrollbar settings and the scroll clamping. The extent, its
// fit into the client area and the grid are the pictures' own (report/PictureGeometry.h).

namespace quorl {

/// Pixel positions far beyond any screen are pinned to +-kPixelLimit, so that deep zooms
/// never overflow an int or the drawing back end's fixed-point range.
inline constexpr int kPixelLimit = 4000000;

/// (w - w0)(p1 - p0)/(w1 - w0) + p0, truncated toward zero; p0 when w1 == w0.
int WorldToPixel(double w, int p0, int p1, double w0, double w1);
/// w0 + (w1 - w0)(p - p0)/(p1 - p0); w0 when p1 == p0.
double PixelToWorld(int p, int p0, int p1, double w0, double w1);

/// Converts between world and pixel coordinates of a client area whose edges show
/// `draw` (a PictureFit's edges).
class ViewTransform {
public:
    ViewTransform(const WorldBox& draw, int clientWidth, int clientHeight)
        : draw_(draw), clientWidth_(clientWidth), clientHeight_(clientHeight) {}

    int PixelX(double x) const { return WorldToPixel(x, 0, clientWidth_, draw_.xMin, draw_.xMax); }
    int PixelY(double y) const { return WorldToPixel(y, 0, clientHeight_, draw_.yMax, draw_.yMin); }
    double WorldX(int px) const {
        return PixelToWorld(px, 0, clientWidth_, draw_.xMin, draw_.xMax);
    }
    double WorldY(int py) const {
        return PixelToWorld(py, 0, clientHeight_, draw_.yMax, draw_.yMin);
    }

    /// The world box spanned by two pixel positions (a zoom rectangle dragged either way).
    WorldBox BoxBetween(int px0, int py0, int px1, int py1) const;

private:
    WorldBox draw_;
    int clientWidth_;
    int clientHeight_;
};

/// Position and thumb size of both scrollbars, on a range of 100.
struct ScrollbarSettings {
    int horizontalPosition = 0;
    int horizontalThumb = 0;
    int verticalPosition = 0;
    int verticalThumb = 0;

    bool operator==(const ScrollbarSettings&) const = default;
};

/// Positions: the centre of the visible box in per cent of the full extent (vertically
/// measured from the bottom). Thumbs: 100 x the integer part of visible/full size, at
/// most 99, so 99 while everything is visible and 0 once zoomed in.
ScrollbarSettings ComputeScrollbars(const WorldBox& visible, const WorldBox& full);

/// The visible box moved so that its centre lies at `position` per cent (0..100) of the
/// full extent, keeping its width, then clamped into the full extent; a box wider than
/// the full extent becomes the full extent's range.
WorldBox ScrollHorizontally(const WorldBox& visible, const WorldBox& full, int position);
/// The same for the vertical bar, on y, position measured from the bottom.
WorldBox ScrollVertically(const WorldBox& visible, const WorldBox& full, int position);

/// The cursor text of the status bar: " %8.2f %8.2f [um]" with the world position once
/// a problem is loaded, otherwise " %d,%d px" with the pixel position.
std::string CursorStatusText(bool dataReady, int px, int py, double x, double y);

}  // namespace quorl
