#pragma once
// Typed geometry from the groups of one entity: every kind the control draws, the
// common properties of all of them.
#include <string>
#include <vector>

#include "Entities.h"
#include "Groups.h"

namespace cadctl::dxf {

struct ParseError {
    std::string message;
    const Group* at = nullptr;  // the group that could not be read
};

// The entity kind of a DXF type name; kOther for names the control does not draw.
EntityKind KindOfType(std::string_view type);

// Fills `e` from `groups` (groups[0] is the (0, type) group). Unknown groups are
// passed over (they stay in the file's bytes). False with `error` when a group the
// entity needs holds no valid value.
bool ParseEntity(const std::vector<Group>& groups, int codePage, Entity& e, ParseError& error);

// A VERTEX of a POLYLINE: a position (appended to `poly.vertices`) or, in a polyface
// mesh, a face record (appended to `poly.faces`).
bool ParseVertex(const std::vector<Group>& groups, PolylineGeom& poly, ParseError& error);

}  // namespace cadctl::dxf
