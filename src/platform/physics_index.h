// The spatial index of a world's moving shapes (engine-internal, used by physics.cpp).
//
// Chipmunk tests every pair of moving shapes whose boxes share a cell of its spatial hash,
// and only then drops the pairs whose filters say they never collide. A game's balls share
// one group: a thousand of them crowding the muzzle make a million such pairs per step,
// all thrown away. This index keeps the shapes of each group in a hash of their own, so
// pairs inside a group are never formed; every other pair (with the static shapes, with
// shapes of no group and across groups) is reported as before.
#pragma once

#include <chipmunk/chipmunk.h>

namespace eng {

// A spatial index for a space's dynamic shapes: `cellSize` and `cells` as for
// cpSpaceHashNew; `staticIndex` is the space's index of static shapes, which the new
// index collides its shapes with. Freed by cpSpatialIndexFree (the space does it).
cpSpatialIndex* newGroupedShapeIndex(cpFloat cellSize, int cells, cpSpatialIndex* staticIndex);

// Replaces an empty space's two indices with spatial hashes, the dynamic one grouped.
void useGroupedSpatialHash(cpSpace* space, cpFloat cellSize, int cells);

}  // namespace eng
