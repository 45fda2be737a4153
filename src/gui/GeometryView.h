#pragma once

#include <wx/window.h>

#include <optional>
#include <utility>
#include <vector>

#include "gui/ViewTransform.h"
#include "model/Problem.h"
#include "report/CurrentPicture.h"
#include "report/DielectricPicture.h"
#include "report/PictureGeometry.h"

class wxDC;

namespace quorl {

/// The drawing of the frame's problem (the document) in the upper part of the main frame:
/// its contours over a grid whose 1-2-5 step follows the zoom, the axes, and numbered
/// ticks in a margin below and left of the plot; dielectric regions filled under them, with
/// their legend in a margin at the right; after a computation the boundary is coloured by
/// its current density, with the colour bar in that margin, and on demand the mesh nodes
/// are dotted over it. Contour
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
    /// Clears the current picture and the mesh nodes, and stops showing the nodes.
    void ClearCurrentPicture();

    /// After a computation: the positions of its mesh nodes (MeshNodes), drawn as dots
    /// while ShowMeshNodes is on. Repaints when they are shown.
    void SetMeshNodes(std::vector<std::pair<double, double>> nodes);
    void ShowMeshNodes(bool show);
    bool ShowsMeshNodes() const { return m_showMeshNodes; }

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
    /// The dielectric regions' fills, clipped to the plot (its part above the mirror axis).
    void DrawDielectrics(wxDC& dc, const ViewTransform& transform);
    void DrawMeshNodes(wxDC& dc, const ViewTransform& transform);
    /// The legend of the permittivities in the right margin, `top` pixels down.
    void DrawLegend(wxDC& dc, int top);
    /// The legend's entries and layout, measured with `dc`'s text; an empty legend without
    /// dielectric regions.
    struct Legend {
        std::vector<LegendEntry> entries;
        LegendLayout layout;
    };
    Legend LayOutDielectricLegend(wxDC& dc) const;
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
    /// The last computation's mesh nodes (micrometres), and whether they are drawn.
    std::vector<std::pair<double, double>> m_meshNodes;
    bool m_showMeshNodes = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorl
