#pragma once
// Moving, rotating, scaling and mirroring entities: an entity's geometry under a
// similarity (a rotation, a uniform scale and a translation, possibly mirrored), the
// way each kind keeps what it means (arcs stay counter-clockwise, a mirrored text stays
// readable unless $MIRRTEXT says otherwise, a block reference's scale turns negative).
#include <string>

#include "Entities.h"
#include "render/Geometry.h"

namespace cadctl::edit {

using render::Affine;
using render::Vec2;

// The similarities the modify commands use.
Affine MoveBy(Vec2 delta);
Affine RotateAbout(Vec2 base, double radians);
Affine ScaleAbout(Vec2 base, double factor);
Affine MirrorAcross(Vec2 a, Vec2 b);  // the line through a and b; a == b gives the identity

// Transforms `e` by `m` (a similarity: |det| the square of its scale, no shear) and
// marks it edited. `mirrorText` ($MIRRTEXT) lets mirrored texts read backwards.
// False, with `e` unchanged, for what the control cannot change this way: kinds
// without geometry, dimensions (their picture is a block of their own), entities in a
// plane other than the drawing's (an extrusion other than +z), and a non-similarity.
bool TransformEntity(Entity& e, const Affine& m, bool mirrorText = false);

// True when TransformEntity can change an entity of this kind and it can be saved.
bool Transformable(const Entity& e);

}  // namespace cadctl::edit
