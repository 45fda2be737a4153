/*
 * Draws a problem's contours and dielectrics, or the current picture once one is set, and lets the
 * mouse zoom and the scrollbars move the visible part. Dragging and scrolling change
 * m_visibleExtent and ask for a repaint; FitToWindow then turns that extent into margins, m_fit
 * and scrollbar values, and Transform builds from them the mapping between world and pixels that
 * the drawing methods share. FitToWindow therefore has to run before DrawPicture, on the screen as
 * well as for a saved picture.
 */
#include "gui/GeometryView.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorl {

namespace {

const wxColour kBackground(255, 255, 196);
/// The margins around the plot that hold the axis numbers and the colour bar.
const wxColour kMargin(232, 236, 240);
/// Numbered ticks at least this many pixels apart (more when their numbers are wider).
constexpr double kTickPixels = 70.0;
/// Contour widths in pixels where the features allow them.
constexpr double kCurrentContourWidth = 4.0;
constexpr double kPlainContourWidth = 2.0;

/// A width of ContourWidth as a pen width: whole pixels, never wider, at least one.
int PenWidth(double preferred, double feature, double scale) {
    // The cast drops the fraction, since rounding up could exceed what ContourWidth allows: 3.9
    // becomes 3, and 0.4 becomes 0, which is lifted to 1.
    return std::max(1, static_cast<int>(ContourWidth(preferred, feature, scale)));
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(GeometryView, wxWindow)
    EVT_PAINT(GeometryView::OnPaint)
    EVT_LEFT_DOWN(GeometryView::OnLeftDown)
    EVT_MOTION(GeometryView::OnMotion)
    EVT_LEFT_UP(GeometryView::OnLeftUp)
    EVT_RIGHT_UP(GeometryView::OnRightUp)
    EVT_SCROLLWIN_THUMBTRACK(GeometryView::OnScroll)
    EVT_SCROLLWIN_TOP(GeometryView::OnScroll)
    EVT_SCROLLWIN_BOTTOM(GeometryView::OnScroll)
    EVT_MOUSE_CAPTURE_LOST(GeometryView::OnCaptureLost)
wxEND_EVENT_TABLE();
// clang-format on

GeometryView::GeometryView(wxWindow* parent, const Problem& problem)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER, wxPanelNameStr),
      m_problem(problem),
      m_fullExtent(ProblemExtent(problem)),
      m_visibleExtent(m_fullExtent),
      m_scrollbars{0, 10, 0, 10} {
    // Kept in a member so that a paint need not search the elements again; ProblemChanged has to
    // renew it.
    m_smallestFeature = SmallestFeature(problem.elements, problem.symm != 0);
    SetBackgroundColour(kBackground);
    // Position 0 and thumb 10 are the values m_scrollbars starts with, so the first comparison in
    // FitToWindow is made against what the bars really show.
    SetScrollbar(wxHORIZONTAL, 0, 10, 100, true);
    SetScrollbar(wxVERTICAL, 0, 10, 100, true);
}

// To be called after the problem's data changed. Both extents are computed anew, so a zoom is
// lost; the current picture and the mesh nodes stay until they are cleared or replaced.
void GeometryView::ProblemChanged() {
    m_fullExtent = m_visibleExtent = ProblemExtent(m_problem);
    m_smallestFeature = SmallestFeature(m_problem.elements, m_problem.symm != 0);
    Refresh(true);
}

void GeometryView::SetCurrentPicture(CurrentPicture picture) {
    m_picture = std::move(picture);
    Refresh(true);
}

// The mesh nodes go with the picture and their display is switched off, so ShowMeshNodes(true) is
// needed again after new nodes are set.
void GeometryView::ClearCurrentPicture() {
    m_picture.reset();
    m_meshNodes.clear();
    m_showMeshNodes = false;
    Refresh(true);
}

// Nodes are stored even while hidden; without their display nothing visible changes, so no repaint
// is asked for.
void GeometryView::SetMeshNodes(std::vector<std::pair<double, double>> nodes) {
    m_meshNodes = std::move(nodes);
    if (m_showMeshNodes) Refresh(true);
}

void GeometryView::ShowMeshNodes(bool show) {
    if (show == m_showMeshNodes) return;
    m_showMeshNodes = show;
    Refresh(true);
}

// Paints into a bitmap of the client area's size with the same two steps as OnPaint, so the file
// shows the current zoom. A rubber band is left out. Returns false when the image cannot be saved.
bool GeometryView::SavePicture(const wxString& path) {
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    // A bitmap needs at least one pixel each way, even when the client area is empty.
    wxBitmap bitmap(std::max(width, 1), std::max(height, 1), 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        if (m_problem.dataReady) {
            FitToWindow(dc);
            DrawPicture(dc);
        }
    }  // the bitmap is free again
    // Saving needs a registered PNG handler. wxImage takes ownership of it, and the search first
    // avoids registering a second one.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    return bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
}

// Built at each call from what the last FitToWindow stored, so mouse positions are read with the
// mapping the picture was drawn with.
ViewTransform GeometryView::Transform() const {
    return ViewTransform(m_fit.edges, m_clientWidth, m_clientHeight);
}

// Computes what depends on the window size. The margins come first, because FitPicture places the
// visible extent in the space they leave.
void GeometryView::FitToWindow(wxDC& dc) {
    GetClientSize(&m_clientWidth, &m_clientHeight);
    m_margins = {};
    if (m_problem.dataReady) {
        dc.SetFont(GetFont().Smaller());
        // The sample text reserves room for common tick numbers; DrawAxes keeps longer ones from
        // starting outside the window.
        const wxSize number = dc.GetTextExtent("-000.00");
        m_margins.left = number.x + FromDIP(10);
        m_margins.bottom = number.y + FromDIP(8);
        int panel = 0;
        if (m_picture && !m_picture->empty()) panel = LayOutColourBar(dc).panel.x;
        // Colour bar and legend stand one above the other, so the wider one sets the margin. At
        // 100 % scaling, widths of 90 and 120 give 120 + 2 * 8 = 136 pixels; with neither, the
        // right margin stays 0.
        panel = std::max(panel, static_cast<int>(LayOutDielectricLegend(dc).layout.width));
        if (panel > 0) m_margins.right = panel + 2 * FromDIP(8);
    }
    m_fit = FitPicture(m_visibleExtent, m_clientWidth, m_clientHeight, m_margins);

    // Setting a bar makes the toolkit (GTK) repaint the window even when nothing changed,
    // so the bars are set only when their values change; otherwise every paint would
    // ask for the next one.
    const ScrollbarSettings bars = ComputeScrollbars(m_visibleExtent, m_fullExtent);
    if (bars == m_scrollbars) return;
    m_scrollbars = bars;
    SetScrollbar(wxHORIZONTAL, bars.horizontalPosition, bars.horizontalThumb, 100, true);
    SetScrollbar(wxVERTICAL, bars.verticalPosition, bars.verticalThumb, 100, true);
}

void GeometryView::OnPaint(wxPaintEvent&) {
    // Created even when there is no data to draw: a paint handler without a wxPaintDC can leave
    // the window marked for repainting.
    wxPaintDC dc(this);
    if (!m_problem.dataReady) {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        DrawDragState(dc);
        return;
    }
    FitToWindow(dc);
    DrawPicture(dc);
    // Comes last because the band inverts the pixels already there; a picture drawn later would
    // cover it.
    DrawDragState(dc);
}

// Paints from back to front. The contours lie over dielectrics and grid, and the mesh nodes over
// the contours. DrawAxes then covers whatever ran into the margins, so the colour bar and the
// legend, which stand in the right margin, have to follow it.
void GeometryView::DrawPicture(wxDC& dc) {
    const ViewTransform transform = Transform();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetLogicalFunction(wxCOPY);
    // Circles are outlines: a filled interior would hide the grid and every contour
    // drawn before inside it (a coaxial line's inner wire).
    dc.SetBrush(*wxTRANSPARENT_BRUSH);

    DrawDielectrics(dc, transform);
    DrawGrid(dc, transform);

    dc.SetPen(wxPen(wxColour(100, 100, 100), 1, wxPENSTYLE_LONG_DASH));
    const WorldBox& edges = m_fit.edges;
    DrawWorldLine(dc, transform, 0.0, edges.yMin, 0.0, edges.yMax);
    // The pen changes only between the two lines: with symm set, the line y = 0 is thick and blue
    // while x = 0 stays dashed and grey.
    if (m_problem.symm) dc.SetPen(wxPen(wxColour(0, 0, 220), 3, wxPENSTYLE_SOLID));
    DrawWorldLine(dc, transform, edges.xMin, 0.0, edges.xMax, 0.0);

    // The coloured cells take the place of the plain contours, so this branch finishes the picture
    // itself and returns; going on would draw black lines over the colours.
    if (m_picture && !m_picture->empty()) {
        // Each node's cell in the colour of its current density, thick enough to tell
        // but thinner than the narrowest gap, which stays open.
        const int width = PenWidth(kCurrentContourWidth, m_smallestFeature, m_fit.scale);
        for (const BoundaryCell& cell : m_picture->cells) {
            const Colour c = m_picture->CellColour(cell);
            dc.SetPen(wxPen(wxColour(c.r, c.g, c.b), width, wxPENSTYLE_SOLID));
            std::vector<wxPoint> points;
            points.reserve(cell.points.size());
            for (const auto& [x, y] : cell.points)
                points.emplace_back(transform.PixelX(x), transform.PixelY(y));
            dc.DrawLines(static_cast<int>(points.size()), points.data());
        }
        DrawMeshNodes(dc, transform);
        DrawAxes(dc, transform);
        DrawColourBar(dc);
        // The legend starts below the bar's panel: 8 above the panel, its height, then a gap of 8.
        // A panel 200 pixels high puts it at 216 at 100 % scaling.
        DrawLegend(dc, FromDIP(8) + LayOutColourBar(dc).panel.y + FromDIP(8));
        return;
    }
    dc.SetPen(wxPen(wxColour(0, 0, 0), PenWidth(kPlainContourWidth, m_smallestFeature, m_fit.scale),
                    wxPENSTYLE_SOLID));
    for (const BoundaryElement& element : m_problem.elements) {
        switch (element.kind) {
            case Segment:
                DrawWorldLine(dc, transform, element.x1, element.y1, element.x2, element.y2);
                break;
            case Parabola:
                DrawWorldSpline(dc, transform, element.x1, element.y1, element.x2, element.y2,
                                element.x3, element.y3);
                break;
            case Circle:
                // For a circle, x1 and y1 hold the centre, not an end point.
                DrawWorldCircle(dc, transform, element.x1, element.y1, element.radius);
                break;
        }
    }
    DrawMeshNodes(dc, transform);
    DrawAxes(dc, transform);
    DrawLegend(dc, FromDIP(8));
}

// Leaves the clipping removed and the brush transparent again, because DrawPicture relies on both
// for the grid and the circles that follow.
void GeometryView::DrawDielectrics(wxDC& dc, const ViewTransform& transform) {
    const DielectricFills fills = MakeDielectricFills(m_problem, m_fit.edges);
    if (fills.empty()) return;
    const WorldBox& clip = fills.clip;
    const int left = transform.PixelX(clip.xMin), right = transform.PixelX(clip.xMax);
    // World y grows upwards and pixel y downwards, so yMax gives the top edge.
    const int top = transform.PixelY(clip.yMax), bottom = transform.PixelY(clip.yMin);
    // Nothing in the device context has been changed yet, so this return has nothing to restore.
    if (right <= left || bottom <= top) return;
    dc.SetClippingRegion(left, top, right - left, bottom - top);
    dc.SetPen(*wxTRANSPARENT_PEN);
    // In input order: a later region paints over an earlier one, as it wins there.
    for (const DielectricFill& fill : fills.fills) {
        dc.SetBrush(wxBrush(wxColour(fill.colour.r, fill.colour.g, fill.colour.b)));
        switch (fill.shape) {
            case DielectricFill::Shape::Rectangle: {
                const int x0 = transform.PixelX(fill.box.xMin),
                          x1 = transform.PixelX(fill.box.xMax);
                const int y0 = transform.PixelY(fill.box.yMax),
                          y1 = transform.PixelY(fill.box.yMin);
                dc.DrawRectangle(x0, y0, x1 - x0, y1 - y0);
                break;
            }
            case DielectricFill::Shape::Disk:
                DrawWorldCircle(dc, transform, fill.xc, fill.yc, fill.radius);
                break;
            case DielectricFill::Shape::Polygon: {
                std::vector<wxPoint> points;
                points.reserve(fill.vertices.size());
                for (const auto& [x, y] : fill.vertices)
                    points.emplace_back(transform.PixelX(x), transform.PixelY(y));
                dc.DrawPolygon(static_cast<int>(points.size()), points.data());
                break;
            }
        }
    }
    dc.DestroyClippingRegion();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
}

void GeometryView::DrawMeshNodes(wxDC& dc, const ViewTransform& transform) {
    if (!m_showMeshNodes || m_meshNodes.empty()) return;
    // Dots a little wider than the thickest contour, so that they show on it.
    const int radius = std::max(FromDIP(3), 2);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    for (const auto& [x, y] : m_meshNodes)
        dc.DrawCircle(transform.PixelX(x), transform.PixelY(y), radius);
    // The pen stays transparent, which is harmless because DrawAxes comes next and sets its own.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
}

// FitToWindow uses this layout for the margin and DrawLegend for the drawing, so both work with
// the same sizes. When there are entries, the smaller font stays selected in dc, and DrawLegend
// writes its labels with it.
GeometryView::Legend GeometryView::LayOutDielectricLegend(wxDC& dc) const {
    Legend legend;
    const wxColour background = GetBackgroundColour();
    legend.entries =
        DielectricLegend(m_problem, {background.Red(), background.Green(), background.Blue()});
    if (legend.entries.empty()) return legend;
    dc.SetFont(GetFont().Smaller());
    std::vector<double> widths;
    int height = 0;
    for (const LegendEntry& entry : legend.entries) {
        const wxSize size = dc.GetTextExtent(wxString::FromUTF8(entry.label));
        widths.push_back(size.x);
        // One height serves all rows, so it has to be that of the tallest label.
        height = std::max(height, size.y);
    }
    legend.layout = LayOutLegend(widths, height, FromDIP(6));
    return legend;
}

void GeometryView::DrawLegend(wxDC& dc, int top) {
    // In the right margin, on a white panel like the colour bar's.
    const Legend legend = LayOutDielectricLegend(dc);
    if (legend.entries.empty()) return;
    // The same left edge as the colour bar's. With a client width of 800 and a margin of 136 it is
    // 672, and a panel 120 wide ends at 792, 8 pixels short of the border. In a window narrower
    // than the margin the panel starts at 0.
    const int left = std::max(m_clientWidth - static_cast<int>(m_margins.right) + FromDIP(8), 0);
    auto pixel = [](double units) { return static_cast<int>(std::lround(units)); };
    dc.SetPen(wxPen(wxColour(128, 128, 128), 1));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(left, top, pixel(legend.layout.width), pixel(legend.layout.height));
    dc.SetTextForeground(*wxBLACK);
    for (std::size_t i = 0; i < legend.entries.size(); ++i) {
        // Rows and entries go by the same index, so the layout must hold a row for each entry.
        const LegendLayout::Row& row = legend.layout.rows[i];
        const Colour c = legend.entries[i].colour;
        dc.SetBrush(wxBrush(wxColour(c.r, c.g, c.b)));
        dc.DrawRectangle(left + pixel(row.swatchX), top + pixel(row.swatchY), pixel(row.swatchSize),
                         pixel(row.swatchSize));
        dc.DrawText(wxString::FromUTF8(legend.entries[i].label), left + pixel(row.textX),
                    top + pixel(row.textY));
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
}

// The world distance between numbered ticks, or 0 when there is no usable scale; DrawAxes then
// draws no ticks. It also leaves the smaller font selected in dc.
double GeometryView::TickStep(wxDC& dc) const {
    // Written as a negation so that a scale that is not a number also returns 0.
    if (!(m_fit.scale > 0.0)) return 0.0;
    dc.SetFont(GetFont().Smaller());
    double step = NiceStep(FromDIP(kTickPixels) / m_fit.scale);
    // Numbers far from the origin are wide: keep them apart.
    const WorldBox& edges = m_fit.edges;
    // Only the x edges are measured, as numbers run into each other sideways. At scale 2 a step of
    // 50 covers 100 pixels; a label 90 wide needs 106 with its gap, so NiceStep is asked again
    // with 53.
    for (const double value : {edges.xMin, edges.xMax}) {
        const int width = dc.GetTextExtent(TickLabel(value, step)).x + FromDIP(16);
        if (width > step * m_fit.scale) step = NiceStep(width / m_fit.scale);
    }
    return step;
}

// The plot is what the margins leave free, from left to right and from 0 to bottom. The margins
// are painted opaque and so cut off lines that ran past the plot, without a clipping region.
void GeometryView::DrawAxes(wxDC& dc, const ViewTransform& transform) {
    const int left = static_cast<int>(m_margins.left);
    const int bottom = m_clientHeight - static_cast<int>(m_margins.bottom);
    const int right = m_clientWidth - static_cast<int>(m_margins.right);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kMargin));
    dc.DrawRectangle(0, 0, left, m_clientHeight);
    dc.DrawRectangle(0, bottom, m_clientWidth, m_clientHeight - bottom);
    if (right < m_clientWidth) dc.DrawRectangle(right, 0, m_clientWidth - right, m_clientHeight);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(128, 128, 128), 1));
    // The frame's lines run just outside the plot, at left - 1, right and bottom; the top one, at
    // -1, falls outside the window.
    dc.DrawRectangle(left - 1, -1, right - left + 2, bottom + 2);

    dc.SetFont(GetFont().Smaller());
    dc.SetTextForeground(wxColour(40, 40, 40));
    const double step = TickStep(dc);
    if (!(step > 0.0)) return;
    const int tick = FromDIP(4);
    // The numbered multiples of the step inside [low, high], counted (never stepped).
    auto ticks = [step](double low, double high, const auto& draw) {
        // For a range of -120 to 130 and a step of 50, first is -2 and the last multiple is 2, so
        // count is 4 and the ticks are -100, -50, 0, 50 and 100. Multiplying each time keeps
        // rounding errors from adding up.
        const double first = std::ceil(std::min(low, high) / step);
        const double count = std::floor(std::max(low, high) / step) - first;
        // A count of -1 means that no multiple lies in the range. The negated test also turns away
        // a value that is not a number, and the upper bound keeps the cast to int valid.
        if (!(count >= 0 && count <= 1000)) return;
        for (int i = 0; i <= static_cast<int>(count); ++i) draw((first + i) * step);
    };
    ticks(transform.WorldX(left), transform.WorldX(right), [&](double x) {
        const int px = transform.PixelX(x);
        const wxString label = TickLabel(x, step);
        const wxSize size = dc.GetTextExtent(label);
        dc.DrawLine(px, bottom, px, bottom + tick);
        // Centred on the tick but kept inside the window: at px 790, a label 60 wide would start
        // at 760 in a window of 800 and is moved to 740.
        dc.DrawText(label, std::max(left, std::min(px - size.x / 2, m_clientWidth - size.x)),
                    bottom + tick + 1);
    });
    ticks(transform.WorldY(bottom), transform.WorldY(0), [&](double y) {
        const int py = transform.PixelY(y);
        const wxString label = TickLabel(y, step);
        const wxSize size = dc.GetTextExtent(label);
        dc.DrawLine(left - tick, py, left, py);
        // Ends 2 pixels before the tick, unless it is too wide and starts at the window's edge.
        // Vertically it is kept between 0 and bottom: a tick at pixel 3 with text 14 high gives
        // -4, which becomes 0.
        dc.DrawText(label, std::max(left - tick - 2 - size.x, 0),
                    std::max(0, std::min(py - size.y / 2, bottom - size.y)));
    });
    // The unit in the corner between the two rows of numbers.
    const wxSize unit = dc.GetTextExtent("um");
    dc.DrawText("um", std::max((left - unit.x) / 2, 0), bottom + tick + 1);
}

// Needs m_picture to hold a picture, which the callers test first. It only measures and selects
// the font; the margin, the bar and the legend's top all come from this layout and so agree.
GeometryView::ColourBarLayout GeometryView::LayOutColourBar(wxDC& dc) const {
    ColourBarLayout bar;
    bar.barWidth = FromDIP(14);
    // Two fifths of the window's height within limits: at 100 % scaling, 300 pixels give 120,
    // while 1000 would give 400 and are held at 200.
    bar.barHeight = std::clamp(m_clientHeight * 2 / 5, FromDIP(60), FromDIP(200));
    dc.SetFont(GetFont().Smaller());
    // The caption in two lines: the unit, then what is driven.
    bar.caption = wxString::FromUTF8(ScaleCaption(*m_picture));
    // The last argument limits the replacement to the first match; a caption without one stays on
    // one line.
    bar.caption.Replace("], ", "]\n", false);
    bar.captionSize = dc.GetMultiLineTextExtent(bar.caption);
    // Two digits are held in reserve, since a fraction of the largest value can need more of them:
    // a quarter of 3 is 0.75.
    bar.labelSize = dc.GetTextExtent(ScaleLabel(m_picture->maxMagnitude) + "00");
    bar.pad = FromDIP(6);
    // The height includes one label besides caption and bar, so that the lowest number, centred on
    // the foot of the bar, stays inside the panel.
    bar.panel = {
        std::max(bar.captionSize.x, bar.barWidth + bar.pad + bar.labelSize.x) + 2 * bar.pad,
        bar.captionSize.y + bar.barHeight + bar.labelSize.y + 3 * bar.pad};
    return bar;
}

void GeometryView::DrawColourBar(wxDC& dc) {
    // In the right margin, at the top: the caption, then a vertical bar from 0 (bottom)
    // to the largest magnitude (top) with five labels, on a white panel.
    const ColourBarLayout bar = LayOutColourBar(dc);
    const int barWidth = bar.barWidth, barHeight = bar.barHeight, pad = bar.pad;
    const wxString& caption = bar.caption;
    const wxSize& captionSize = bar.captionSize;
    const wxSize& labelSize = bar.labelSize;
    const int panelWidth = bar.panel.x, panelHeight = bar.panel.y;
    const int left = std::max(m_clientWidth - static_cast<int>(m_margins.right) + FromDIP(8), 0);
    const int top = FromDIP(8);
    dc.SetPen(wxPen(wxColour(128, 128, 128), 1));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(left, top, panelWidth, panelHeight);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawLabel(caption, wxRect(left + pad, top + pad, captionSize.x, captionSize.y));
    const int barLeft = left + pad;
    const int barTop = top + 2 * pad + captionSize.y;
    for (int i = 0; i < barHeight; ++i) {
        // Row 0, the top, gives 1.0 and the last row 0.0. The layout's lower limit on the height
        // keeps the divisor above zero.
        const Colour c = ScaleColour(1.0 - static_cast<double>(i) / (barHeight - 1));
        dc.SetPen(wxPen(wxColour(c.r, c.g, c.b), 1));
        dc.DrawLine(barLeft, barTop + i, barLeft + barWidth, barTop + i);
    }
    dc.SetPen(wxPen(*wxBLACK, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(barLeft - 1, barTop - 1, barWidth + 2, barHeight + 2);
    for (int i = 0; i <= 4; ++i) {
        // Counts up from the bottom row. Multiplying before dividing makes the last label meet the
        // top row: with a height of 200, i = 4 gives 199, whereas 199 / 4 * 4 would give 196.
        const int y = barTop + barHeight - 1 - (barHeight - 1) * i / 4;
        dc.DrawLine(barLeft + barWidth, y, barLeft + barWidth + pad / 2, y);
        dc.DrawText(ScaleLabel(m_picture->maxMagnitude * i / 4.0), barLeft + barWidth + pad,
                    y - labelSize.y / 2);
    }
}

void GeometryView::DrawDragState(wxDC& dc) {
    // The toolkit may repaint the view in the middle of a drag (GTK animates its overlay
    // scrollbars): the repainted part gets the rubber band again, so that the next
    // inversion in OnMotion still erases it.
    if (m_dragging) DrawRubberBand(dc, m_dragStartX, m_dragStartY, m_dragCurrentX, m_dragCurrentY);
}

void GeometryView::DrawGrid(wxDC& dc, const ViewTransform& transform) {
    // Derived from the same TickStep that DrawAxes uses, so grid and numbers follow the zoom
    // together. Without a positive step the grid is empty and nothing is drawn.
    const double step = MinorStep(TickStep(dc));
    const GridLines grid = step > 0.0 ? PictureGrid(m_fit, step) : GridLines{};
    if (grid.x.empty()) return;
    dc.SetPen(wxPen(wxColour(200, 200, 200), 1, wxPENSTYLE_DOT));
    const WorldBox& edges = m_fit.edges;
    for (const double x : grid.x) DrawWorldLine(dc, transform, x, edges.yMin, x, edges.yMax);
    for (const double y : grid.y) DrawWorldLine(dc, transform, edges.xMin, y, edges.xMax, y);
}

void GeometryView::DrawWorldLine(wxDC& dc, const ViewTransform& transform, double x1, double y1,
                                 double x2, double y2) {
    dc.DrawLine(transform.PixelX(x1), transform.PixelY(y1), transform.PixelX(x2),
                transform.PixelY(y2));
}

void GeometryView::DrawWorldSpline(wxDC& dc, const ViewTransform& transform, double x1, double y1,
                                   double x2, double y2, double x3, double y3) {
    dc.DrawSpline(transform.PixelX(x1), transform.PixelY(y1), transform.PixelX(x2),
                  transform.PixelY(y2), transform.PixelX(x3), transform.PixelY(y3));
}

// Pen and brush are the caller's: an outline for a contour, a filled disk for a dielectric. The
// edges are converted one by one, and min and abs give DrawEllipse a corner and a size that fit
// whichever way an axis runs.
void GeometryView::DrawWorldCircle(wxDC& dc, const ViewTransform& transform, double xc, double yc,
                                   double radius) {
    const int left = transform.PixelX(xc - radius), right = transform.PixelX(xc + radius);
    const int top = transform.PixelY(yc + radius), bottom = transform.PixelY(yc - radius);
    dc.DrawEllipse(std::min(left, right), std::min(top, bottom), std::abs(right - left),
                   std::abs(bottom - top));
}

// Drawing the same band twice restores the pixels, which is how OnMotion erases it. The corners
// are sorted so that a box gives the same lines whichever way it was dragged.
void GeometryView::DrawRubberBand(wxDC& dc, int ax, int ay, int bx, int by) {
    const int x0 = std::min(ax, bx), x1 = std::max(ax, bx);
    const int y0 = std::min(ay, by), y1 = std::max(ay, by);
    // Destination pixels are inverted. Where the device context draws through a graphics
    // context (GTK 3), "invert" is the difference with the pen colour, which is an
    // inversion only for a white pen and only without anti-aliasing; where it is the
    // classic raster operation (Windows) the pen colour plays no part.
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_DOT));
    dc.SetLogicalFunction(wxINVERT);
    wxGraphicsContext* context = dc.GetGraphicsContext();
    const wxAntialiasMode antialias = context ? context->GetAntialiasMode() : wxANTIALIAS_DEFAULT;
    if (context) context->SetAntialiasMode(wxANTIALIAS_NONE);
    // wxDC leaves out the end point of a line, so going round the box gives each corner to one
    // line, and none is inverted twice.
    dc.DrawLine(x0, y0, x1, y0);
    dc.DrawLine(x1, y0, x1, y1);
    dc.DrawLine(x1, y1, x0, y1);
    dc.DrawLine(x0, y1, x0, y0);
    if (context) context->SetAntialiasMode(antialias);
    dc.SetLogicalFunction(wxCOPY);
}

void GeometryView::OnLeftDown(wxMouseEvent& event) {
    // With the mouse captured, motion and release arrive even from outside the window, so a drag
    // can end there. The test avoids a second capture, which would need a second release.
    if (!HasCapture()) CaptureMouse();
    m_dragging = true;
    m_dragStartX = m_dragCurrentX = event.GetX();
    m_dragStartY = m_dragCurrentY = event.GetY();
}

void GeometryView::OnMotion(wxMouseEvent& event) {
    wxClientDC dc(this);
    if (m_dragging) {
        // The first call inverts the old band away and the second draws the new one. The stored
        // corner must be the one last drawn, or the next erasing would leave traces.
        DrawRubberBand(dc, m_dragStartX, m_dragStartY, m_dragCurrentX, m_dragCurrentY);
        DrawRubberBand(dc, m_dragStartX, m_dragStartY, event.GetX(), event.GetY());
        m_dragCurrentX = event.GetX();
        m_dragCurrentY = event.GetY();
    }
    const ViewTransform transform = Transform();
    const std::string text =
        CursorStatusText(m_problem.dataReady, event.GetX(), event.GetY(),
                         transform.WorldX(event.GetX()), transform.WorldY(event.GetY()));
    // The cast gives null when the top-level window is not a wxFrame, and the text is then
    // dropped.
    if (auto* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame))
        frame->SetStatusText(text, 0);
}

void GeometryView::OnLeftUp(wxMouseEvent& event) {
    if (m_dragging && (event.GetX() != m_dragStartX || event.GetY() != m_dragStartY)) {
        // Uses the mapping the band was drawn with: m_fit changes only when FitToWindow next runs.
        // A release on the start point is a plain click and keeps the extent.
        m_visibleExtent =
            Transform().BoxBetween(m_dragStartX, m_dragStartY, event.GetX(), event.GetY());
        Refresh(true);
    }
    EndDrag();
}

// Returns to the full extent in one step; earlier zooms are not remembered.
void GeometryView::OnRightUp(wxMouseEvent&) {
    m_visibleExtent = m_fullExtent;
    Refresh(true);
}

// The position is on the bars' range of 100. Only the extent is changed here; the repaint computes
// the bars from it in FitToWindow.
void GeometryView::OnScroll(wxScrollWinEvent& event) {
    if (event.GetOrientation() == wxHORIZONTAL) {
        m_visibleExtent = ScrollHorizontally(m_visibleExtent, m_fullExtent, event.GetPosition());
    } else if (event.GetOrientation() == wxVERTICAL) {
        m_visibleExtent = ScrollVertically(m_visibleExtent, m_fullExtent, event.GetPosition());
    }
    Refresh(true);
}

// wxWidgets requires this handler of a window that captures the mouse. The capture is already
// gone, so it is not released here.
void GeometryView::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window took the mouse (a dialog opened) in the middle of a drag: the drag
    // ends without a zoom. The rubber band is left to the next repaint.
    m_dragging = false;
    Refresh(true);
}

void GeometryView::EndDrag() {
    m_dragging = false;
    // Releasing a mouse that is not captured is an error in wxWidgets, hence the test.
    if (HasCapture()) ReleaseMouse();
}

}  // namespace quorl
