#pragma once

#include <wx/window.h>

#include <optional>

#include "gui/ViewTransform.h"
#include "model/Problem.h"
#include "report/CurrentPicture.h"

class wxDC;

namespace quorl {

/// The drawing of a problem's contours over a 1 um grid and the axes, in the upper part
/// of the main frame. A dragged rectangle zooms, the right button shows the whole
/// geometry again, the scrollbar thumbs pan; the cursor position goes to field 0 of the
/// frame's status bar. It paints the problem the frame hands it and only reads it.
class GeometryView : public wxWindow {
public:
    /// `problem` (the frame's) must outlive the view; the view repaints it on Refresh.
    GeometryView(wxWindow* parent, const Problem& problem);

    /// A new full extent (micrometres); the visible box becomes the same box.
    void SetWorldExtent(double xMin, double xMax, double yMin, double yMax);
    /// The full extent of the problem: its bounding box, in mirror mode with the x axis
    /// (the ground plane) in it.
    void FitProblem();

    /// After a computation: the boundary is drawn in the colours of the current density,
    /// with the colour bar. Without one, the contours are black.
    void SetCurrentPicture(CurrentPicture picture);
    void ClearCurrentPicture();
    const std::optional<CurrentPicture>& currentPicture() const { return m_picture; }

    /// Writes what the view shows (at the client area's size) as a PNG file; false when
    /// it cannot be written.
    bool SavePicture(const wxString& path);

    const WorldBox& visibleExtent() const { return m_visibleExtent; }
    const WorldBox& fullExtent() const { return m_fullExtent; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    /// Maps m_visibleExtent onto the client area and sets the scrollbars.
    void FitToWindow();
    /// Draws the grid, the axes, the contours (coloured after a computation) and the
    /// colour bar, as fitted by the last FitToWindow.
    void DrawPicture(wxDC& dc);
    void DrawColourBar(wxDC& dc);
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

    int m_clientWidth = 0;
    int m_clientHeight = 0;
    double m_gridStep = 1.0;
    double m_drawXMin = 0.0;
    double m_drawXMax = 0.0;
    double m_drawYMin = 0.0;
    double m_drawYMax = 0.0;
    bool m_dragging = false;
    int m_dragStartX = 0, m_dragStartY = 0;
    int m_dragCurrentX = 0, m_dragCurrentY = 0;
    /// The bounding box of the whole geometry, at least 1 um in each direction.
    WorldBox m_fullExtent;
    /// The part of the world the user chose to see (zoom and scroll change only this).
    WorldBox m_visibleExtent;
    /// What the scrollbars were last set to.
    ScrollbarSettings m_scrollbars;
    std::optional<CurrentPicture> m_picture;
    /// What the view paints: the frame's problem.
    const Problem& m_problem;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorl
