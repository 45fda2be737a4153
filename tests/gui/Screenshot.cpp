/*
 * Captures the root window into a binary PPM, keeps its pixels as one row-by-row array of RGB
 * bytes, and answers questions about exact colours in rectangles of it. The constructor does the
 * work that can fail and then leaves width and height 0, which ok() reports. Counting and
 * searching read through At, where a point off the screen is black, so rectangles may overhang the
 * edges.
 */
#include "Screenshot.h"

#include <algorithm>
#include <sstream>

#include "XvfbDisplay.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace quorl::test {

Screenshot::Screenshot(const XvfbDisplay& display, const std::string& path) {
    display.Run("import -window root -depth 8 '" + path + ".ppm'");
    CommandOutput("convert '" + path + ".ppm' '" + path + ".png' 2>/dev/null");
    const std::string data = ReadFile(path + ".ppm");
    std::istringstream in(data);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width_ >> height_ >> maxValue;
    // One whitespace byte ends the header; a formatted read here would also skip pixel bytes that
    // look like spaces.
    in.get();
    const std::size_t size = static_cast<std::size_t>(width_) * height_ * 3;
    if (magic != "P6" || maxValue != 255 || data.size() < size || width_ <= 0 || height_ <= 0) {
        width_ = height_ = 0;
        return;
    }
    const std::size_t offset = static_cast<std::size_t>(in.tellg());
    // The header counts too: 1024 x 768 needs 2359296 pixel bytes after, say, 16 of header. At
    // relies on this when it indexes.
    if (data.size() < offset + size) {
        width_ = height_ = 0;
        return;
    }
    pixels_.assign(data.begin() + offset, data.begin() + offset + size);
}

Rgb Screenshot::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

int Screenshot::Count(const PixelRect& area, Rgb colour) const {
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) count += At(x, y) == colour;
    return count;
}

PixelRect Screenshot::BoundingBox(const PixelRect& area, Rgb colour) const {
    // Starts inside out, so the first match sets all four edges; x1 still at -1 means no match.
    int x0 = area.x + area.width, y0 = area.y + area.height, x1 = -1, y1 = -1;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (!(At(x, y) == colour)) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// A square, not a disc: radius 2 looks at 5 x 5 pixels, corners included.
bool Screenshot::Near(int x, int y, int radius, Rgb colour) const {
    return Count({x - radius, y - radius, 2 * radius + 1, 2 * radius + 1}, colour) > 0;
}

int Screenshot::Differences(const Screenshot& other, const PixelRect& area) const {
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) count += !(At(x, y) == other.At(x, y));
    return count;
}

}  // namespace quorl::test
