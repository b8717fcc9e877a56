#pragma once
// Grips: the points of a selected entity the user can drag (line ends and middle,
// circle and arc centre and quadrants or ends, polyline vertices and segment middles,
// the insertion point of texts and blocks, spline control and fit points) and what
// dragging each one does.
#include <vector>

#include "Entities.h"
#include "render/Geometry.h"

namespace cadctl::edit {

using render::Vec2;

std::vector<Vec2> GripPoints(const Entity& e);

// `e` with its grip `index` moved to `to`: an end or vertex moves alone, a middle,
// centre or insertion point moves the entity (a polyline segment's middle moves the
// segment), a quadrant changes the radius. False when the grip does not exist or the
// entity cannot change that way.
bool MoveGrip(const Entity& e, int index, Vec2 to, Entity& out);

}  // namespace cadctl::edit
