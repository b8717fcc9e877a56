#pragma once
// The size chord tolerances are taken from, found quickly before anything is drawn.
#include "../../Drawing.h"
#include "../Geometry.h"

namespace cadctl::render {

// The box of the entities' defining points: circles and arcs by their whole circle,
// ellipses by their major radius, polylines by their vertices, splines by their
// control and fit points, block references by their blocks' boxes (each block
// measured once; one that contains itself counts without that reference), texts left
// out. Not the drawn extents (DrawnExtents is): a measure of the drawing's size.
Box ReferenceBox(const Drawing& d);

}  // namespace cadctl::render
