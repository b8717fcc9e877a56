#pragma once
// Proxy graphics: the drawing a CAD program stores with an entity that other programs
// may not know how to draw (ACAD_PROXY_ENTITY, custom entities, MULTILEADER,
// ACAD_TABLE, 3DSOLID...). The groups 310 after a 92 (or, from AutoCAD 2010 on, a 160)
// length group hold a little-endian stream of drawing commands: circles, arcs,
// polylines and polygons, shells, texts, lines without end, colour, layer, linetype,
// lineweight and fill attributes, and a stack of transformations.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Entities.h"
#include "Groups.h"

namespace cadctl::dxf {

// The bytes of an entity's proxy graphics (hexadecimal 310 values decoded, binary
// ones as they are); empty when it has none.
std::string ProxyGraphicBytes(const std::vector<Group>& groups);

struct ProxyGraphicNames {
    std::vector<std::string> layers;     // the LAYER table in file order (the commands index it)
    std::vector<std::string> linetypes;  // the LTYPE table in file order
    int codePage = 1252;                 // of the texts that are not UTF-16 (0: UTF-8)
};

// The entities the commands draw, in world coordinates (on layer "0", colour and
// linetype BYLAYER unless the commands say otherwise). Commands the control does not
// draw (meshes' traits, lightweight polylines in their bit-packed form, materials,
// clipping) are passed over; a damaged stream ends the list where it breaks. At most
// `limit` entities are made.
std::vector<Entity> ProxyGraphicEntities(std::string_view bytes, const ProxyGraphicNames& names,
                                         size_t limit = 200000);

}  // namespace cadctl::dxf
