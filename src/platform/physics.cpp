#include "platform/physics.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>
#include <chipmunk/chipmunk_unsafe.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics_index.h"

#if defined(__SANITIZE_ADDRESS__)
#define VARNELLO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNELLO_ASAN 1
#endif
#endif
#ifdef VARNELLO_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace eng {

namespace {

enum class ShapeKind { Circle, Box, Polygon };

// A move of a non-dynamic body larger than this within one step is a jump (the board
// pushed back up after a continue), not motion: it is placed, not swept at a huge speed.
constexpr double kJumpDistance = 10.0;
constexpr double kJumpAngle = 0.5;  // radians

constexpr double kHashCellSize = 12;  // design units
constexpr int kHashCells = 4096;

void noGravityVelocity(cpBody* body, cpVect, cpFloat damping, cpFloat dt) {
    cpBodyUpdateVelocity(body, cpvzero, damping, dt);
}

// Where a node's body sits in scene space: the content centre, the rotation (radians,
// counter-clockwise) and the scale along the node's own axes.
struct Placement {
    cpVect centre;
    double angle;
    double sx, sy;
};

// What cpBodyGetPosition, cpBodyGetAngle and cpBodyGetType return, read in place: the
// sync and write-back passes ask them of every body three times a frame, and a call into
// the library each time cost more than the reading.
inline cpVect bodyPosition(const cpBody* b) {
    return b->p;
}
inline double bodyAngle(const cpBody* b) {
    return b->a;
}
inline bool isKinematicBody(const cpBody* b) {
    return b->sleeping.idleTime != INFINITY && b->m == INFINITY;
}

Placement placementFrom(const Node& node, const Affine& w) {
    Size s = node.contentSize();
    Vec2 c = w.apply({s.width * 0.5f, s.height * 0.5f});
    double sx = std::hypot(w.a, w.b);
    double sy = std::hypot(w.c, w.d);
    if (w.a * w.d - w.b * w.c < 0) sy = -sy;
    return {cpv(c.x, c.y), std::atan2(w.b, w.a), sx, sy};
}

Placement placementOf(const Node& node) {
    return placementFrom(node, node.nodeToWorldTransform());
}

// World transforms of the parents met during one sync or write-back pass. Nodes do not move
// while a pass runs, and a board has a few parents for hundreds of bodies, so each parent's
// chain is walked once per pass instead of once per body.
class ParentTransforms {
public:
    void clear() {
        entries_.clear();
        last_ = nullptr;
    }
    const Affine& world(const Node* parent) { return entry(parent).world; }
    const Affine& inverse(const Node* parent) {
        Entry& e = entry(parent);
        if (!e.hasInverse) {
            e.inverse = e.world.inverse();
            e.hasInverse = true;
        }
        return e.inverse;
    }
    Affine worldOf(const Node& node) {
        return node.parent() ? world(node.parent()) * node.nodeToParentTransform()
                             : node.nodeToParentTransform();
    }

private:
    struct Entry {
        const Node* node;
        Affine world, inverse;
        bool hasInverse;
    };
    // Bodies come in runs of one parent (the balls, the blocks of a board): the entry of
    // the last parent asked for is tried first.
    Entry& entry(const Node* parent) {
        if (last_ && last_->node == parent) return *last_;
        for (auto& e : entries_)
            if (e.node == parent) return *(last_ = &e);
        entries_.push_back({parent, parent->nodeToWorldTransform(), {}, false});
        return *(last_ = &entries_.back());
    }
    std::vector<Entry> entries_;
    Entry* last_ = nullptr;  // into entries_; set again whenever entries_ grows
};

// --- where bodies live ----------------------------------------------------------------------

// A body and its one shape, side by side. Chipmunk's passes over every body of a space
// (velocities, positions, impulses) and over every shape run each step; made one by one
// with cpBodyNew and cpShapeNew, a ball's objects landed wherever the heap had room between
// nodes, sprites and records, and those passes touched that much more memory.
template <class Shape>
struct Slot {
    cpBody body;
    Shape shape;
};
using CircleSlot = Slot<cpCircleShape>;
using PolySlot = Slot<cpPolyShape>;  // boxes and polygons
static_assert(offsetof(CircleSlot, body) == 0 && offsetof(PolySlot, body) == 0);

// Slots of one kind, in chunks that never move (a space keeps pointers to the bodies and
// shapes) and are never given back. The slot freed last is handed out first, while it is
// likely still in the cache. Not thread-safe: bodies are made and freed on the main thread.
//
// With AddressSanitizer, a free slot is poisoned, so a body or shape used after its
// PhysicsBody is gone is reported, and it waits behind the other freed slots before it is
// handed out again, as freed heap memory waits in ASan's quarantine.
template <class S>
class SlotPool {
public:
    // A zeroed slot, as cpBodyAlloc and the shape allocators' calloc give.
    S* take() {
        S* s;
        if (!free_.empty()) {
            s = free_.back();
            free_.pop_back();
        } else {
            if (chunks_.empty() || used_ == kChunkSlots) {
                chunks_.emplace_back(new S[kChunkSlots]);
                poison(chunks_.back().get(), kChunkSlots * sizeof(S));
                used_ = 0;
            }
            s = &chunks_.back()[used_++];
        }
        unpoison(s, sizeof(S));
        std::memset(static_cast<void*>(s), 0, sizeof(S));
        return s;
    }
    // Takes back a slot whose body and shape are destroyed.
    void give(S* s) {
        poison(s, sizeof(S));
#ifdef VARNELLO_ASAN
        waiting_.push_back(s);
        if (waiting_.size() <= kQuarantineSlots) return;
        s = waiting_.front();
        waiting_.pop_front();
#endif
        free_.push_back(s);
    }

private:
    // 128 balls' slots are 63 KB: small enough to come from the heap, few enough chunks
    // for thousands of balls.
    static constexpr size_t kChunkSlots = 128;
#ifdef VARNELLO_ASAN
    static constexpr size_t kQuarantineSlots = 4096;
    std::deque<S*> waiting_;
    static void poison(const void* p, size_t n) {
        ASAN_POISON_MEMORY_REGION(p, n);
    }
    static void unpoison(const void* p, size_t n) {
        ASAN_UNPOISON_MEMORY_REGION(p, n);
    }
#else
    static void poison(const void*, size_t) {}
    static void unpoison(const void*, size_t) {}
#endif
    std::vector<std::unique_ptr<S[]>> chunks_;
    size_t used_ = 0;  // slots handed out from the last chunk
    std::vector<S*> free_;
};

// Never destroyed: a PhysicsBody held by a static outlives every other static.
template <class S>
SlotPool<S>& slots() {
    static auto* pool = new SlotPool<S>();
    return *pool;
}

// Destroys a body and the shape made with it in one slot, and frees the slot.
void freeBodyAndShape(cpBody* body, cpShape* shape) {
    bool circle = shape->klass->type == CP_CIRCLE_SHAPE;
    cpShapeDestroy(shape);  // frees a polygon's planes kept outside the slot
    cpBodyDestroy(body);
    if (circle)
        slots<CircleSlot>().give(reinterpret_cast<CircleSlot*>(body));
    else
        slots<PolySlot>().give(reinterpret_cast<PolySlot*>(body));
}

// Unit mass and no rotation from contacts: an impulse (ix, iy) is a velocity change.
cpBody* initBody(cpBody* body) {
    return cpBodyInit(body, 1, INFINITY);
}

}  // namespace

// --- PhysicsBody ---------------------------------------------------------------------------

// The sync and write-back passes visit every body three times a frame. What they read of
// a ball comes first and fits one cache line: with hundreds of balls the passes' records,
// the nodes and Chipmunk's own bodies do not all stay in the core's cache between steps.
struct alignas(64) PhysicsBody::Impl {
    cpBody* body = nullptr;
    // Membership of a Chipmunk space, which can lag behind world_ while a step runs.
    PhysicsWorld::Impl* spaceOwner = nullptr;
    bool dynamic = true;
    bool placed = false;  // has taken its node's placement at least once

    // Dynamic: the node as the last write-back left it. While neither the node nor its
    // parent's world transform has changed since, the node still says what the body says,
    // and the next sync has nothing to do.
    struct Written {
        uint64_t stamp = 0;  // the node's placement stamp after the write-back
        Vec2 offset;         // the node's content centre in its parent, less its position
        Vec2 position;
        bool valid = false;
        Affine parentWorld;
        const Node* parent = nullptr;
        Vec2 anchor;
        Size size;
        float scaleX = 1, scaleY = 1, rotation = 0;
    } written;

    ShapeKind kind = ShapeKind::Circle;
    float radius = 0;
    Size size;
    std::vector<Vec2> points;
    PhysicsMaterial material;

    cpShape* shape = nullptr;
    bool gravity = true;
    bool enabled = true;
    int group = 0;
    int category = -1, collision = -1, contactTest = 0;

    bool queued = false;  // on spaceOwner's (or world's) list of pending changes
    double appliedSx = 1, appliedSy = 1;
    cpVect target = cpvzero;  // non-dynamic: where the node wants the body after the step
    double targetAngle = 0;

    // Static and kinematic: the node and the placement it gave when the last sync found
    // the body where the node wants it. While the node, its parent's world transform and
    // the body are all as they were then, the sync would find the same again.
    struct Held {
        bool valid = false;
        Written node;  // position, anchor, size, scale, rotation, parent, parent's world
        cpVect centre = cpvzero;
        double angle = 0;
    };

    // Static and kinematic: the placement the last sync worked out, with the node and its
    // parent's world transform it came from. A board moving as one (its container slides)
    // changes only the parent's translation: the angle and scale then stay, and the centre
    // is the same product as before with the new translation, without the trigonometry.
    struct Placed {
        bool valid = false;
        Written node;  // position, anchor, size, scale, rotation, parent, parent's world
        Affine local;  // the node's transform in its parent
        Placement placement;
    };
    // Made on a body's first static sync: a ball never needs them, and keeping them out
    // keeps a ball's records, and the Chipmunk objects made right after them, close.
    struct Still {
        Held held;
        Placed placed;
    };
    std::unique_ptr<Still> still;
    Still& stillOnes() {
        if (!still) still = std::make_unique<Still>();
        return *still;
    }

    static bool sameNode(const Written& w, const Node& n) {
        return w.position == n.position() && sameShape(w, n);
    }
    static void remember(Written& w, const Node& n) {
        w.position = n.position();
        w.anchor = n.anchor();
        w.size = n.contentSize();
        w.scaleX = n.scaleX();
        w.scaleY = n.scaleY();
        w.rotation = n.rotation();
        w.parent = n.parent();
    }
    static bool sameShape(const Written& w, const Node& n) {
        return w.anchor == n.anchor() && w.size == n.contentSize() && w.scaleX == n.scaleX() &&
               w.scaleY == n.scaleY() && w.rotation == n.rotation() && w.parent == n.parent();
    }
    static bool sameAffine(const Affine& x, const Affine& y) {
        return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
    }

    void applyFilter() {
        cpGroup g = group < 0 ? static_cast<cpGroup>(-static_cast<long>(group)) : CP_NO_GROUP;
        cpShapeSetFilter(
            shape, cpShapeFilterNew(g, static_cast<cpBitmask>(static_cast<unsigned>(category)),
                                    static_cast<cpBitmask>(static_cast<unsigned>(collision))));
    }

    void applyGravity() {
        cpBodySetVelocityUpdateFunc(body, gravity ? cpBodyUpdateVelocity : noGravityVelocity);
    }

    // Rebuilds the shape's geometry for the node's scale.
    void applyScale(double sx, double sy) {
        if (sx == appliedSx && sy == appliedSy) return;
        appliedSx = sx;
        appliedSy = sy;
        switch (kind) {
            case ShapeKind::Circle:
                cpCircleShapeSetRadius(shape, radius * 0.5 * (std::fabs(sx) + std::fabs(sy)));
                break;
            case ShapeKind::Box: {
                double hw = size.width * 0.5 * std::fabs(sx),
                       hh = size.height * 0.5 * std::fabs(sy);
                cpVect v[4] = {cpv(-hw, -hh), cpv(-hw, hh), cpv(hw, hh), cpv(hw, -hh)};
                cpPolyShapeSetVerts(shape, 4, v, cpTransformIdentity);
                break;
            }
            case ShapeKind::Polygon: {
                std::vector<cpVect> v;
                for (Vec2 p : points) v.push_back(cpv(p.x * sx, p.y * sy));
                cpPolyShapeSetVerts(shape, static_cast<int>(v.size()), v.data(),
                                    cpTransformIdentity);
                break;
            }
        }
    }
};

struct PhysicsWorld::Impl {
    PhysicsWorld* self = nullptr;
    cpSpace* space = nullptr;
    std::vector<PhysicsBody*> bodies;
    std::vector<PhysicsBody*> pending;               // bodies whose space membership must change
    std::vector<std::pair<cpBody*, cpShape*>> dead;  // freed bodies still in the locked space
    struct Listener {
        int id;
        Node* owner;
        // Set when the owner is already held by a NodePtr: a listener whose owner died
        // without removing it is then dropped instead of touching freed memory.
        std::weak_ptr<Node> ownerRef;
        bool tracked = false;
        ContactHandlers handlers;
        bool removed = false;
    };
    std::vector<Listener> listeners;
    int nextListener = 1;
    int dispatching = 0;
    bool quiet = false;  // tearing down: no more callbacks
    // Kinematic by default. Measured on the game's board (bench_physics,
    // BM_WorldStepMovingBoard: 150 blocks sliding down, a tenth of them spinning): with 200
    // balls a frame cost 0.9 ms kinematic against 9 ms static-with-reindex, with 1000 balls
    // 6.4 ms against 9.4 ms; reindexing static shapes in the spatial hash every frame is
    // what costs. Kinematic bodies also give contacts the obstacle's real motion.
    MovingStatics moving = MovingStatics::Kinematic;
    double lastDt = 1.0 / 180;
    std::chrono::steady_clock::duration inChipmunk{};  // spent in cpSpaceStep
    ParentTransforms parents;                          // valid during one sync or write-back pass
    // Bodies queued or reconciled (come, gone, enabled, retyped), and what that count and
    // Node::placementChanges() were when the last write-back ended.
    uint64_t membershipChanges = 0;
    bool writtenBack = false;
    uint64_t placementsAtWriteBack = 0, membershipAtWriteBack = 0;

    bool locked() const { return cpSpaceIsLocked(space); }

    void queue(PhysicsBody* b) {
        ++membershipChanges;
        if (b->impl()->queued) return;
        b->impl()->queued = true;
        pending.push_back(b);
    }

    void unqueue(PhysicsBody* b) {
        auto it = std::find(pending.begin(), pending.end(), b);
        if (it != pending.end()) pending.erase(it);
        b->impl()->queued = false;
    }

    // Puts the body's Chipmunk objects in or out of this space to match what the body
    // wants. The space must be unlocked.
    void reconcile(PhysicsBody* b) {
        ++membershipChanges;
        auto* bi = b->impl();
        bool want = b->world_ == self && bi->enabled;
        cpBodyType type = bi->dynamic ? CP_BODY_TYPE_DYNAMIC
                          : cpBodyGetType(bi->body) == CP_BODY_TYPE_KINEMATIC &&
                                  moving == MovingStatics::Kinematic
                              ? CP_BODY_TYPE_KINEMATIC
                              : CP_BODY_TYPE_STATIC;
        if (bi->spaceOwner && bi->spaceOwner != this && want && !bi->spaceOwner->locked()) {
            // Moved here from another world whose step had it locked until now.
            bi->spaceOwner->unqueue(b);
            cpSpaceRemoveShape(bi->spaceOwner->space, bi->shape);
            cpSpaceRemoveBody(bi->spaceOwner->space, bi->body);
            bi->spaceOwner = nullptr;
        }
        if (bi->spaceOwner == this && !want) {
            cpSpaceRemoveShape(space, bi->shape);
            cpSpaceRemoveBody(space, bi->body);
            bi->spaceOwner = nullptr;
        }
        if (cpBodyGetType(bi->body) != type) setType(bi, type);
        if (bi->spaceOwner == nullptr && want) {
            bi->placed = false;
            if (b->node_) place(b);
            cpSpaceAddBody(space, bi->body);
            cpSpaceAddShape(space, bi->shape);
            bi->spaceOwner = this;
        }
    }

    static void setType(PhysicsBody::Impl* bi, cpBodyType type) {
        cpBodySetType(bi->body, type);
        if (type == CP_BODY_TYPE_DYNAMIC) {
            // Switching to dynamic recomputes mass from the shapes, which have none.
            cpBodySetMass(bi->body, 1);
            cpBodySetMoment(bi->body, INFINITY);
        } else {
            cpBodySetVelocity(bi->body, cpvzero);
            cpBodySetAngularVelocity(bi->body, 0);
        }
    }

    void applyPending() {
        // Reconciling can report separations, whose handlers may queue more changes.
        while (!pending.empty() && !locked()) {
            PhysicsBody* b = pending.front();
            pending.erase(pending.begin());
            b->impl()->queued = false;
            reconcile(b);
        }
        if (!locked()) {
            for (auto [body, shape] : dead) {
                if (cpShapeGetSpace(shape)) cpSpaceRemoveShape(space, shape);
                if (cpBodyGetSpace(body)) cpSpaceRemoveBody(space, body);
                freeBodyAndShape(body, shape);
            }
            dead.clear();
        }
    }

    // Places a body where its node is, at once.
    void place(PhysicsBody* b) {
        auto* bi = b->impl();
        Placement p = placementOf(*b->node_);
        bi->applyScale(p.sx, p.sy);
        cpBodySetPosition(bi->body, p.centre);
        cpBodySetAngle(bi->body, p.angle);
        bi->target = p.centre;
        bi->targetAngle = p.angle;
        bi->placed = true;
        if (bi->spaceOwner == this && cpBodyGetType(bi->body) == CP_BODY_TYPE_STATIC)
            cpSpaceReindexShapesForBody(space, bi->body);
    }

    // Where a static or kinematic body's node puts it: placementFrom(n, parents.worldOf(n)),
    // worked out again only as far as the node or its parent changed since the last time.
    Placement placementFor(PhysicsBody::Impl* bi, const Node& n) {
        auto& c = bi->stillOnes().placed;
        if (!n.parent()) {
            c.valid = false;
            return placementFrom(n, n.nodeToParentTransform());
        }
        const Affine& pw = parents.world(n.parent());
        if (c.valid && PhysicsBody::Impl::sameNode(c.node, n)) {
            const Affine& was = c.node.parentWorld;
            if (PhysicsBody::Impl::sameAffine(was, pw)) return c.placement;
            if (was.a == pw.a && was.b == pw.b && was.c == pw.c && was.d == pw.d) {
                // Only the parent's translation moved: the linear part of the product, and
                // with it the angle and the scale, are what they were.
                Affine w = pw * c.local;
                Size s = n.contentSize();
                Vec2 centre = w.apply({s.width * 0.5f, s.height * 0.5f});
                c.placement.centre = cpv(centre.x, centre.y);
                c.node.parentWorld = pw;
                return c.placement;
            }
        }
        c.local = n.nodeToParentTransform();
        c.placement = placementFrom(n, pw * c.local);
        PhysicsBody::Impl::remember(c.node, n);
        c.node.parentWorld = pw;
        c.valid = true;
        return c.placement;
    }

    // A kinematic body's velocities. Chipmunk's setters wake a dynamic body and check the
    // body over; a kinematic one has nothing to wake, and the checks were most of the
    // sync's cost on a moving board.
    static void setMotion(cpBody* body, cpVect v, double w) {
        body->v = v;
        body->w = w;
    }

    void syncStatic(PhysicsBody* b, double dt) {
        auto* bi = b->impl();
        const Node& n = *b->node_;
        auto& h = bi->stillOnes().held;
        cpVect at = bodyPosition(bi->body);
        double angle = bodyAngle(bi->body);
        bool isKinematic = isKinematicBody(bi->body);
        if (h.valid && PhysicsBody::Impl::sameNode(h.node, n) && at.x == h.centre.x &&
            at.y == h.centre.y && angle == h.angle &&
            (!n.parent() ||
             PhysicsBody::Impl::sameAffine(h.node.parentWorld, parents.world(n.parent())))) {
            if (isKinematic) setMotion(bi->body, cpvzero, 0);
            return;
        }
        h.valid = false;
        Placement p = placementFor(bi, n);
        bool rescaled = p.sx != bi->appliedSx || p.sy != bi->appliedSy;
        cpVect delta = cpvsub(p.centre, at);
        // The same angle, bit for bit, is no turn: remainder(+0) is +0.
        double turn = std::memcmp(&p.angle, &angle, sizeof angle) == 0
                          ? 0.0
                          : std::remainder(p.angle - angle, 2 * M_PI);
        bool moved = delta.x != 0 || delta.y != 0 || turn != 0;
        if (!moved && !rescaled) {
            if (isKinematic) setMotion(bi->body, cpvzero, 0);
            PhysicsBody::Impl::remember(h.node, n);
            h.node.parentWorld = n.parent() ? parents.world(n.parent()) : Affine{};
            h.centre = at;
            h.angle = angle;
            h.valid = true;
            return;
        }
        bool jump = cpvlength(delta) > kJumpDistance || std::fabs(turn) > kJumpAngle;
        if (moving == MovingStatics::Kinematic && moved && !jump) {
            if (!isKinematic) setType(bi, CP_BODY_TYPE_KINEMATIC);
            bi->applyScale(p.sx, p.sy);
            setMotion(bi->body, cpvmult(delta, 1.0 / dt), turn / dt);
            bi->target = p.centre;
            bi->targetAngle = p.angle;
            return;
        }
        place(b);
        if (isKinematic) setMotion(bi->body, cpvzero, 0);
    }

    void syncDynamic(PhysicsBody* b) {
        auto* bi = b->impl();
        const Node& n = *b->node_;
        const auto& w = bi->written;
        if (bi->placed && w.valid &&
            (n.placementStamp() == w.stamp ||
             (w.position == n.position() && PhysicsBody::Impl::sameShape(w, n))) &&
            (!n.parent() ||
             PhysicsBody::Impl::sameAffine(w.parentWorld, parents.world(n.parent()))))
            return;
        bi->written.valid = false;
        Placement p = placementFrom(*b->node_, parents.worldOf(*b->node_));
        bi->applyScale(p.sx, p.sy);
        if (bodyAngle(bi->body) != p.angle) cpBodySetAngle(bi->body, p.angle);
        // The body owns its position, except when game code has moved the node since the
        // last write-back (a returning ball put at the muzzle).
        cpVect d = cpvsub(p.centre, bodyPosition(bi->body));
        if (!bi->placed || std::fabs(d.x) > 1e-3 || std::fabs(d.y) > 1e-3) {
            cpBodySetPosition(bi->body, p.centre);
            bi->placed = true;
        }
    }

    void syncFromNodes(double dt) {
        parents.clear();
        // Right after a write-back (the next sub-step of a frame), with no node moved and
        // no body come, gone or changed since, every dynamic body's node says what the
        // write-back made it say: syncDynamic would find nothing to do for any of them.
        bool asWritten = nodesAsWritten();
        for (PhysicsBody* b : bodies) {
            auto* bi = b->impl();
            if (!b->node_ || bi->spaceOwner != this) continue;
            if (!bi->dynamic)
                syncStatic(b, dt);
            else if (!asWritten)
                syncDynamic(b);
        }
    }

    // Nothing moved a node and no body came, went or changed since the last write-back:
    // every dynamic body's node still says what that write-back made it say.
    bool nodesAsWritten() const {
        return writtenBack && Node::placementChanges() == placementsAtWriteBack &&
               membershipChanges == membershipAtWriteBack;
    }

    void writeBack() {
        // Then each node's shape, parent and parent's world are as recorded, and only its
        // position is written.
        const bool asWritten = nodesAsWritten();
        parents.clear();
        for (PhysicsBody* b : bodies) {
            auto* bi = b->impl();
            if (!b->node_ || bi->spaceOwner != this) continue;
            if (!bi->dynamic) {
                if (isKinematicBody(bi->body)) {
                    // Land exactly where the node is, so no drift builds up. A body already
                    // there (a board at rest) is left alone: setting what it has would only
                    // compute its transform again, sine and cosine included.
                    cpBody* body = bi->body;
                    cpVect landed = cpvadd(cpTransformVect(body->transform, body->cog), bi->target);
                    if (landed.x != body->p.x || landed.y != body->p.y)
                        cpBodySetPosition(body, bi->target);
                    if (body->a != bi->targetAngle) cpBodySetAngle(body, bi->targetAngle);
                }
                continue;
            }
            Node& n = *b->node_;
            cpVect c = bodyPosition(bi->body);
            Vec2 world{static_cast<float>(c.x), static_cast<float>(c.y)};
            Vec2 inParent = n.parent() ? parents.inverse(n.parent()).apply(world) : world;
            auto& w = bi->written;
            // The same when no setter touched the node since and its parent is where it
            // was: only the position is written.
            if (asWritten || (w.valid && n.placementStamp() == w.stamp &&
                              (!n.parent() || PhysicsBody::Impl::sameAffine(
                                                  w.parentWorld, parents.world(n.parent()))))) {
                n.setPosition(inParent - w.offset);
                w.position = n.position();
                w.stamp = n.placementStamp();
                continue;
            }
            if (!w.valid || !PhysicsBody::Impl::sameShape(w, n)) {
                Size s = n.contentSize();
                Vec2 centreNow = n.nodeToParentTransform().apply({s.width * 0.5f, s.height * 0.5f});
                w.offset = centreNow - n.position();
                w.anchor = n.anchor();
                w.size = s;
                w.scaleX = n.scaleX();
                w.scaleY = n.scaleY();
                w.rotation = n.rotation();
                w.parent = n.parent();
            }
            n.setPosition(inParent - w.offset);
            w.position = n.position();
            w.stamp = n.placementStamp();
            w.parentWorld = n.parent() ? parents.world(n.parent()) : Affine{};
            w.valid = true;
            // What the node now says is where the body is: keep the body's own, more
            // precise position unless game code moves the node.
            bi->placed = true;
        }
        writtenBack = true;
        placementsAtWriteBack = Node::placementChanges();
        membershipAtWriteBack = membershipChanges;
    }

    // --- contacts ----------------------------------------------------------------------

    static PhysicsBody* bodyOf(cpShape* s) {
        return static_cast<PhysicsBody*>(cpShapeGetUserData(s));
    }

    static bool reportable(PhysicsBody* a, PhysicsBody* b) {
        auto* ai = a->impl();
        auto* bi = b->impl();
        return (ai->category & bi->contactTest) != 0 || (bi->category & ai->contactTest) != 0;
    }

    template <class Fn>
    void forEachListener(Fn fn) {
        ++dispatching;
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (listeners[i].removed) continue;
            Listener& l = listeners[i];
            if (l.tracked && l.ownerRef.expired()) {
                l.removed = true;
                continue;
            }
            if (l.owner && !l.owner->isRunning()) continue;
            fn(listeners[i].handlers);
        }
        if (--dispatching == 0)
            std::erase_if(listeners, [](const Listener& l) { return l.removed; });
    }

    bool begin(cpArbiter* arb) {
        CP_ARBITER_GET_SHAPES(arb, sa, sb);
        PhysicsBody* a = bodyOf(sa);
        PhysicsBody* b = bodyOf(sb);
        if (quiet || !a || !b || !a->node_ || !b->node_ || !reportable(a, b)) return cpTrue;
        cpArbiterSetUserData(arb, this);  // reported: its separation is reported too
        // A handler may remove either node; both stay alive until the call is over.
        NodePtr keepA = a->node_->weak_from_this().lock(),
                keepB = b->node_->weak_from_this().lock();
        PhysicsContact contact{a->node_, b->node_, a, b};
        bool collide = true;
        forEachListener([&](ContactHandlers& h) {
            if (h.begin && !h.begin(contact)) collide = false;
        });
        return collide;
    }

    void separate(cpArbiter* arb) {
        if (quiet || cpArbiterGetUserData(arb) != this) return;
        CP_ARBITER_GET_SHAPES(arb, sa, sb);
        PhysicsBody* a = bodyOf(sa);
        PhysicsBody* b = bodyOf(sb);
        if (!a || !b || !a->node_ || !b->node_) return;
        NodePtr keepA = a->node_->weak_from_this().lock(),
                keepB = b->node_->weak_from_this().lock();
        PhysicsContact contact{a->node_, b->node_, a, b};
        forEachListener([&](ContactHandlers& h) {
            if (h.separate) h.separate(contact);
        });
    }

    static cpBool beginThunk(cpArbiter* arb, cpSpace*, cpDataPointer data) {
        return static_cast<Impl*>(data)->begin(arb);
    }
    static void separateThunk(cpArbiter* arb, cpSpace*, cpDataPointer data) {
        static_cast<Impl*>(data)->separate(arb);
    }
};

std::shared_ptr<PhysicsBody> PhysicsBody::createCircle(float radius, PhysicsMaterial m) {
    std::shared_ptr<PhysicsBody> b(new PhysicsBody());
    auto* bi = b->impl_.get();
    bi->kind = ShapeKind::Circle;
    bi->radius = radius;
    bi->material = m;
    CircleSlot* slot = slots<CircleSlot>().take();
    bi->body = initBody(&slot->body);
    bi->shape = &cpCircleShapeInit(&slot->shape, bi->body, radius, cpvzero)->shape;
    b->finishShape();
    return b;
}

std::shared_ptr<PhysicsBody> PhysicsBody::createBox(Size size, PhysicsMaterial m) {
    std::shared_ptr<PhysicsBody> b(new PhysicsBody());
    auto* bi = b->impl_.get();
    bi->kind = ShapeKind::Box;
    bi->size = size;
    bi->material = m;
    PolySlot* slot = slots<PolySlot>().take();
    bi->body = initBody(&slot->body);
    bi->shape = &cpBoxShapeInit(&slot->shape, bi->body, size.width, size.height, 0)->shape;
    b->finishShape();
    return b;
}

std::shared_ptr<PhysicsBody> PhysicsBody::createPolygon(const std::vector<Vec2>& points,
                                                        PhysicsMaterial m) {
    std::shared_ptr<PhysicsBody> b(new PhysicsBody());
    auto* bi = b->impl_.get();
    bi->kind = ShapeKind::Polygon;
    bi->points = points;
    bi->material = m;
    std::vector<cpVect> v;
    for (Vec2 p : points) v.push_back(cpv(p.x, p.y));
    if (v.size() < 3) {
        logLine("physics: a polygon body needs three points, got %zu; using a point", v.size());
        v.assign({cpv(-0.01, -0.01), cpv(0.01, -0.01), cpv(0, 0.01)});
        bi->points = {{-0.01f, -0.01f}, {0.01f, -0.01f}, {0, 0.01f}};
    }
    PolySlot* slot = slots<PolySlot>().take();
    bi->body = initBody(&slot->body);
    bi->shape = &cpPolyShapeInit(&slot->shape, bi->body, static_cast<int>(v.size()), v.data(),
                                 cpTransformIdentity, 0)
                     ->shape;
    b->finishShape();
    return b;
}

PhysicsBody::PhysicsBody() : impl_(std::make_unique<Impl>()) {}

void PhysicsBody::finishShape() {
    auto* bi = impl_.get();
    cpShapeSetUserData(bi->shape, this);
    cpShapeSetElasticity(bi->shape, bi->material.restitution);
    cpShapeSetFriction(bi->shape, bi->material.friction);
    bi->applyFilter();
}

PhysicsBody::~PhysicsBody() {
    auto* bi = impl_.get();
    node_ = nullptr;
    cpShapeSetUserData(bi->shape, nullptr);
    PhysicsWorld::Impl* owner = bi->spaceOwner;
    if (world_) {
        auto& list = world_->impl_->bodies;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        world_->impl_->unqueue(this);
    }
    if (owner && owner != (world_ ? world_->impl_.get() : nullptr)) owner->unqueue(this);
    if (owner && owner->locked()) {
        // Still inside the space's step: the space frees it once the step is over.
        owner->dead.emplace_back(bi->body, bi->shape);
        return;
    }
    if (owner) {
        cpSpaceRemoveShape(owner->space, bi->shape);
        cpSpaceRemoveBody(owner->space, bi->body);
    }
    freeBodyAndShape(bi->body, bi->shape);
}

void PhysicsBody::reconcileSoon() {
    PhysicsWorld::Impl* w = impl_->spaceOwner ? impl_->spaceOwner
                            : world_          ? world_->impl_.get()
                                              : nullptr;
    if (!w) {
        // Out of every world: only the body type matters, and it can change at once.
        cpBodyType type = impl_->dynamic ? CP_BODY_TYPE_DYNAMIC : CP_BODY_TYPE_STATIC;
        if (cpBodyGetType(impl_->body) != type) PhysicsWorld::Impl::setType(impl_.get(), type);
        return;
    }
    if (w->locked())
        w->queue(this);
    else
        w->reconcile(this);
}

void PhysicsBody::setDynamic(bool dynamic) {
    if (impl_->dynamic == dynamic) return;
    impl_->dynamic = dynamic;
    reconcileSoon();
}

bool PhysicsBody::isDynamic() const {
    return impl_->dynamic;
}

void PhysicsBody::setGravityEnable(bool on) {
    impl_->gravity = on;
    impl_->applyGravity();
}

bool PhysicsBody::isGravityEnabled() const {
    return impl_->gravity;
}

void PhysicsBody::setVelocity(Vec2 v) {
    if (cpBodyGetType(impl_->body) != CP_BODY_TYPE_DYNAMIC) return;
    cpBodySetVelocity(impl_->body, cpv(v.x, v.y));
}

Vec2 PhysicsBody::velocity() const {
    if (!impl_->dynamic) return {};
    cpVect v = cpBodyGetVelocity(impl_->body);
    return {static_cast<float>(v.x), static_cast<float>(v.y)};
}

void PhysicsBody::applyImpulse(Vec2 impulse) {
    if (cpBodyGetType(impl_->body) != CP_BODY_TYPE_DYNAMIC) return;
    cpBodyApplyImpulseAtWorldPoint(impl_->body, cpv(impulse.x, impulse.y),
                                   cpBodyGetPosition(impl_->body));
}

Vec2 PhysicsBody::position() const {
    cpVect p = cpBodyGetPosition(impl_->body);
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

float PhysicsBody::rotation() const {
    return static_cast<float>(-cpBodyGetAngle(impl_->body) * 180 / M_PI);
}

void PhysicsBody::setEnabled(bool on) {
    if (impl_->enabled == on) return;
    impl_->enabled = on;
    reconcileSoon();
}

bool PhysicsBody::isEnabled() const {
    return impl_->enabled;
}

void PhysicsBody::setGroup(int group) {
    impl_->group = group;
    impl_->applyFilter();
}
int PhysicsBody::group() const {
    return impl_->group;
}

void PhysicsBody::setCategoryBitmask(int bits) {
    impl_->category = bits;
    impl_->applyFilter();
}
int PhysicsBody::categoryBitmask() const {
    return impl_->category;
}

void PhysicsBody::setCollisionBitmask(int bits) {
    impl_->collision = bits;
    impl_->applyFilter();
}
int PhysicsBody::collisionBitmask() const {
    return impl_->collision;
}

void PhysicsBody::setContactTestBitmask(int bits) {
    impl_->contactTest = bits;
}
int PhysicsBody::contactTestBitmask() const {
    return impl_->contactTest;
}

// --- PhysicsWorld --------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    impl_->space = cpSpaceNew();
    cpSpaceSetIterations(impl_->space, 10);
    // Hundreds of balls share a small field, and the default tree's velocity-fattened
    // boxes make every ball a candidate pair of a hundred others. A spatial hash with
    // cells about the size of a ball and a block measured an order of magnitude faster
    // at 1000 balls (bench_physics: BM_RawPhysicsTree against BM_RawPhysics).
    // Balls share a group and never meet, so pairs inside a group are not even formed
    // (physics_index.h): a crowd of balls at the muzzle costs nothing among themselves.
    useGroupedSpatialHash(impl_->space, kHashCellSize, kHashCells);
    cpCollisionHandler* h = cpSpaceAddDefaultCollisionHandler(impl_->space);
    h->beginFunc = &Impl::beginThunk;
    h->separateFunc = &Impl::separateThunk;
    h->userData = impl_.get();
}

PhysicsWorld::~PhysicsWorld() {
    impl_->quiet = true;
    removeAllBodies();
    impl_->applyPending();
    // Bodies that left this world while a step ran may still sit in the space.
    for (PhysicsBody* b : std::vector<PhysicsBody*>(impl_->pending)) impl_->reconcile(b);
    impl_->pending.clear();
    cpSpaceFree(impl_->space);
}

void PhysicsWorld::setGravity(Vec2 g) {
    cpSpaceSetGravity(impl_->space, cpv(g.x, g.y));
}

Vec2 PhysicsWorld::gravity() const {
    cpVect g = cpSpaceGetGravity(impl_->space);
    return {static_cast<float>(g.x), static_cast<float>(g.y)};
}

void PhysicsWorld::step(float dt) {
    if (dt <= 0) return;
    impl_->applyPending();
    impl_->lastDt = dt;
    impl_->syncFromNodes(dt);
    const auto stepStart = std::chrono::steady_clock::now();
    cpSpaceStep(impl_->space, dt);
    impl_->inChipmunk += std::chrono::steady_clock::now() - stepStart;
    impl_->writeBack();
    impl_->applyPending();
}

void PhysicsWorld::removeAllBodies() {
    std::vector<PhysicsBody*> all;
    all.swap(impl_->bodies);
    for (PhysicsBody* b : all) {
        b->world_ = nullptr;
        b->impl_->enabled = false;
        if (b->impl_->spaceOwner == impl_.get()) {
            if (impl_->locked())
                impl_->queue(b);
            else
                impl_->reconcile(b);
        }
    }
}

int PhysicsWorld::addContactListener(Node* owner, ContactHandlers handlers) {
    int id = impl_->nextListener++;
    Impl::Listener l;
    l.id = id;
    l.owner = owner;
    l.handlers = std::move(handlers);
    if (owner) {
        l.ownerRef = owner->weak_from_this();
        l.tracked = !l.ownerRef.expired();
    }
    impl_->listeners.push_back(std::move(l));
    return id;
}

void PhysicsWorld::removeContactListener(int id) {
    for (auto& l : impl_->listeners)
        if (l.id == id) l.removed = true;
    if (impl_->dispatching == 0)
        std::erase_if(impl_->listeners, [](const Impl::Listener& l) { return l.removed; });
}

int PhysicsWorld::bodyCount() const {
    return static_cast<int>(impl_->bodies.size());
}

void PhysicsWorld::addBody(PhysicsBody* body) {
    if (!body) return;
    if (body->world_ == this) return;
    if (body->world_) body->world_->removeBody(body);
    body->world_ = this;
    impl_->bodies.push_back(body);
    if (impl_->locked() || (body->impl_->spaceOwner && body->impl_->spaceOwner != impl_.get()))
        impl_->queue(body);
    else
        impl_->reconcile(body);
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (!body || body->world_ != this) return;
    auto& list = impl_->bodies;
    list.erase(std::remove(list.begin(), list.end(), body), list.end());
    body->world_ = nullptr;
    if (body->impl_->spaceOwner != impl_.get()) return;
    if (impl_->locked())
        impl_->queue(body);
    else
        impl_->reconcile(body);
}

void PhysicsWorld::setMovingStatics(MovingStatics m) {
    impl_->moving = m;
}

double PhysicsWorld::chipmunkStepSeconds() const {
    return std::chrono::duration<double>(impl_->inChipmunk).count();
}

cpSpace* PhysicsWorld::chipmunkSpace() const {
    return impl_->space;
}

}  // namespace eng
