// The spatial hash of physics_index.cpp against Chipmunk's own on random fields: the same
// pairs, in the same order, through insertions, removals, moves and every kind of query;
// and the grouped index against Chipmunk's hash, which finds every pair but those inside
// one group.
#include "platform/physics_index.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Box {
    cpBB bb;
};

// The indexes keep the pointer and ask for the box again when they refile, so a Box must not
// change address while it is filed.
cpBB boxBB(void* obj) {
    return static_cast<Box*>(obj)->bb;
}

using Pairs = std::vector<std::pair<void*, void*>>;

// Appends in the order of the calls, which lets the comparison of two lists also compare the order
// of reports.
cpCollisionID collect(void* a, void* b, cpCollisionID id, void* data) {
    static_cast<Pairs*>(data)->push_back({a, b});
    return id;
}

// The return value is the fraction of the segment still worth searching; 1 never shortens it, so
// every candidate along the whole segment is recorded.
cpFloat collectSegment(void* a, void* b, void* data) {
    static_cast<Pairs*>(data)->push_back({a, b});
    return 1;
}

// Fills the second half with null so that single objects fit the same list type as pairs.
void collectEach(void* obj, void* data) {
    static_cast<Pairs*>(data)->push_back({obj, nullptr});
}

// A field of boxes: most ball-sized and crowded into a few cells (a stream leaving a
// muzzle), some spread out, a few far larger than a cell (walls), some at negative
// coordinates.
struct Field {
    std::mt19937 rng;
    std::vector<Box> boxes;
    // All later draws come from this one generator too, so a seed fixes both the boxes and the
    // sequence of operations that follows.
    explicit Field(unsigned seed, int n) : rng(seed), boxes(n) {
        for (auto& b : boxes) b.bb = randomBB();
    }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    cpBB randomBB() {
        int kind = static_cast<int>(rng() % 10);
        float x, y, w, h;
        if (kind < 6) {  // the crowd
            // Centres span 20 units and boxes are 8 wide, so x runs from 76 to 104: columns 6 to 8
            // when a cell is 12 wide.
            x = uniform(80, 100), y = uniform(-5, 15), w = h = 8;
        } else if (kind < 9) {
            x = uniform(-100, 300), y = uniform(-100, 400), w = h = uniform(2, 30);
        } else {
            x = uniform(-50, 250), y = uniform(-50, 300), w = uniform(40, 200),
            h = uniform(10, 300);
        }
        return cpBBNew(x - w / 2, y - h / 2, x + w / 2, y + h / 2);
    }
    // The field must not be empty, as the remainder would then divide by zero.
    size_t pick() { return rng() % boxes.size(); }
};

// Holds two indexes built with the same settings, which must be given the same changes. It frees
// just these two; the static indexes remain the caller's and must outlive it.
struct Both {
    cpSpatialIndex* stock;
    cpSpatialIndex* ours;
    Both(cpFloat cell, int cells, cpSpatialIndex* stockStatic = nullptr,
         cpSpatialIndex* ourStatic = nullptr)
        : stock(cpSpaceHashNew(cell, cells, boxBB, stockStatic)),
          ours(eng::newSpaceHash(cell, cells, boxBB, ourStatic)) {}
    ~Both() {
        cpSpatialIndexFree(stock);
        cpSpatialIndexFree(ours);
    }
    // Runs f once on each index and compares the lists element by element. f must not draw random
    // numbers or move boxes, or the second run would see different input.
    template <class F>
    void expectSame(F f, const char* what) {
        Pairs a, b;
        f(stock, a);
        f(ours, b);
        EXPECT_EQ(a, b) << what << " (" << a.size() << " against " << b.size() << ")";
    }
};

// Derives the id from the position in the field: box 0 gets 3, box 1 gets 7922. Removal and lookup
// find an object by this id, so it must be the one used at insertion, and b must be an element of
// f.boxes.
cpHashValue idOf(const Field& f, const Box& b) {
    return static_cast<cpHashValue>(&b - f.boxes.data()) * 7919 + 3;
}

struct HashCase {
    unsigned seed;
    int boxes;
    cpFloat cell;
    int cells;  // small tables make many cells share a slot
};

class SpaceHashLikeChipmunks : public ::testing::TestWithParam<HashCase> {};

TEST_P(SpaceHashLikeChipmunks, SamePairsInTheSameOrder) {
    const HashCase c = GetParam();
    Field f(c.seed, c.boxes);
    Field statics(c.seed + 100, 12);
    // These boxes are filed once and never move. A reindex query on the moving boxes also reports
    // their pairs with these, so the link between the two indexes is compared as well.
    cpSpatialIndex* stockStatic = cpSpaceHashNew(c.cell, c.cells, boxBB, nullptr);
    cpSpatialIndex* ourStatic = eng::newSpaceHash(c.cell, c.cells, boxBB, nullptr);
    for (auto& b : statics.boxes) {
        cpSpatialIndexInsert(stockStatic, &b, idOf(statics, b));
        cpSpatialIndexInsert(ourStatic, &b, idOf(statics, b));
    }
    {
        Both h(c.cell, c.cells, stockStatic, ourStatic);
        std::vector<bool> in(f.boxes.size(), false);
        // Half the boxes start inside, the even ones; the others can enter during the steps. The
        // vector in records who is inside, independently of both indexes.
        for (size_t i = 0; i < f.boxes.size(); i += 2) {
            cpSpatialIndexInsert(h.stock, &f.boxes[i], idOf(f, f.boxes[i]));
            cpSpatialIndexInsert(h.ours, &f.boxes[i], idOf(f, f.boxes[i]));
            in[i] = true;
        }
        // Queries before any reindex see the entries of the insertions themselves.
        cpBB probe = cpBBNew(70, -10, 120, 30);
        h.expectSame([&](cpSpatialIndex* x,
                         Pairs& p) { cpSpatialIndexQuery(x, &probe, probe, collect, &p); },
                     "query after inserting");
        for (int step = 0; step < 30; ++step) {
            // Some boxes come and go, some move (and are refiled one by one), the rest
            // move and wait for the whole table to be refiled.
            for (int k = 0; k < c.boxes / 10 + 1; ++k) {
                size_t i = f.pick();
                Box& b = f.boxes[i];
                if (in[i]) {
                    cpSpatialIndexRemove(h.stock, &b, idOf(f, b));
                    cpSpatialIndexRemove(h.ours, &b, idOf(f, b));
                } else {
                    // The new box must be set before the insertion, which files the object by its
                    // box at that moment.
                    b.bb = f.randomBB();
                    cpSpatialIndexInsert(h.stock, &b, idOf(f, b));
                    cpSpatialIndexInsert(h.ours, &b, idOf(f, b));
                }
                in[i] = !in[i];
            }
            for (int k = 0; k < c.boxes / 20 + 1; ++k) {
                // The pick ignores in[i], so it may refile a box that is not in the index; both
                // sides must treat that alike.
                size_t i = f.pick();
                f.boxes[i].bb = f.randomBB();
                cpSpatialIndexReindexObject(h.stock, &f.boxes[i], idOf(f, f.boxes[i]));
                cpSpatialIndexReindexObject(h.ours, &f.boxes[i], idOf(f, f.boxes[i]));
            }
            // Queries while removed objects' entries are still in the table.
            probe = f.randomBB();
            h.expectSame([&](cpSpatialIndex* x,
                             Pairs& p) { cpSpatialIndexQuery(x, &probe, probe, collect, &p); },
                         "query");
            cpVect a = cpv(f.uniform(-100, 300), f.uniform(-100, 400));
            cpVect b = cpv(f.uniform(-100, 300), f.uniform(-100, 400));
            // A segment with no x extent is the case where a walk through the grid cannot divide
            // by the x distance.
            if (step % 5 == 0) b = cpv(a.x, b.y);  // straight up or down
            h.expectSame(
                [&](cpSpatialIndex* x, Pairs& p) {
                    cpSpatialIndexSegmentQuery(x, &a, a, b, 1, collectSegment, &p);
                },
                "segment query");
            // About a third of the boxes move without telling the indexes, so their entries are
            // out of date until the refiling below.
            for (size_t i = 0; i < f.boxes.size(); ++i)
                if (f.rng() % 3 == 0) f.boxes[i].bb = f.randomBB();
            // Every third step refiles and then queries; the others refile and collect pairs in a
            // single pass. Either way the table is rebuilt once per step.
            if (step % 3 == 2) {
                cpSpatialIndexReindex(h.stock);
                cpSpatialIndexReindex(h.ours);
                h.expectSame([&](cpSpatialIndex* x,
                                 Pairs& p) { cpSpatialIndexQuery(x, &probe, probe, collect, &p); },
                             "query after reindexing");
            } else {
                h.expectSame([&](cpSpatialIndex* x,
                                 Pairs& p) { cpSpatialIndexReindexQuery(x, collect, &p); },
                             "reindex query");
            }
            h.expectSame(
                [&](cpSpatialIndex* x, Pairs& p) { cpSpatialIndexEach(x, collectEach, &p); },
                "each");
            ASSERT_EQ(cpSpatialIndexCount(h.stock), cpSpatialIndexCount(h.ours));
            // Membership is checked against the test's own record, so an error shared by both
            // indexes would still show.
            for (size_t i = 0; i < f.boxes.size(); i += 7)
                ASSERT_EQ(cpSpatialIndexContains(h.ours, &f.boxes[i], idOf(f, f.boxes[i])),
                          in[i] ? cpTrue : cpFalse);
            if (step == 15) {
                // Steps after this one run with new cells, for example 24 wide and 12288 slots
                // asked for instead of 12 and 4096. Step 16 queries before any full refiling, so
                // what the resize leaves in the table must match too.
                cpSpaceHashResize(reinterpret_cast<cpSpaceHash*>(h.stock), c.cell * 2, c.cells * 3);
                eng::resizeSpaceHash(h.ours, c.cell * 2, c.cells * 3);
            }
        }
    }
    // Freed after the block above has ended, because the moving indexes hold pointers to these.
    cpSpatialIndexFree(stockStatic);
    cpSpatialIndexFree(ourStatic);
}

// With 5 slots for 300 boxes, distant cells constantly share a slot; the last case puts some 900
// of its 1500 boxes in the crowd.
INSTANTIATE_TEST_SUITE_P(Physics, SpaceHashLikeChipmunks,
                         ::testing::Values(HashCase{1, 60, 12, 4096}, HashCase{2, 400, 12, 4096},
                                           HashCase{3, 300, 12, 5}, HashCase{4, 200, 25, 64},
                                           HashCase{5, 1500, 12, 4096}));

// The grouped index against Chipmunk's hash on shapes of three groups and of none. Table
// sizes differ, so which pairs of cells share a slot differs too: the pairs compared are
// those whose boxes meet, which both must report.
TEST(GroupedIndex, FindsEveryPairButThoseInsideAGroup) {
    std::mt19937 rng(9);
    Field field(9, 500);
    cpBody* body = cpBodyNew(1, 1);
    std::vector<cpShape*> shapes;
    const cpGroup groups[] = {CP_NO_GROUP, 1, 2, 3};
    for (size_t i = 0; i < field.boxes.size(); ++i) {
        cpBB bb = field.boxes[i].bb;
        // The body stays at the origin unrotated, so the offset is also the world position. The
        // radius is half the shorter side: an 8 by 8 box gives 4.
        cpShape* s = cpCircleShapeNew(body, std::min(bb.r - bb.l, bb.t - bb.b) / 2, cpBBCenter(bb));
        cpShapeSetFilter(s,
                         cpShapeFilterNew(groups[rng() % 4], CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
        // A new shape has no bounding box until this computes it, and both indexes file by that
        // box.
        cpShapeCacheBB(s);
        // No space is there to hand out ids, so the test gives each shape a distinct one, from 1
        // to 500.
        s->hashid = static_cast<cpHashValue>(i + 1);
        shapes.push_back(s);
    }
    auto shapeBB = [](void* obj) { return cpShapeGetBB(static_cast<cpShape*>(obj)); };
    cpSpatialIndex* stock = cpSpaceHashNew(12, 4096, shapeBB, nullptr);
    cpSpatialIndex* grouped = eng::newGroupedShapeIndex(12, 4096, nullptr);
    for (cpShape* s : shapes) {
        cpSpatialIndexInsert(stock, s, s->hashid);
        cpSpatialIndexInsert(grouped, s, s->hashid);
    }
    using Set = std::set<std::pair<void*, void*>>;
    // Refiles the index and returns its pairs in a form that can be compared. Each pair is put in
    // address order, since the two indexes may report it either way round; a repeat or a shape
    // paired with itself fails. Pairs whose boxes do not meet are then dropped.
    auto pairsOf = [](cpSpatialIndex* index) {
        Pairs p;
        cpSpatialIndexReindexQuery(index, collect, &p);
        Set out;
        for (auto [a, b] : p) {
            EXPECT_NE(a, b);
            EXPECT_TRUE(out.insert({std::min(a, b), std::max(a, b)}).second)
                << "a pair reported twice";
        }
        for (auto it = out.begin(); it != out.end();)
            it = cpBBIntersects(cpShapeGetBB(static_cast<cpShape*>(it->first)),
                                cpShapeGetBB(static_cast<cpShape*>(it->second)))
                     ? std::next(it)
                     : out.erase(it);
        return out;
    };
    for (int round = 0; round < 3; ++round) {
        Set want;
        for (auto [a, b] : pairsOf(stock)) {
            cpGroup ga = cpShapeGetFilter(static_cast<cpShape*>(a)).group;
            // Shapes in groups 2 and 2 are left out, 1 and 2 are kept, and so are two shapes of no
            // group, although their group values are equal.
            if (ga == CP_NO_GROUP || ga != cpShapeGetFilter(static_cast<cpShape*>(b)).group)
                want.insert({a, b});
        }
        // Guards against a comparison that passes because there is almost nothing to compare.
        EXPECT_GT(want.size(), 100u);
        EXPECT_EQ(pairsOf(grouped), want) << "round " << round;
        // Some shapes change group; the index follows before it forms pairs.
        for (int k = 0; k < 50; ++k)
            cpShapeSetFilter(
                shapes[rng() % shapes.size()],
                cpShapeFilterNew(groups[rng() % 4], CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
    }
    // The indexes point at the shapes and the shapes at the body, so they are freed in that order.
    cpSpatialIndexFree(stock);
    cpSpatialIndexFree(grouped);
    for (cpShape* s : shapes) cpShapeFree(s);
    cpBodyFree(body);
}

}  // namespace
