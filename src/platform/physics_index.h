// The spatial indices of a world's shapes (engine-internal, used by physics_world.cpp).
//
// Chipmunk tests every pair of moving shapes whose boxes share a cell of its spatial hash,
// and only then drops the pairs whose filters say they never collide. A game's balls share
// one group: a thousand of them crowding the muzzle make a million such pairs per step,
// all thrown away. The grouped index keeps the shapes of each group in a hash of their
// own, so pairs inside a group are never formed; every other pair (with the static shapes,
// with shapes of no group and across groups) is reported as before.
//
// Each of those hashes is `newSpaceHash`: the same cells, the same pairs in the same order
// as Chipmunk's spatial hash, so the solver sees what it saw before, but its cost stays
// linear when a stream of balls crowds a few cells (Chipmunk's rescans a cell's whole list
// for each shape it files there).
#pragma once

#include <chipmunk/chipmunk.h>

namespace eng {

// A spatial hash behaving as cpSpaceHashNew(cellSize, cells, bbfunc, staticIndex).
// Freed by cpSpatialIndexFree.
cpSpatialIndex* newSpaceHash(cpFloat cellSize, int cells, cpSpatialIndexBBFunc bbfunc,
                             cpSpatialIndex* staticIndex);

// As cpSpaceHashResize, for a hash made by newSpaceHash (anything else is left alone).
void resizeSpaceHash(cpSpatialIndex* hash, cpFloat cellSize, int cells);

// A spatial index for a space's dynamic shapes: `cellSize` and `cells` as for
// cpSpaceHashNew; `staticIndex` is the space's index of static shapes, which the new
// index collides its shapes with. Freed by cpSpatialIndexFree (the space does it).
cpSpatialIndex* newGroupedShapeIndex(cpFloat cellSize, int cells, cpSpatialIndex* staticIndex);

// Replaces an empty space's two indices with spatial hashes, the dynamic one grouped.
void useGroupedSpatialHash(cpSpace* space, cpFloat cellSize, int cells);

}  // namespace eng
