// Whole frames of a running endless game. The state is reached by playing: the profile
// asks for N starting balls, the built-in player starts the run and aims, and the board
// descends until about eight rows are live. The timed loop keeps the player playing, so
// what is measured is the frame a player's device runs (physics sub-steps, scheduler,
// actions, contact rules), with drawing apart in BM_DrawFrame.
//
// BM_RawPhysics is its comparator: bare Chipmunk stepping a copy of the same game's space,
// taken where BM_EndlessFrame starts measuring, with the same index, so the difference is
// what the engine and the game add to Chipmunk's own work.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/desktop/session.h"
#include "bench/ball_top_up.h"
#include "bench/collect.h"
#include "endless/phy_game_layer.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "platform/physics_index.h"
#include "platform/render.h"
#include "play/play_rules.h"
#include "players/autoplay.h"
#include "shell/app.h"

namespace {

// Frames played before measuring: the run starts at once, and three descents of the board
// (2.85 s each) bring the first five rows to about eight.
constexpr int kWarmUpFrames = 560;

struct PlayedGame {
    host::Session session;
    host::Options options;
    std::unique_ptr<host::Autoplay> player;
    int64_t frame = 0;

    explicit PlayedGame(int balls) {
        options.headless = true;
        options.profile = ":memory:";
        options.seed = 5;
        options.clock = 1798761600;
        options.sets = {{"balls", balls}};
        std::string error;
        if (!host::createSession(options, true, 1080, 1920, host::ProviderMode::Scripted, session,
                                 error))
            throw std::runtime_error(error);
        engine().setRenderContext(eng::RenderContext::createHeadless(1080, 1920));
        host::launchGame(options, session);
        player = std::make_unique<host::Autoplay>(5, false, true);
        for (int i = 0; i < kWarmUpFrames; ++i) {
            step(false);
            if (PhyGameLayer* l = layer()) bench::topUpBalls(*l, balls);
        }
    }
    ~PlayedGame() { shell::quit(engine()); }
    eng::Engine& engine() { return *session.engine; }
    void step(bool draw) {
        player->beforeTick(engine());
        engine().frame(1.0f / 60, draw);
        if (engine().clock().isFixed()) engine().clock().advance(1.0 / 60);
        ++frame;
    }
    PhyGameLayer* layer() {
        auto scene = engine().director().runningScene();
        if (!scene) return nullptr;
        return dynamic_cast<PhyGameLayer*>(scene->childByTag(1).get());
    }
    eng::PhysicsWorld* world() {
        auto scene = engine().director().runningScene();
        return scene ? scene->physicsWorld() : nullptr;
    }
    double chipmunkStepSeconds() {
        eng::PhysicsWorld* w = world();
        return w ? w->chipmunkStepSeconds() : 0;
    }
    // The board's descent as the game moves it, units per second: how far its kinematic
    // bodies go in one frame. (Their velocity is no guide: the sync sets it for each
    // sub-step and clears it after the frame.)
    double descentSpeed() {
        eng::PhysicsWorld* w = world();
        if (!w) return 0;
        std::vector<std::pair<cpBody*, cpVect>> before;
        cpSpaceEachBody(
            w->chipmunkSpace(),
            [](cpBody* b, void* out) {
                if (cpBodyGetType(b) == CP_BODY_TYPE_KINEMATIC)
                    static_cast<decltype(before)*>(out)->push_back({b, cpBodyGetPosition(b)});
            },
            &before);
        step(false);
        struct Seek {
            decltype(before)* list;
            double dy = 0;
            bool found = false;
        } seek{&before};
        cpSpaceEachBody(
            w->chipmunkSpace(),
            [](cpBody* b, void* data) {
                auto* s = static_cast<Seek*>(data);
                for (auto& [body, at] : *s->list)
                    if (body == b && !s->found) {
                        s->dy = cpBodyGetPosition(b).y - at.y;
                        s->found = true;
                    }
            },
            &seek);
        return seek.dy * 60;
    }
    // Contacts after the last sub-step (pairs whose shapes touch), as Chipmunk counts them.
    int contacts() {
        auto scene = engine().director().runningScene();
        eng::PhysicsWorld* world = scene ? scene->physicsWorld() : nullptr;
        return world ? world->chipmunkSpace()->arbiters->num : 0;
    }
    // Live blocks on the board and the rows they span.
    void report(benchmark::State& state) {
        PhyGameLayer* l = layer();
        if (!l) {
            state.SkipWithError("the game layer is gone");
            return;
        }
        int live = 0, low = 1 << 30, high = -(1 << 30);
        for (const auto& b : l->board().blocks()) {
            if (b.kind == play::kKindGone) continue;
            ++live;
            low = std::min(low, b.row);
            high = std::max(high, b.row);
        }
        state.counters["balls"] = static_cast<double>(l->board().balls().size());
        state.counters["blocks"] = live;
        state.counters["rows"] = live ? high - low + 1 : 0;
        state.counters["running"] = l->run_state() == RunState::Playing;
    }
};

void BM_EndlessFrame(benchmark::State& state) {
    PlayedGame game(static_cast<int>(state.range(0)));
    double contacts = 0;
    const double stepBefore = game.chipmunkStepSeconds();
    {
        bench::CollectedScope collect;
        for (auto _ : state) {
            game.step(false);
            contacts += game.contacts();
        }
    }
    game.report(state);
    const double frames = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["contacts"] = contacts / frames;
    // The game's own cpSpaceStep calls inside the timed frames (wall time, as real_time).
    state.counters["chipmunk_step_us"] = (game.chipmunkStepSeconds() - stepBefore) * 1e6 / frames;
}
// A fixed number of frames keeps every repetition inside the same stretch of the run.
BENCHMARK(BM_EndlessFrame)
    ->Arg(100)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

// --- the comparator: bare Chipmunk on a copy of the game's space ----------------------------

// Every body and shape of the played game's space, copied into a new space with the game's
// index (the grouped spatial hash, the same cell size and table) and the same solver
// settings. Each frame is three steps of 1/180 s, as the game's. The game's rules are
// reduced to what keeps the balls streaming: a ball on the floor halves is stopped and
// pushed to the middle, a ball that reaches the cannon base stops colliding and is fired
// again from the muzzle on the next frame, at the aim the cannon had when the copy was
// taken. Blocks keep their kinematic velocity (the board's descent) and are put back a
// row when they have gone one, so the board stays in the field. The descent is the game's
// own, measured on its bodies over one frame before the copy is taken. Left out: breaking
// blocks, new rows, scores, sounds and effects, actions, the scheduler, and following
// nodes.
class RawCopy {
public:
    explicit RawCopy(PlayedGame& game) {
        boardSpeed_ = game.descentSpeed();
        PhyGameLayer* layer = game.layer();
        eng::PhysicsWorld* world = game.engine().director().runningScene()->physicsWorld();
        if (!layer || !world) throw std::runtime_error("no game to copy");
        play::FiringPair aim =
            play::firing_pair(layer->barrel()->rotation(), layer->setup().speed_factor);
        eng::Vec2 m = play::muzzle_point(layer->setup().launch_point, aim),
                  v = play::launch_impulse(aim);
        muzzle_ = cpv(m.x, m.y);
        launch_ = cpv(v.x, v.y);  // unit mass: the impulse is the velocity

        cpSpace* from = world->chipmunkSpace();
        space_ = cpSpaceNew();
        cpSpaceSetGravity(space_, cpSpaceGetGravity(from));
        cpSpaceSetIterations(space_, cpSpaceGetIterations(from));
        cpSpaceSetDamping(space_, cpSpaceGetDamping(from));
        cpSpaceSetCollisionSlop(space_, cpSpaceGetCollisionSlop(from));
        cpSpaceSetCollisionBias(space_, cpSpaceGetCollisionBias(from));
        cpSpaceSetCollisionPersistence(space_, cpSpaceGetCollisionPersistence(from));
        eng::useGroupedSpatialHash(space_, 12, 4096);
        cpCollisionHandler* h = cpSpaceAddDefaultCollisionHandler(space_);
        h->beginFunc = begin;
        h->userData = this;
        cpSpaceEachShape(
            from, [](cpShape* s, void* self) { static_cast<RawCopy*>(self)->copy(s); }, this);
    }
    ~RawCopy() {
        for (cpShape* s : shapes_) {
            cpSpaceRemoveShape(space_, s);
            cpShapeFree(s);
        }
        for (cpBody* b : bodies_) {
            cpSpaceRemoveBody(space_, b);
            cpBodyFree(b);
        }
        cpSpaceFree(space_);
    }
    RawCopy(const RawCopy&) = delete;
    RawCopy& operator=(const RawCopy&) = delete;

    void frame() {
        for (cpShape* s : toFire_) {
            cpBody* b = cpShapeGetBody(s);
            cpBodySetPosition(b, muzzle_);
            cpBodySetVelocity(b, launch_);
            cpShapeFilter f = cpShapeGetFilter(s);
            f.categories = 1;
            f.mask = 16;
            cpShapeSetFilter(s, f);
        }
        toFire_.clear();
        for (int i = 0; i < 3; ++i) cpSpaceStep(space_, 1.0 / 180);
        boardTravel_ += boardSpeed_ * 3 / 180;
        if (boardTravel_ <= -25) {
            boardTravel_ += 25;
            for (cpBody* b : kinematic_)
                cpBodySetPosition(b, cpvadd(cpBodyGetPosition(b), cpv(0, 25)));
        }
    }
    int balls() const { return balls_; }
    int contacts() const { return space_->arbiters->num; }
    double descent() const { return boardSpeed_; }  // units per second

private:
    void copy(cpShape* s) {
        auto* owner = static_cast<eng::PhysicsBody*>(cpShapeGetUserData(s));
        if (!owner || !owner->node()) return;
        cpBody* src = cpShapeGetBody(s);
        cpBody* b = nullptr;
        switch (cpBodyGetType(src)) {
            case CP_BODY_TYPE_DYNAMIC:
                b = cpBodyNew(cpBodyGetMass(src), cpBodyGetMoment(src));
                b->velocity_func = src->velocity_func;
                ++balls_;
                break;
            case CP_BODY_TYPE_KINEMATIC:
                b = cpBodyNewKinematic();
                kinematic_.push_back(b);
                break;
            case CP_BODY_TYPE_STATIC:
                b = cpBodyNewStatic();
                break;
        }
        cpBodySetPosition(b, cpBodyGetPosition(src));
        cpBodySetAngle(b, cpBodyGetAngle(src));
        cpBodySetVelocity(b, cpBodyGetType(src) == CP_BODY_TYPE_KINEMATIC ? cpv(0, boardSpeed_)
                                                                          : cpBodyGetVelocity(src));
        cpBodySetAngularVelocity(b, cpBodyGetAngularVelocity(src));
        cpBodySetUserData(b, reinterpret_cast<void*>(static_cast<intptr_t>(owner->node()->tag())));
        cpSpaceAddBody(space_, b);
        bodies_.push_back(b);
        cpShape* c = nullptr;
        switch (s->klass->type) {
            case CP_CIRCLE_SHAPE:
                c = cpCircleShapeNew(b, cpCircleShapeGetRadius(s), cpCircleShapeGetOffset(s));
                break;
            case CP_SEGMENT_SHAPE:
                c = cpSegmentShapeNew(b, cpSegmentShapeGetA(s), cpSegmentShapeGetB(s),
                                      cpSegmentShapeGetRadius(s));
                break;
            case CP_POLY_SHAPE: {
                std::vector<cpVect> verts(static_cast<size_t>(cpPolyShapeGetCount(s)));
                for (size_t i = 0; i < verts.size(); ++i)
                    verts[i] = cpPolyShapeGetVert(s, static_cast<int>(i));
                c = cpPolyShapeNewRaw(b, static_cast<int>(verts.size()), verts.data(),
                                      cpPolyShapeGetRadius(s));
                break;
            }
            default:
                return;
        }
        cpShapeSetElasticity(c, cpShapeGetElasticity(s));
        cpShapeSetFriction(c, cpShapeGetFriction(s));
        cpShapeSetFilter(c, cpShapeGetFilter(s));
        cpShapeSetSensor(c, cpShapeGetSensor(s));
        cpSpaceAddShape(space_, c);
        shapes_.push_back(c);
    }

    static cpBool begin(cpArbiter* arb, cpSpace*, cpDataPointer data) {
        auto* self = static_cast<RawCopy*>(data);
        CP_ARBITER_GET_SHAPES(arb, sa, sb);
        cpShape* ball = cpBodyGetType(cpShapeGetBody(sa)) == CP_BODY_TYPE_DYNAMIC ? sa : sb;
        cpShape* other = ball == sa ? sb : sa;
        cpBody* body = cpShapeGetBody(ball);
        if (cpBodyGetType(body) != CP_BODY_TYPE_DYNAMIC) return cpTrue;
        auto tag = reinterpret_cast<intptr_t>(cpBodyGetUserData(cpShapeGetBody(other)));
        if (tag == play::kTagFloorLeft || tag == play::kTagFloorRight) {
            if (cpBodyGetVelocity(body).y != 0)
                cpBodySetVelocity(body, cpv(tag == play::kTagFloorLeft ? 800 : -800, 0));
        } else if (tag == play::kTagCannonBase) {
            cpBodySetVelocity(body, cpvzero);
            cpShapeFilter f = cpShapeGetFilter(ball);
            f.categories = f.mask = 0;
            cpShapeSetFilter(ball, f);
            self->toFire_.push_back(ball);
            return cpFalse;
        }
        return cpTrue;
    }

    cpSpace* space_ = nullptr;
    std::vector<cpBody*> bodies_, kinematic_;
    std::vector<cpShape*> shapes_, toFire_;
    cpVect muzzle_{}, launch_{};
    double boardSpeed_ = 0, boardTravel_ = 0;
    int balls_ = 0;
};

void BM_RawPhysics(benchmark::State& state) {
    PlayedGame game(static_cast<int>(state.range(0)));
    RawCopy raw(game);
    double contacts = 0;
    {
        bench::CollectedScope collect;
        for (auto _ : state) {
            raw.frame();
            contacts += raw.contacts();
        }
    }
    state.counters["balls"] = raw.balls();
    state.counters["descent"] = raw.descent();
    state.counters["contacts"] =
        contacts / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_RawPhysics)
    ->Arg(100)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

void BM_DrawFrame(benchmark::State& state) {
    PlayedGame game(static_cast<int>(state.range(0)));
    // The most batches any frame drew: effects come and go, so the last frame alone says
    // little.
    int batches = 0;
    double total = 0;
    // The first frame drawn decodes the pictures (the atlas page alone takes about 160 ms):
    // a cost of loading, drawn here before the timing starts, as BM_DrawFloor loads its
    // picture before its loop.
    game.engine().drawScene();
    game.step(false);
    for (auto _ : state) {
        game.engine().drawScene();
        state.PauseTiming();
        if (auto* target = game.engine().renderContext()) {
            batches = std::max(batches, target->batchesThisFrame());
            total += target->batchesThisFrame();
        }
        game.step(false);
        state.ResumeTiming();
    }
    state.counters["batches"] = batches;
    state.counters["batches_mean"] = total / std::max<int64_t>(1, state.iterations());
    // VARNELLO_DRAW_SHOTS=DIR: the last frame drawn, as DIR/frame-N.png, to look at.
    if (const char* dir = std::getenv("VARNELLO_DRAW_SHOTS")) {
        if (auto* target = game.engine().renderContext()) {
            game.engine().drawScene();
            target->savePng(std::string(dir) + "/frame-" + std::to_string(state.range(0)) + ".png");
        }
    }
    game.report(state);
}
BENCHMARK(BM_DrawFrame)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// The floor of drawing a frame, on the same headless 1080 x 1920 software renderer as
// BM_DrawFrame: a clear and one full-frame textured quad, blended as sprites are.
// Arg 0: the game's launch picture (640 x 1136) stretched over the frame, as the game draws
// its pictures, scaled. Arg 1: a picture of the frame's own size copied pixel for pixel,
// the least any full frame of texture costs on this renderer.
void BM_DrawFloor(benchmark::State& state) {
    auto ctx = eng::RenderContext::createHeadless(1080, 1920);
    SDL_Surface* picture = nullptr;
    if (state.range(0) == 0) {
        picture = IMG_Load(VARNELLO_RESOURCE_DIR "/launch-640x1136.png");
    } else {
        picture = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int y = 0; picture && y < picture->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(picture->pixels) +
                                                  y * picture->pitch);
            for (int x = 0; x < picture->w; ++x)
                row[x] = 0xff000000u | static_cast<Uint32>((x * 7) ^ (y * 13)) << 4;
        }
    }
    if (!picture) {
        state.SkipWithError("no picture");
        return;
    }
    eng::Image image;
    image.pixels = eng::premultiplied(picture);
    image.touch();
    const float pw = float(image.pixels->w), ph = float(image.pixels->h);
    auto frame = [&] {
        ctx->beginFrame({34, 34, 34});
        // Local y grows upwards, as the game's design space does on the screen.
        ctx->drawQuad(&image, eng::Affine{1, 0, 0, -1, 0, 1920}, 1080, 1920, 0, 0, pw, ph,
                      {255, 255, 255}, 255);
        ctx->endFrame();
    };
    // Untimed, as BM_DrawFrame's first frame: what the back end learns of a picture the
    // first time it draws it (its runs) is not a frame's cost.
    frame();
    for (auto _ : state) frame();
    state.counters["batches"] = ctx->batchesThisFrame();
    state.SetLabel(state.range(0) == 0 ? "launch picture, stretched" : "frame-sized picture, 1:1");
    SDL_FreeSurface(image.pixels);
}
BENCHMARK(BM_DrawFloor)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);

// What the machine's memory gives: one frame's pixels (1080 x 1920, 8.3 MB) copied with
// memcpy, from one buffer to another, the plainest full-frame write there is.
void BM_FrameMemoryCopy(benchmark::State& state) {
    std::vector<uint32_t> from(1080 * 1920), to(1080 * 1920);
    for (size_t i = 0; i < from.size(); ++i) from[i] = uint32_t(i * 2654435761u);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemoryCopy)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
