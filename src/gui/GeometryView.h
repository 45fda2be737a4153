#pragma once

#include <wx/window.h>

#include <optional>

#include "gui/ViewTransform.h"
#include "model/Problem.h"
#include "report/CurrentPicture.h"
#include "report/PictureGeometry.h"

class wxDC;

namespace quorl {

/// The drawing of the frame's problem (the document) in the upper part of the main frame:
/// its contours over a grid whose 1-2-5 step follows the zoom, the axes, and numbered
/// ticks in a margin below and left of the plot; after a computation the boundary is
/// coloured by its current density, with the colour bar in a margin at the right. Contour
/// lines are never wider than the problem's smallest feature (SmallestFeature). The view only reads
/// the problem; the frame reads files into it and then calls ProblemChanged, and every update is a
/// Refresh. A dragged rectangle zooms, the right button shows the whole geometry again, the
/// scrollbar thumbs pan; the cursor position goes to field 0 of the frame's status bar.
class GeometryView : public wxWindow {
public:
    /// A view of `problem` (the frame's), which must outlive it. A problem read before the
    /// view existed (at start-up) is fitted here, so the first paint shows it whole.
    GeometryView(wxWindow* parent, const Problem& problem);

    /// After the frame read a file into the problem: its whole extent (ProblemExtent)
    /// becomes the visible one, and the view repaints.
    void ProblemChanged();

    /// After a computation: the boundary is drawn in the colours of the current density,
    /// with the colour bar. Without one, the contours are black. Both repaint.
    void SetCurrentPicture(CurrentPicture picture);
    void ClearCurrentPicture();

    /// Writes what the view shows (at the client area's size) as a PNG file; false when
    /// it cannot be written.
    bool SavePicture(const wxString& path);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    /// Fits m_visibleExtent into the client area less the margins (measured with `dc`'s
    /// text) and sets the scrollbars.
    void FitToWindow(wxDC& dc);
    /// Draws the grid, the axes, the contours (coloured after a computation) and the
    /// colour bar, as fitted by the last FitToWindow.
    void DrawPicture(wxDC& dc);
    void DrawColourBar(wxDC& dc);
    /// The margins' background, the plot's frame and the numbered ticks in micrometres.
    void DrawAxes(wxDC& dc, const ViewTransform& transform);
    /// The colour bar's parts and its panel's size, measured once for the margin the fit
    /// reserves and for the drawing.
    struct ColourBarLayout {
        wxString caption;
        wxSize captionSize, labelSize, panel;
        int barWidth = 0, barHeight = 0, pad = 0;
    };
    ColourBarLayout LayOutColourBar(wxDC& dc) const;
    /// The numbered ticks' step (micrometres) of the last fit.
    double TickStep(wxDC& dc) const;
    /// The pixel mapping of the last FitToWindow.
    ViewTransform Transform() const;
    void DrawGrid(wxDC& dc, const ViewTransform& transform);
    void DrawWorldLine(wxDC& dc, const ViewTransform& transform, double x1, double y1, double x2,
                       double y2);
    void DrawWorldSpline(wxDC& dc, const ViewTransform& transform, double x1, double y1, double x2,
                         double y2, double x3, double y3);
    void DrawWorldCircle(wxDC& dc, const ViewTransform& transform, double xc, double yc,
                         double radius);
    /// Inverts the pixels of the rectangle's outline; drawing it twice restores them.
    void DrawRubberBand(wxDC& dc, int ax, int ay, int bx, int by);
    /// Draws the rubber band of a drag in progress into a repaint.
    void DrawDragState(wxDC& dc);
    void EndDrag();

    /// What the view paints: the frame's problem.
    const Problem& m_problem;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    /// m_visibleExtent fitted into the client area by the last FitToWindow.
    PictureFit m_fit;
    /// The room the last fit kept for the axis numbers and the colour bar, in pixels.
    PictureMargins m_margins;
    /// The problem's SmallestFeature, in micrometres.
    double m_smallestFeature = 0.0;
    bool m_dragging = false;
    int m_dragStartX = 0, m_dragStartY = 0;
    int m_dragCurrentX = 0, m_dragCurrentY = 0;
    /// The problem's whole extent.
    WorldBox m_fullExtent;
    /// The part of the world the user chose to see (zoom and scroll change only this).
    WorldBox m_visibleExtent;
    /// What the scrollbars were last set to.
    ScrollbarSettings m_scrollbars;
    std::optional<CurrentPicture> m_picture;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorl
