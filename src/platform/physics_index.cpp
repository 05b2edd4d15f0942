#include "platform/physics_index.h"

#include <chipmunk/chipmunk_structs.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

// Chipmunk's hash set: the spatial hash keeps its handles in one, so that walking the
// handles (which decides the order pairs are found in) goes as in Chipmunk's own hash.
extern "C" {
typedef cpBool (*cpHashSetEqlFunc)(const void* ptr, const void* elt);
typedef void* (*cpHashSetTransFunc)(const void* ptr, void* data);
typedef void (*cpHashSetIteratorFunc)(void* elt, void* data);
cpHashSet* cpHashSetNew(int size, cpHashSetEqlFunc eqlFunc);
void cpHashSetFree(cpHashSet* set);
int cpHashSetCount(cpHashSet* set);
const void* cpHashSetInsert(cpHashSet* set, cpHashValue hash, const void* ptr,
                            cpHashSetTransFunc trans, void* data);
const void* cpHashSetRemove(cpHashSet* set, cpHashValue hash, const void* ptr);
const void* cpHashSetFind(cpHashSet* set, cpHashValue hash, const void* ptr);
void cpHashSetEach(cpHashSet* set, cpHashSetIteratorFunc func, void* data);
}

namespace eng {

// --- the spatial hash ------------------------------------------------------------------------
//
// Before filing a shape in a slot, Chipmunk's hash walks the slot's whole list to see whether
// the shape is there already (two of its cells can hash to one slot); in a crowd that walk
// is quadratic. Here the check looks at the slot's head only, which is exact: all of a
// shape's entries come from one filing (the table is cleared before shapes are filed again,
// and a shape filed anew gets a new handle), and while one shape is being filed nothing else
// is, so an entry of its own in a slot is the last one put there. Everything else (the slot
// a cell goes to, the table sizes, the order of the lists and of the handles, the query
// stamps) is Chipmunk's, so the pairs come out in Chipmunk's order.

namespace {

struct Handle {
    void* obj;  // null once removed; its entries stay until the table is cleared
    cpTimestamp stamp;
};

struct Bin {
    Handle* handle;
    int next;  // the next entry of the slot, -1 at the end
};

constexpr int kHandlesPerBlock = 256;

struct HashState {
    cpFloat cellSize;
    cpHashValue slots;
    std::vector<int> table;  // slot -> its first entry, -1 when empty
    std::vector<Bin> bins;
    cpHashSet* handles;
    std::vector<std::unique_ptr<Handle[]>> blocks;
    std::vector<Handle*> pooled;
    std::vector<Handle*> removed;  // pooled again once no entry refers to them
    cpTimestamp stamp = 1;
};

// Chipmunk casts the index to its first member and releases it with cpfree, so the C++
// state hangs off a plain struct.
struct HashIndex {
    cpSpatialIndex base;
    HashState* state;
};

// Table sizes as Chipmunk picks them: the first of these primes that is at least the
// number asked for.
int tableSize(int cells) {
    static constexpr int kPrimes[] = {
        5,         13,        23,        47,        97,         193,      389,      769,
        1543,      3079,      6151,      12289,     24593,      49157,    98317,    196613,
        393241,    786433,    1572869,   3145739,   6291469,    12582917, 25165843, 50331653,
        100663319, 201326611, 402653189, 805306457, 1610612741,
    };
    for (int p : kPrimes)
        if (cells <= p) return p;
    return kPrimes[std::size(kPrimes) - 1];
}

inline cpHashValue slotOf(int x, int y, cpHashValue slots) {
    return (static_cast<cpHashValue>(x) * 1640531513ul ^
            static_cast<cpHashValue>(y) * 2654435789ul) %
           slots;
}

inline int floorInt(cpFloat f) {
    int i = static_cast<int>(f);
    return f < 0 && f != i ? i - 1 : i;
}

struct CellRange {
    int l, r, b, t;
};

inline CellRange cellsOf(const HashState& s, cpBB bb) {
    return {floorInt(bb.l / s.cellSize), floorInt(bb.r / s.cellSize), floorInt(bb.b / s.cellSize),
            floorInt(bb.t / s.cellSize)};
}

HashIndex* hashOf(cpSpatialIndex* index) {
    return reinterpret_cast<HashIndex*>(index);
}
HashState& hashState(cpSpatialIndex* index) {
    return *hashOf(index)->state;
}

void clearTable(HashState& s) {
    std::fill(s.table.begin(), s.table.end(), -1);
    s.bins.clear();
    s.pooled.insert(s.pooled.end(), s.removed.begin(), s.removed.end());
    s.removed.clear();
}

void* newHandle(const void* obj, void* data) {
    auto& s = *static_cast<HashState*>(data);
    if (s.pooled.empty()) {
        s.blocks.push_back(std::make_unique<Handle[]>(kHandlesPerBlock));
        for (int i = kHandlesPerBlock - 1; i >= 0; --i) s.pooled.push_back(&s.blocks.back()[i]);
    }
    Handle* h = s.pooled.back();
    s.pooled.pop_back();
    *h = {const_cast<void*>(obj), 0};
    return h;
}

cpBool handleIs(const void* obj, const void* elt) {
    return obj == static_cast<const Handle*>(elt)->obj;
}

inline bool slotHolds(const HashState& s, int bin, const Handle* h) {
    for (; bin >= 0; bin = s.bins[bin].next)
        if (s.bins[bin].handle == h) return true;
    return false;
}

inline void file(HashState& s, cpHashValue slot, Handle* h) {
    s.bins.push_back({h, s.table[slot]});
    s.table[slot] = static_cast<int>(s.bins.size() - 1);
}

// Files `h` in the slots of its box. `fresh`: none of its entries is in the table yet,
// which is always so but for an object inserted a second time.
void fileHandle(HashState& s, Handle* h, cpBB bb, bool fresh) {
    CellRange c = cellsOf(s, bb);
    for (int i = c.l; i <= c.r; ++i)
        for (int j = c.b; j <= c.t; ++j) {
            cpHashValue slot = slotOf(i, j, s.slots);
            int head = s.table[slot];
            if (fresh ? head >= 0 && s.bins[head].handle == h : slotHolds(s, head, h)) continue;
            file(s, slot, h);
        }
}

// Reports the objects of one slot to `func`, once each per query; entries of removed
// objects are unlinked on the way.
inline void querySlot(HashState& s, int* link, void* obj, cpSpatialIndexQueryFunc func,
                      void* data) {
    while (*link >= 0) {
        Bin& bin = s.bins[*link];
        Handle* h = bin.handle;
        if (h->stamp != s.stamp && h->obj != obj) {
            if (!h->obj) {
                *link = bin.next;
                continue;
            }
            func(obj, h->obj, 0, data);
            h->stamp = s.stamp;
        }
        link = &bin.next;
    }
}

inline cpFloat segmentSlot(HashState& s, int* link, void* obj, cpSpatialIndexSegmentQueryFunc func,
                           void* data) {
    cpFloat t = 1;
    while (*link >= 0) {
        Bin& bin = s.bins[*link];
        Handle* h = bin.handle;
        if (h->stamp != s.stamp) {
            if (!h->obj) {
                *link = bin.next;
                continue;
            }
            t = cpfmin(t, func(obj, h->obj, data));
            h->stamp = s.stamp;
        }
        link = &bin.next;
    }
    return t;
}

void hashDestroy(cpSpatialIndex* index) {
    HashState* s = &hashState(index);
    cpHashSetFree(s->handles);
    delete s;
}

int hashCount(cpSpatialIndex* index) {
    return cpHashSetCount(hashState(index).handles);
}

void hashEach(cpSpatialIndex* index, cpSpatialIndexIteratorFunc func, void* data) {
    struct Each {
        cpSpatialIndexIteratorFunc func;
        void* data;
    } each{func, data};
    cpHashSetEach(
        hashState(index).handles,
        [](void* elt, void* d) {
            auto* e = static_cast<Each*>(d);
            e->func(static_cast<Handle*>(elt)->obj, e->data);
        },
        &each);
}

cpBool hashContains(cpSpatialIndex* index, void* obj, cpHashValue hashid) {
    return cpHashSetFind(hashState(index).handles, hashid, obj) != nullptr;
}

void hashInsert(cpSpatialIndex* index, void* obj, cpHashValue hashid) {
    HashState& s = hashState(index);
    int before = cpHashSetCount(s.handles);
    auto* h = static_cast<Handle*>(
        const_cast<void*>(cpHashSetInsert(s.handles, hashid, obj, newHandle, &s)));
    fileHandle(s, h, index->bbfunc(obj), cpHashSetCount(s.handles) != before);
}

void hashRemove(cpSpatialIndex* index, void* obj, cpHashValue hashid) {
    HashState& s = hashState(index);
    auto* h = static_cast<Handle*>(const_cast<void*>(cpHashSetRemove(s.handles, hashid, obj)));
    if (!h) return;
    h->obj = nullptr;
    s.removed.push_back(h);
}

void hashReindex(cpSpatialIndex* index) {
    HashState& s = hashState(index);
    clearTable(s);
    struct Refile {
        HashState* s;
        cpSpatialIndexBBFunc bbfunc;
    } refile{&s, index->bbfunc};
    cpHashSetEach(
        s.handles,
        [](void* elt, void* d) {
            auto* r = static_cast<Refile*>(d);
            auto* h = static_cast<Handle*>(elt);
            fileHandle(*r->s, h, r->bbfunc(h->obj), true);
        },
        &refile);
}

void hashReindexObject(cpSpatialIndex* index, void* obj, cpHashValue hashid) {
    HashState& s = hashState(index);
    if (!cpHashSetFind(s.handles, hashid, obj)) return;
    hashRemove(index, obj, hashid);
    hashInsert(index, obj, hashid);
}

// Refiles every object, and reports each to `func` with the objects filed before it in the
// slots it shares with them; then the pairs with the static index.
void hashReindexQuery(cpSpatialIndex* index, cpSpatialIndexQueryFunc func, void* data) {
    HashState& s = hashState(index);
    clearTable(s);
    struct Pass {
        HashState* s;
        cpSpatialIndexBBFunc bbfunc;
        cpSpatialIndexQueryFunc func;
        void* data;
    } pass{&s, index->bbfunc, func, data};
    cpHashSetEach(
        s.handles,
        [](void* elt, void* d) {
            auto& p = *static_cast<Pass*>(d);
            HashState& s = *p.s;
            auto* h = static_cast<Handle*>(elt);
            void* obj = h->obj;
            CellRange c = cellsOf(s, p.bbfunc(obj));
            for (int i = c.l; i <= c.r; ++i)
                for (int j = c.b; j <= c.t; ++j) {
                    cpHashValue slot = slotOf(i, j, s.slots);
                    int head = s.table[slot];
                    if (head >= 0 && s.bins[head].handle == h) continue;
                    querySlot(s, &head, obj, p.func, p.data);
                    s.bins.push_back({h, head});
                    s.table[slot] = static_cast<int>(s.bins.size() - 1);
                }
            ++s.stamp;
        },
        &pass);
    cpSpatialIndexCollideStatic(index, index->staticIndex, func, data);
}

void hashQuery(cpSpatialIndex* index, void* obj, cpBB bb, cpSpatialIndexQueryFunc func,
               void* data) {
    HashState& s = hashState(index);
    CellRange c = cellsOf(s, bb);
    for (int i = c.l; i <= c.r; ++i)
        for (int j = c.b; j <= c.t; ++j)
            querySlot(s, &s.table[slotOf(i, j, s.slots)], obj, func, data);
    ++s.stamp;
}

// Walks the cells the segment crosses, in order, until the segment ends or `func` has
// found something nearer than the next cell.
void hashSegmentQuery(cpSpatialIndex* index, void* obj, cpVect a, cpVect b, cpFloat tExit,
                      cpSpatialIndexSegmentQueryFunc func, void* data) {
    HashState& s = hashState(index);
    a = cpvmult(a, 1.0f / s.cellSize);
    b = cpvmult(b, 1.0f / s.cellSize);
    int x = floorInt(a.x), y = floorInt(a.y);
    // Per axis: the direction of the walk and the distance to the first cell border.
    auto axis = [](cpFloat from, cpFloat to, int& step) {
        step = to > from ? 1 : -1;
        return to > from ? cpffloor(from + 1.0f) - from : from - cpffloor(from);
    };
    int xStep, yStep;
    cpFloat toH = axis(a.x, b.x, xStep), toV = axis(a.y, b.y, yStep);
    cpFloat dx = cpfabs(b.x - a.x), dy = cpfabs(b.y - a.y);
    cpFloat dtDx = dx ? 1.0f / dx : INFINITY, dtDy = dy ? 1.0f / dy : INFINITY;
    cpFloat nextH = toH ? toH * dtDx : dtDx;
    cpFloat nextV = toV ? toV * dtDy : dtDy;
    cpFloat t = 0;
    while (t < tExit) {
        tExit = cpfmin(tExit, segmentSlot(s, &s.table[slotOf(x, y, s.slots)], obj, func, data));
        if (nextV < nextH) {
            y += yStep;
            t = nextV;
            nextV += dtDy;
        } else {
            x += xStep;
            t = nextH;
            nextH += dtDx;
        }
    }
    ++s.stamp;
}

cpSpatialIndexClass hashClass = {
    hashDestroy, hashCount,         hashEach,         hashContains, hashInsert,       hashRemove,
    hashReindex, hashReindexObject, hashReindexQuery, hashQuery,    hashSegmentQuery,
};

}  // namespace

cpSpatialIndex* newSpaceHash(cpFloat cellSize, int cells, cpSpatialIndexBBFunc bbfunc,
                             cpSpatialIndex* staticIndex) {
    auto* h = static_cast<HashIndex*>(std::calloc(1, sizeof(HashIndex)));
    h->base.klass = &hashClass;
    h->base.bbfunc = bbfunc;
    h->base.staticIndex = staticIndex;
    if (staticIndex) staticIndex->dynamicIndex = &h->base;
    h->state = new HashState{cellSize, 0, {}, {}, cpHashSetNew(0, handleIs), {}, {}, {}, 1};
    resizeSpaceHash(&h->base, cellSize, cells);
    return &h->base;
}

void resizeSpaceHash(cpSpatialIndex* index, cpFloat cellSize, int cells) {
    if (!index || index->klass != &hashClass) return;
    HashState& s = hashState(index);
    clearTable(s);
    s.cellSize = cellSize;
    s.slots = static_cast<cpHashValue>(tableSize(cells));
    s.table.assign(s.slots, -1);
}

// --- the grouped index -----------------------------------------------------------------------

namespace {

// Every part's table is cleared each step, so it is sized to what it holds: about ten
// cells a shape (fewer make false candidates, more only cost clearing), at most the
// world's own figure.
constexpr int kMinCells = 64;
cpBB shapeBB(void* obj) {
    return cpShapeGetBB(static_cast<cpShape*>(obj));
}

struct Part {
    cpGroup group;          // CP_NO_GROUP: shapes that may collide with one another
    cpSpatialIndex* index;  // a spatial hash
    int cells;
};

void fitCells(Part& p, int most, cpFloat cellSize) {
    int want = std::clamp(10 * cpSpatialIndexCount(p.index), kMinCells, most);
    if (want > p.cells || 4 * want < p.cells) {
        resizeSpaceHash(p.index, cellSize, want);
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

State& stateOf(cpSpatialIndex* index) {
    return *reinterpret_cast<GroupedIndex*>(index)->state;
}

cpSpatialIndex* partFor(State& s, cpGroup group) {
    for (Part& p : s.parts)
        if (p.group == group) return p.index;
    s.parts.push_back({group, newSpaceHash(s.cellSize, kMinCells, shapeBB, nullptr), kMinCells});
    return s.parts.back().index;
}

cpGroup groupOf(void* obj) {
    return cpShapeGetFilter(static_cast<cpShape*>(obj)).group;
}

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
    for (Part& p : stateOf(index).parts)
        cpSpatialIndexSegmentQuery(p.index, obj, a, b, tExit, func, data);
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
    destroy, count,         each,         contains, insert,       remove,
    reindex, reindexObject, reindexQuery, query,    segmentQuery,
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
