// Cost of one frame of physics (three steps of 1/180 s) on a made-up field: N balls of
// radius 4 among about 150 blocks in a 180 x 250 walled field. BM_SyntheticField is bare
// Chipmunk with its stock spatial hash (not the game's index), BM_SyntheticFieldTree the
// same with Chipmunk's default tree; BM_WorldStep is our world (with its own index) with
// the same bodies hanging on nodes. The game's own comparator, bare Chipmunk on a copy of
// the played game's space, is BM_RawPhysics (bench_endless_frame.cpp).
#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/collect.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics.h"

using namespace eng;

namespace {

constexpr float kW = 180, kH = 250;
constexpr float kBallRadius = 4;
constexpr float kBallSpeed = 309;
constexpr float kGrid = 25, kBlock = 0.75f * 32;
constexpr int kBlocks = 150;
constexpr int kFloorLeft = 3, kFloorRight = 4;
constexpr int kBallTagBase = 1000001, kBlockTagBase = 100;

struct Piece {
    float x, y, w, h;
    float restitution;
    int tag;
};

// Walls, ceiling and floor halves around the field, as thick as the game's.
std::vector<Piece> fieldPieces() {
    return {
        {-32, kH / 2, 64, kH + 128, 1, 5},
        {kW + 32, kH / 2, 64, kH + 128, 1, 6},
        {kW / 2, kH + 16, kW + 128, 32, 1, 2},
        {kW / 4, -16, kW / 2, 32, 0, kFloorLeft},
        {3 * kW / 4, -16, kW / 2, 32, 0, kFloorRight},
    };
}

// Blocks on the 25-unit grid, with gaps as a real board has. The field shows 7 x 7 cells
// above the cannon's clearance; the rest of the 150 sit in the rows waiting above the
// ceiling, as they do in the game before they slide in.
std::vector<Piece> blockPieces() {
    std::vector<Piece> out;
    srand48(7);
    for (int row = 0; static_cast<int>(out.size()) < kBlocks; ++row)
        for (int col = 0; col < 7 && static_cast<int>(out.size()) < kBlocks; ++col) {
            float y = 75 + kGrid * row;
            if (y < kH && lrand48() % 3 == 0) continue;  // a third of the cells in view are empty
            out.push_back({kGrid / 2 + 2.5f + kGrid * col, y, kBlock, kBlock, 1,
                           kBlockTagBase + static_cast<int>(out.size())});
        }
    return out;
}

struct BallStart {
    float x, y, vx, vy;
};

std::vector<BallStart> ballStarts(int n) {
    std::vector<BallStart> out;
    srand48(11);
    for (int i = 0; i < n; ++i) {
        double a = (drand48() * 150 + 15) * M_PI / 180;  // upwards, 15..165 degrees
        out.push_back({static_cast<float>(10 + drand48() * (kW - 20)),
                       static_cast<float>(10 + drand48() * 40),
                       static_cast<float>(kBallSpeed * std::cos(a)),
                       static_cast<float>(kBallSpeed * std::sin(a))});
    }
    return out;
}

// What the game's handler does at the floor, reduced to keeping the balls circulating:
// a ball that reaches the floor is fired up again.
cpVect relaunch(int tag) {
    double a = (40 + (tag * 37) % 100) * M_PI / 180;
    return cpv(kBallSpeed * std::cos(a), kBallSpeed * std::sin(a));
}

// --- bare Chipmunk ---------------------------------------------------------------------------

cpBool rawBegin(cpArbiter* arb, cpSpace*, cpDataPointer) {
    CP_ARBITER_GET_BODIES(arb, a, b);
    cpBody* ball = cpBodyGetType(a) == CP_BODY_TYPE_DYNAMIC ? a : b;
    cpBody* other = ball == a ? b : a;
    intptr_t tag = reinterpret_cast<intptr_t>(cpBodyGetUserData(other));
    if (tag == kFloorLeft || tag == kFloorRight)
        cpBodySetVelocity(
            ball, relaunch(static_cast<int>(reinterpret_cast<intptr_t>(cpBodyGetUserData(ball)))));
    return cpTrue;
}

void rawPhysics(benchmark::State& state, bool hashed) {
    const int n = static_cast<int>(state.range(0));
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -50));
    cpSpaceSetIterations(space, 10);
    // Chipmunk's stock spatial hash with the world's cell size and table, without the
    // world's grouping (physics_index.h).
    if (hashed) cpSpaceUseSpatialHash(space, 12, 4096);
    cpCollisionHandler* h = cpSpaceAddDefaultCollisionHandler(space);
    h->beginFunc = rawBegin;
    const cpShapeFilter staticFilter = cpShapeFilterNew(2, 16, 1);
    const cpShapeFilter ballFilter = cpShapeFilterNew(1, 1, 16);
    std::vector<cpBody*> bodies;
    std::vector<cpShape*> shapes;
    auto addStatic = [&](const Piece& p) {
        cpBody* body = cpBodyNewStatic();
        cpBodySetPosition(body, cpv(p.x, p.y));
        cpBodySetUserData(body, reinterpret_cast<void*>(static_cast<intptr_t>(p.tag)));
        cpShape* s = cpBoxShapeNew(body, p.w, p.h, 0);
        cpShapeSetElasticity(s, p.restitution);
        cpShapeSetFilter(s, staticFilter);
        cpSpaceAddBody(space, body);
        cpSpaceAddShape(space, s);
        bodies.push_back(body);
        shapes.push_back(s);
    };
    for (const Piece& p : fieldPieces()) addStatic(p);
    for (const Piece& p : blockPieces()) addStatic(p);
    int tag = kBallTagBase;
    for (const BallStart& b : ballStarts(n)) {
        cpBody* body = cpSpaceAddBody(space, cpBodyNew(1, INFINITY));
        cpBodySetPosition(body, cpv(b.x, b.y));
        cpBodySetVelocity(body, cpv(b.vx, b.vy));
        cpBodySetUserData(body, reinterpret_cast<void*>(static_cast<intptr_t>(tag++)));
        cpShape* s = cpSpaceAddShape(space, cpCircleShapeNew(body, kBallRadius, cpvzero));
        cpShapeSetElasticity(s, 1);
        cpShapeSetFilter(s, ballFilter);
        bodies.push_back(body);
        shapes.push_back(s);
    }
    {
        bench::CollectedScope collect;
        for (auto _ : state)
            for (int i = 0; i < 3; ++i) cpSpaceStep(space, 1.0 / 180);
    }
    for (cpShape* s : shapes) {
        cpSpaceRemoveShape(space, s);
        cpShapeFree(s);
    }
    for (cpBody* b : bodies) {
        if (cpBodyGetType(b) != CP_BODY_TYPE_STATIC || cpBodyGetSpace(b))
            cpSpaceRemoveBody(space, b);
        cpBodyFree(b);
    }
    cpSpaceFree(space);
}
void BM_SyntheticField(benchmark::State& state) {
    rawPhysics(state, true);
}
BENCHMARK(BM_SyntheticField)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Chipmunk's default index (a bounding-box tree), for comparison.
void BM_SyntheticFieldTree(benchmark::State& state) {
    rawPhysics(state, false);
}
BENCHMARK(BM_SyntheticFieldTree)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// --- our world on nodes ----------------------------------------------------------------------

struct GameField {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<PhysicsWorld> world;
    NodePtr root, blocks;
    std::vector<NodePtr> hexagons;

    explicit GameField(int n, MovingStatics mode) {
        EngineConfig cfg;
        cfg.seed = 1;
        engine = std::make_unique<Engine>(cfg);
        world = std::make_unique<PhysicsWorld>(*engine);
        world->setGravity({0, -50});
        world->setAutoStep(false);
        world->setMovingStatics(mode);
        root = Node::create(*engine);
        blocks = Node::create(*engine);
        root->addChild(blocks);
        for (const Piece& p : fieldPieces()) addStatic(root.get(), p);
        int i = 0;
        for (const Piece& p : blockPieces()) {
            NodePtr b = addStatic(blocks.get(), p);
            if (i++ % 10 == 0) hexagons.push_back(b);  // some spin, as hexagons do
        }
        int tag = kBallTagBase;
        for (const BallStart& s : ballStarts(n)) {
            auto body = PhysicsBody::createCircle(*engine, 20, {0, 1, 0});
            body->setGroup(-1);
            body->setCategoryBitmask(1);
            body->setCollisionBitmask(16);
            body->setContactTestBitmask(16);
            auto node = attach(root.get(), body, {s.x, s.y}, {40, 40}, tag++);
            node->setScale(0.2f);  // a 40-unit frame at the game's ball scale: radius 4
            body->setVelocity({s.vx, s.vy});
        }
        world->addContactListener(
            nullptr, {[](PhysicsContact& c) {
                          Node* ball = c.nodeA->tag() >= kBallTagBase ? c.nodeA : c.nodeB;
                          Node* other = ball == c.nodeA ? c.nodeB : c.nodeA;
                          if (other->tag() == kFloorLeft || other->tag() == kFloorRight) {
                              cpVect v = relaunch(ball->tag());
                              ball->physicsBody()->setVelocity(
                                  {static_cast<float>(v.x), static_cast<float>(v.y)});
                          }
                          return true;
                      },
                      nullptr});
    }

    NodePtr attach(Node* parent, std::shared_ptr<PhysicsBody> body, Vec2 pos, Size size, int tag) {
        auto node = Node::create(*engine);
        node->setContentSize(size);
        node->setAnchor({0.5f, 0.5f});
        node->setPosition(pos);
        node->setTag(tag);
        parent->addChild(node);
        node->setPhysicsBody(body);
        world->addBody(body.get());
        return node;
    }

    NodePtr addStatic(Node* parent, const Piece& p) {
        auto body = PhysicsBody::createBox(*engine, {p.w, p.h}, {0, p.restitution, 0});
        body->setDynamic(false);
        body->setGroup(-2);
        body->setCategoryBitmask(16);
        body->setCollisionBitmask(1);
        body->setContactTestBitmask(1);
        return attach(parent, body, {p.x, p.y}, {p.w, p.h}, p.tag);
    }

    void frame() {
        for (int i = 0; i < 3; ++i) world->step(1.0f / 180);
    }
};

void BM_WorldStep(benchmark::State& state) {
    GameField f(static_cast<int>(state.range(0)), MovingStatics::Kinematic);
    for (auto _ : state) f.frame();
}
BENCHMARK(BM_WorldStep)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The board as it is during a run: the block container slides down 25 units per 2.85 s
// (pushed back up when it has gone one row, to stay in the field) and every tenth block
// spins. Arg 1: 0 = moving statics as kinematic bodies, 1 = static bodies reindexed.
void BM_WorldStepMovingBoard(benchmark::State& state) {
    auto mode = state.range(1) == 0 ? MovingStatics::Kinematic : MovingStatics::Reindex;
    GameField f(static_cast<int>(state.range(0)), mode);
    const float perFrame = 25.0f / (2.85f * 60);
    for (auto _ : state) {
        Vec2 p = f.blocks->position() + Vec2{0, -perFrame};
        if (p.y < -25) p.y += 25;
        f.blocks->setPosition(p);
        for (auto& h : f.hexagons) h->setRotation(h->rotation() + 2);
        f.frame();
    }
    state.SetLabel(mode == MovingStatics::Kinematic ? "kinematic" : "static+reindex");
}
BENCHMARK(BM_WorldStepMovingBoard)
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
