#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorl::test {

class XvfbDisplay;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

/// A pixel rectangle: left, top, width, height.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

/// The whole screen of an X display at one moment, saved as `<path>.png` beside a
/// `<path>.ppm` for people to look at.
class Screenshot {
public:
    /// Captures the root window; ok() is false when the capture failed.
    Screenshot(const XvfbDisplay& display, const std::string& path);

    bool ok() const { return width_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb At(int x, int y) const;

    /// Pixels of exactly `colour` inside `area`.
    int Count(const PixelRect& area, Rgb colour) const;
    /// The bounding box of the pixels of exactly `colour` inside `area` (width 0 if none).
    PixelRect BoundingBox(const PixelRect& area, Rgb colour) const;
    /// True when some pixel within `radius` of (x, y) has `colour`.
    bool Near(int x, int y, int radius, Rgb colour) const;
    /// Pixels of `area` that differ between two screenshots.
    int Differences(const Screenshot& other, const PixelRect& area) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace quorl::test
