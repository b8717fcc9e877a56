#pragma once
// One frame of the view: what a viewport shows of a display list, in device pixels,
// ready for the device to draw (lines, polygons, texts, dots). Culling by the spatial
// index, curves and dashes at the view's scale, items smaller than a pixel drawn as a
// dot, coordinates kept within what a 32-bit device takes.
#include <cstdint>
#include <string>
#include <vector>

#include "DisplayList.h"

namespace cadctl::render {

// Maps world coordinates to device pixels: `center` (world) at the middle of the
// device, `scale` pixels per drawing unit, y up in the world and down on the device.
struct Viewport {
    int width = 1, height = 1;
    Vec2 center;
    double scale = 1;

    Vec2 ToDevice(Vec2 w) const {
        return {width / 2.0 + (w.x - center.x) * scale, height / 2.0 - (w.y - center.y) * scale};
    }
    Vec2 ToWorld(Vec2 d) const {
        return {center.x + (d.x - width / 2.0) / scale, center.y - (d.y - height / 2.0) / scale};
    }
    Box WorldBox() const;
    // Shows all of `box` with `margin` (a fraction of the device) around it.
    void Fit(const Box& box, double margin = 0.05);
    // Zooms by `factor` (> 1 closer) keeping the world point under `device` in place.
    void ZoomAt(Vec2 device, double factor);
    // Moves the picture by (dx, dy) pixels.
    void Pan(double dx, double dy);
};

struct DevPoint {
    std::int32_t x = 0, y = 0;
};

enum class OpKind : std::uint8_t { kPolyline, kSegments, kPolygon, kText, kDot };

struct FrameText {
    double x = 0, y = 0;  // the alignment point
    double height = 1;    // pixels
    double angle = 0;     // degrees, counter-clockwise on screen
    double widthFactor = 1;
    double oblique = 0;
    bool mirrorX = false, mirrorY = false;
    std::uint8_t hAlign = 0, vAlign = 0;
    bool bold = false, italic = false;
    const std::string* text = nullptr;  // into the display list
    const std::string* font = nullptr;
};

struct FrameOp {
    OpKind kind = OpKind::kPolyline;
    bool winding = false;
    Rgb rgb = 0;
    std::int32_t width = 1;  // pen width in pixels
    // polyline, segments (point pairs), dot: points; polygon: ringCounts; text: texts
    std::uint32_t first = 0, count = 0;
    std::uint32_t pointFirst = 0;  // polygon: its first point
};

struct Frame {
    std::vector<DevPoint> points;
    std::vector<std::int32_t> ringCounts;
    std::vector<FrameText> texts;
    std::vector<FrameOp> ops;
    size_t drawn = 0;  // primitives drawn in full
    size_t dots = 0;   // primitives drawn as a dot

    void Clear() {
        points.clear();
        ringCounts.clear();
        texts.clear();
        ops.clear();
        drawn = dots = 0;
    }
};

struct FrameOptions {
    Rgb background = 0x000000;
    bool paper = false;        // white paper (PDF, printer): colours mapped for it
    bool lineweights = false;  // draw lineweights (otherwise one pixel)
    double dotsPerMm = 96 / 25.4;
    bool texts = true;
};

void PrepareFrame(const DisplayList& list, const Viewport& view, const FrameOptions& options, Frame& frame);

}  // namespace cadctl::render
