/*
 * Builds the same drawing for a given count each time, so that timings can be compared between
 * runs.
 */
#pragma once
// A big drawing for the frame benchmarks: a grid of lines, circles, bulged polylines
// and texts in seven colours.
#include <cmath>
#include <string>

#include "Drawing.h"

// Entities fill a grid row by row in cells of 10 units. With n = 100 a row has 10 cells, and
// entity 37 is a circle in the cell at (70, 30) with colour 3. When n is 0 the loop does not run,
// so the zero side is never a divisor.
inline cadctl::Drawing Big(int n) {
    cadctl::Drawing d;
    d.entities.reserve(n);
    const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
    for (int i = 0; i < n; ++i) {
        const double x = (i % side) * 10.0, y = (i / side) * 10.0;
        cadctl::Entity e;
        switch (i % 5) {
            case 0:
            case 1:
                e = cadctl::Entity::MakeLine({x, y, 0}, {x + 8, y + 6, 0});
                break;
            case 2: {
                e.kind = cadctl::EntityKind::kCircle;
                cadctl::CircleGeom g;
                g.center = {x + 4, y + 4, 0};
                g.radius = 3;
                e.geometry = g;
                break;
            }
            case 3: {
                e.kind = cadctl::EntityKind::kLwPolyline;
                cadctl::PolylineGeom g;
                for (auto p : {cadctl::Point3{x, y, 0}, {x + 6, y, 0}, {x + 6, y + 6, 0}}) {
                    cadctl::PolyVertex v;
                    v.position = p;
                    g.vertices.push_back(v);
                }
                // The bulge bends the segment from the second vertex to the third into an arc of
                // about 87 degrees (4 * atan 0.4).
                g.vertices[1].bulge = 0.4;
                e.geometry = g;
                break;
            }
            default:
                e = cadctl::Entity::MakeText({x, y + 1, 0}, 1.5, "A-" + std::to_string(i % 1000));
                break;
        }
        e.color = 1 + i % 7;
        d.entities.push_back(std::move(e));
    }
    return d;
}
