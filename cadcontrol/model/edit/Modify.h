#pragma once
// The geometry of the modify commands that reshape entities: trim, extend, offset,
// explode and stretch. Each works on one entity and gives the entities that replace
// it; the commands around them (selection, prompts, the undo step) are in Commands.
#include <string>
#include <vector>

#include "Curve.h"
#include "Drawing.h"

namespace cadctl::edit {

// Cuts `target` where it crosses the cutting edges and drops the part the user picked
// (the one holding the point of the curve nearest `pick`). `out` gets what remains:
// one or two entities (a line trimmed in its middle becomes two). Lines, arcs,
// circles and polylines can be trimmed. False with `why` when the picked part meets
// no cutting edge.
bool TrimEntity(const Entity& target, const std::vector<Piece>& edges, Vec2 pick, std::vector<Entity>& out,
                std::string& why);

// Lengthens the end of `target` nearer `pick` to the nearest boundary edge it meets
// when prolonged (lines along their direction, arcs round their circle, an open
// polyline's first or last segment).
bool ExtendEntity(const Entity& target, const std::vector<Piece>& edges, Vec2 pick, Entity& out,
                  std::string& why);

// A parallel copy of a line, arc, circle or 2D polyline at `distance` on the side of
// `side` (bulged segments stay arcs, corners are met by prolonging the neighbours).
bool OffsetEntity(const Entity& e, double distance, Vec2 side, Entity& out, std::string& why);

// The distance from `p` to the curve of `e` (for offset through a point); negative
// when `e` is no curve.
double DistanceToCurve(const Entity& e, Vec2 p);

// What an entity is made of: a block reference's entities placed as it places them
// (layer 0 and BYBLOCK colours taking the reference's; attributes as texts), a
// polyline's lines and arcs, a dimension's block. False for other kinds and for
// references that cannot be taken apart (arrays, unequal scales).
bool ExplodeEntity(const Drawing& d, const Entity& e, std::vector<Entity>& out, std::string& why);

// Stretch: the points of `e` inside `window` move by `delta` (line ends, polyline
// vertices, the defining point of texts, blocks and circles, all of an entity wholly
// inside). False when nothing of `e` lies inside (e unchanged).
bool StretchEntity(Entity& e, const render::Box& window, Vec2 delta);

}  // namespace cadctl::edit
