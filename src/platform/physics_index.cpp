#include "platform/physics_index.h"

#include <chipmunk/chipmunk_structs.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace eng {

namespace {

// Every part's table is cleared each step, so it is sized to what it holds: about ten
// cells a shape (fewer make false candidates, more only cost clearing), at most the
// world's own figure.
constexpr int kMinCells = 64;
cpBB shapeBB(void* obj) { return cpShapeGetBB(static_cast<cpShape*>(obj)); }

struct Part {
    cpGroup group;          // CP_NO_GROUP: shapes that may collide with one another
    cpSpatialIndex* index;  // a spatial hash
    int cells;
};

void fitCells(Part& p, int most, cpFloat cellSize) {
    int want = std::clamp(10 * cpSpatialIndexCount(p.index), kMinCells, most);
    if (want > p.cells || 4 * want < p.cells) {
        cpSpaceHashResize(reinterpret_cast<cpSpaceHash*>(p.index), cellSize, want);
        p.cells = want;
    }
}

struct State {
    cpFloat cellSize;
    int cells;
    std::vector<Part> parts;  // parts[0]: the shapes of no group
    std::vector<cpShape*> moved;
};

// Chipmunk casts the index to its first member; the C++ state hangs off it, because the
// space releases the index with cpfree.
struct GroupedIndex {
    cpSpatialIndex base;
    State* state;
};

State& stateOf(cpSpatialIndex* index) { return *reinterpret_cast<GroupedIndex*>(index)->state; }

cpSpatialIndex* partFor(State& s, cpGroup group) {
    for (Part& p : s.parts)
        if (p.group == group) return p.index;
    s.parts.push_back({group, cpSpaceHashNew(s.cellSize, kMinCells, shapeBB, nullptr), kMinCells});
    return s.parts.back().index;
}

cpGroup groupOf(void* obj) { return cpShapeGetFilter(static_cast<cpShape*>(obj)).group; }

void destroy(cpSpatialIndex* index) {
    State* s = &stateOf(index);
    for (Part& p : s->parts) cpSpatialIndexFree(p.index);
    delete s;
}

int count(cpSpatialIndex* index) {
    int n = 0;
    for (Part& p : stateOf(index).parts) n += cpSpatialIndexCount(p.index);
    return n;
}

void each(cpSpatialIndex* index, cpSpatialIndexIteratorFunc func, void* data) {
    for (Part& p : stateOf(index).parts) cpSpatialIndexEach(p.index, func, data);
}

cpBool contains(cpSpatialIndex* index, void* obj, cpHashValue hashid) {
    for (Part& p : stateOf(index).parts)
        if (cpSpatialIndexContains(p.index, obj, hashid)) return cpTrue;
    return cpFalse;
}

void insert(cpSpatialIndex* index, void* obj, cpHashValue hashid) {
    cpSpatialIndexInsert(partFor(stateOf(index), groupOf(obj)), obj, hashid);
}

void remove(cpSpatialIndex* index, void* obj, cpHashValue hashid) {
    for (Part& p : stateOf(index).parts) cpSpatialIndexRemove(p.index, obj, hashid);
}

void reindex(cpSpatialIndex* index) {
    for (Part& p : stateOf(index).parts) cpSpatialIndexReindex(p.index);
}

void reindexObject(cpSpatialIndex* index, void* obj, cpHashValue hashid) {
    for (Part& p : stateOf(index).parts) cpSpatialIndexReindexObject(p.index, obj, hashid);
}

void query(cpSpatialIndex* index, void* obj, cpBB bb, cpSpatialIndexQueryFunc func, void* data) {
    for (Part& p : stateOf(index).parts) cpSpatialIndexQuery(p.index, obj, bb, func, data);
}

void segmentQuery(cpSpatialIndex* index, void* obj, cpVect a, cpVect b, cpFloat tExit,
                  cpSpatialIndexSegmentQueryFunc func, void* data) {
    for (Part& p : stateOf(index).parts) cpSpatialIndexSegmentQuery(p.index, obj, a, b, tExit, func, data);
}

// A shape whose filter changed group since it was inserted moves to its new part before
// pairs are formed, so no pair it can collide in is skipped.
void regroup(State& s) {
    struct Scan {
        cpGroup group;
        std::vector<cpShape*>* moved;
    };
    s.moved.clear();
    std::vector<size_t> from;
    for (size_t i = 0; i < s.parts.size(); ++i) {
        Scan scan{s.parts[i].group, &s.moved};
        cpSpatialIndexEach(
            s.parts[i].index,
            [](void* obj, void* data) {
                auto* scan = static_cast<Scan*>(data);
                if (groupOf(obj) != scan->group) scan->moved->push_back(static_cast<cpShape*>(obj));
            },
            &scan);
        from.resize(s.moved.size(), i);
    }
    for (size_t k = 0; k < s.moved.size(); ++k) {
        cpShape* shape = s.moved[k];
        cpSpatialIndexRemove(s.parts[from[k]].index, shape, shape->hashid);
        cpSpatialIndexInsert(partFor(s, groupOf(shape)), shape, shape->hashid);
    }
}

// Pairs of the step: within the shapes of no group, between every part and the static
// shapes, and between parts. Each cross query walks the smaller part over the larger.
void reindexQuery(cpSpatialIndex* index, cpSpatialIndexQueryFunc func, void* data) {
    State& s = stateOf(index);
    regroup(s);
    for (Part& p : s.parts) fitCells(p, s.cells, s.cellSize);
    for (size_t i = 0; i < s.parts.size(); ++i) {
        cpSpatialIndex* part = s.parts[i].index;
        if (s.parts[i].group == CP_NO_GROUP)
            cpSpatialIndexReindexQuery(part, func, data);
        else
            cpSpatialIndexReindex(part);
    }
    for (Part& p : s.parts) cpSpatialIndexCollideStatic(p.index, index->staticIndex, func, data);
    for (size_t i = 0; i < s.parts.size(); ++i)
        for (size_t j = i + 1; j < s.parts.size(); ++j) {
            cpSpatialIndex* a = s.parts[i].index;
            cpSpatialIndex* b = s.parts[j].index;
            if (cpSpatialIndexCount(a) > cpSpatialIndexCount(b)) std::swap(a, b);
            cpSpatialIndexCollideStatic(a, b, func, data);
        }
}

cpSpatialIndexClass groupedClass = {
    destroy, count, each, contains, insert, remove, reindex, reindexObject, reindexQuery,
    query, segmentQuery,
};

}  // namespace

cpSpatialIndex* newGroupedShapeIndex(cpFloat cellSize, int cells, cpSpatialIndex* staticIndex) {
    auto* g = static_cast<GroupedIndex*>(std::calloc(1, sizeof(GroupedIndex)));
    g->base.klass = &groupedClass;
    g->base.bbfunc = shapeBB;
    g->base.staticIndex = staticIndex;
    g->base.dynamicIndex = nullptr;
    if (staticIndex) staticIndex->dynamicIndex = &g->base;
    g->state = new State{cellSize, cells, {}, {}};
    partFor(*g->state, CP_NO_GROUP);
    return &g->base;
}

void useGroupedSpatialHash(cpSpace* space, cpFloat cellSize, int cells) {
    cpSpatialIndex* staticShapes = cpSpaceHashNew(cellSize, cells, shapeBB, nullptr);
    cpSpatialIndex* dynamicShapes = newGroupedShapeIndex(cellSize, cells, staticShapes);
    cpSpatialIndexFree(space->staticShapes);
    cpSpatialIndexFree(space->dynamicShapes);
    space->staticShapes = staticShapes;
    space->dynamicShapes = dynamicShapes;
}

}  // namespace eng
