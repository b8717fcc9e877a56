#pragma once
// Entities as plane curves made of line and arc pieces, for the commands that meet
// one curve with another (trim, extend, offset, snaps to intersections).
#include <optional>
#include <vector>

#include "Entities.h"
#include "render/Geometry.h"

namespace cadctl::edit {

using render::Vec2;

// A straight piece from `a` to `b`, or an arc of centre `c` and radius `r` starting
// at angle `a0` (radians) and sweeping `sweep` (counter-clockwise when positive;
// +-2pi for a whole circle). `a` and `b` are the arc's ends too.
struct Piece {
    bool arc = false;
    Vec2 a, b;
    Vec2 c;
    double r = 0, a0 = 0, sweep = 0;

    static Piece Line(Vec2 a, Vec2 b);
    static Piece Arc(Vec2 c, double r, double a0, double sweep);
    Vec2 At(double t) const;  // t in [0, 1] along the piece
    double Length() const;
    // The parameter of the point of the piece's line or circle nearest `p`; for arcs
    // it may lie outside [0, 1] (the angle beyond the ends, in the piece's sense).
    double Project(Vec2 p) const;
    Vec2 Tangent(double t) const;  // unit direction of travel at t
};

// The pieces of a line, arc, circle, polyline (bulges as arcs), or of other curves
// flattened (ellipse, spline); empty for kinds that are no curve. `closed` tells
// whether the last piece ends where the first starts (circles, closed polylines).
std::vector<Piece> PiecesOf(const Entity& e, bool* closed = nullptr);

// The points where the infinite lines / whole circles of two pieces meet, as
// parameters on each (`ta` on a, `tb` on b, in the sense of Piece::Project).
struct Crossing {
    double ta = 0, tb = 0;
    Vec2 p;
};
std::vector<Crossing> MeetCarriers(const Piece& a, const Piece& b);
// Those that lie on both pieces (within a tolerance of their ends).
std::vector<Crossing> Meet(const Piece& a, const Piece& b);

double DistanceToPiece(const Piece& p, Vec2 q, Vec2* nearest = nullptr);

}  // namespace cadctl::edit
