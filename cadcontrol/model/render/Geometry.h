#pragma once
// Plane geometry shared by the drawing pipeline: points, boxes and affine transforms.
#include <algorithm>
#include <cmath>
#include <limits>

namespace cadctl::render {

constexpr double kPi = 3.14159265358979323846;

// `v` truncated to an int in [lo, hi]; NaN gives lo. (A plain cast of a double outside
// the int range is undefined.)
inline int ClampToInt(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

struct Vec2 {
    double x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
inline double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline double Length(Vec2 a) { return std::hypot(a.x, a.y); }
inline bool Finite(Vec2 a) { return std::isfinite(a.x) && std::isfinite(a.y); }

struct Box {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;

    bool Empty() const { return !(minX <= maxX && minY <= maxY); }
    void Add(Vec2 p) {
        if (!Finite(p)) return;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    void Add(const Box& b) {
        if (b.Empty()) return;
        Add(Vec2{b.minX, b.minY});
        Add(Vec2{b.maxX, b.maxY});
    }
    bool Intersects(const Box& b) const {
        return !(b.minX > maxX || b.maxX < minX || b.minY > maxY || b.maxY < minY);
    }
    double Width() const { return Empty() ? 0 : maxX - minX; }
    double Height() const { return Empty() ? 0 : maxY - minY; }
};

// x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // This transform followed by `next`.
    Affine Then(const Affine& n) const {
        return {n.a * a + n.c * b, n.b * a + n.d * b,       n.a * c + n.c * d,
                n.b * c + n.d * d, n.a * e + n.c * f + n.e, n.b * e + n.d * f + n.f};
    }
    double Determinant() const { return a * d - b * c; }
    // The mean length scale (for tolerances and text heights).
    double Scale() const { return std::sqrt(std::fabs(Determinant())); }
    bool Mirrors() const { return Determinant() < 0; }

    static Affine Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine Scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine Rotation(double radians) {
        const double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
};

}  // namespace cadctl::render
