#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include <cmath>
#include <cstring>

#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics.h"
#include "platform/physics_body.h"
#include "platform/physics_world.h"

namespace eng {

using physics::bodyAngle;
using physics::bodyPosition;
using physics::isKinematicBody;
using physics::placementFrom;
using physics::placementOf;

namespace {

// A move of a non-dynamic body larger than this within one step is a jump (the board
// pushed back up after a continue), not motion: it is placed, not swept at a huge speed.
constexpr double kJumpDistance = 10.0;
constexpr double kJumpAngle = 0.5;  // radians

}  // namespace

void PhysicsWorld::Impl::place(PhysicsBody* b) {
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

Placement PhysicsWorld::Impl::placementFor(PhysicsBody::Impl* bi, const Node& n) {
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

void PhysicsWorld::Impl::syncStatic(PhysicsBody* b, double dt) {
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
    // The same angle, bit for bit, is no turn: remainder(+0) is +0. A difference of less
    // than half a turn is its own remainder, exactly, without the library call.
    double diff = p.angle - angle;
    double turn = std::memcmp(&p.angle, &angle, sizeof angle) == 0 ? 0.0
                  : std::fabs(diff) < M_PI                         ? diff
                                                                   : std::remainder(diff, 2 * M_PI);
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

bool PhysicsWorld::Impl::parentWorldAsRecorded(PhysicsBody::Impl::Written& w, const Node& n) {
    // Something on the chain was set, perhaps to what it was.
    if (!PhysicsBody::Impl::sameAffine(w.parentWorld, parents.world(n.parent()))) return false;
    w.parentChain = parents.chainStamp(n.parent());
    return true;
}

void PhysicsWorld::Impl::syncDynamic(PhysicsBody::Impl* bi, const Node& n) {
    bi->writtenValid = false;
    Placement p = placementFrom(n, parents.worldOf(n));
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

void PhysicsWorld::Impl::remakeLists() {
    if (moversStale) {
        movers.clear();
        for (PhysicsBody* b : bodies)
            if (b->node_ && b->impl()->dynamic) movers.push_back({b->impl(), b->node_});
        moversStale = false;
    }
    if (stillsStale) {
        stills.clear();
        for (PhysicsBody* b : bodies)
            if (b->node_ && !b->impl()->dynamic) stills.push_back(b);
        stillsStale = false;
        stillsQuiet = false;
    }
}

namespace {

// With thousands of balls, a ball's record, its node and its Chipmunk body are three
// cache misses in three places, and the passes over the balls wait on little else. The
// records and nodes are asked for a few balls ahead, and each body once its record (which
// points to it) has come in; the misses of several balls then overlap.
constexpr size_t kFetchAhead = 8;

inline void fetchAhead(const std::vector<PhysicsWorld::Impl::Mover>& movers, size_t i) {
    if (i + 2 * kFetchAhead < movers.size()) {
        const auto& m = movers[i + 2 * kFetchAhead];
        __builtin_prefetch(m.bi);
        // The placement stamp, the parent and the position lie in the node's first line
        // or two, past its header.
        __builtin_prefetch(reinterpret_cast<const char*>(m.node) + 32);
        __builtin_prefetch(reinterpret_cast<const char*>(m.node) + 56);
    }
    if (i + kFetchAhead < movers.size())
        __builtin_prefetch(&movers[i + kFetchAhead].bi->body->p, 1);
}

}  // namespace

void PhysicsWorld::Impl::syncFromNodes(double dt) {
    parents.clear();
    remakeLists();
    // Static and kinematic bodies, then dynamic ones: the two kinds touch nothing of each
    // other, so the order between them does not matter, only the order within each.
    if (onlyUnsettledToSync()) {
        for (PhysicsBody* b : unsettled)
            if (b->impl()->spaceOwner == this) syncStatic(b, dt);
    } else {
        bool quiet = true;
        for (PhysicsBody* b : stills) {
            if (b->impl()->spaceOwner != this) continue;
            syncStatic(b, dt);
            for (const Node* up = b->node_->parent(); up && quiet; up = up->parent())
                if (up->physicsBody()) quiet = false;
        }
        stillsQuiet = quiet;
    }
    placementsAtSync = engine->placementChanges();
    membershipAtSync = membershipChanges;
    // Right after a write-back (the next sub-step of a frame), with no node moved and
    // no body come, gone or changed since, every dynamic body's node says what the
    // write-back made it say: each of them is asWrittenBack.
    if (nodesAsWritten()) return;
    for (size_t i = 0; i < movers.size(); ++i) {
        fetchAhead(movers, i);
        const Mover& m = movers[i];
        if (m.bi->spaceOwner == this && !asWrittenBack(m.bi, *m.node)) syncDynamic(m.bi, *m.node);
    }
}

bool PhysicsWorld::Impl::nodesAsWritten() const {
    return writtenBack && engine->placementChanges() == placementsAtWriteBack &&
           membershipChanges == membershipAtWriteBack;
}

bool PhysicsWorld::Impl::onlyUnsettledToSync() const {
    // No node moved between the last sync and the write-back that followed it (contact
    // handlers run in between), nor since that write-back; no body came, went or changed.
    return stillsQuiet && !stillsStale && nodesAsWritten() &&
           placementsBeforeWriteBack == placementsAtSync &&
           membershipAtWriteBack == membershipAtSync;
}

void PhysicsWorld::Impl::writeBack() {
    // Then each node's shape, parent and parent's world are as recorded, and only its
    // position is written.
    const bool asWritten = nodesAsWritten();
    placementsBeforeWriteBack = engine->placementChanges();
    parents.clear();
    remakeLists();
    unsettledNext.clear();
    for (PhysicsBody* b : stills) {
        auto* bi = b->impl();
        if (bi->spaceOwner != this) continue;
        bool landing = false;
        if (isKinematicBody(bi->body)) {
            // Land exactly where the node is, so no drift builds up. A body already there
            // (a board at rest) is left alone: setting what it has would only compute its
            // transform again, sine and cosine included.
            cpBody* body = bi->body;
            cpVect landed = cpvadd(cpTransformVect(body->transform, body->cog), bi->target);
            if (landed.x != body->p.x || landed.y != body->p.y) {
                cpBodySetPosition(body, bi->target);
                landing = true;
            }
            if (body->a != bi->targetAngle) {
                cpBodySetAngle(body, bi->targetAngle);
                landing = true;
            }
        }
        if (landing || !bi->still || !bi->still->held.valid) unsettledNext.push_back(b);
    }
    unsettled.swap(unsettledNext);
    for (size_t i = 0; i < movers.size(); ++i) {
        fetchAhead(movers, i);
        PhysicsBody::Impl* bi = movers[i].bi;
        if (bi->spaceOwner != this) continue;
        cpVect c = bodyPosition(bi->body);
        Vec2 world{static_cast<float>(c.x), static_cast<float>(c.y)};
        Node& n = *movers[i].node;
        Vec2 inParent = n.parent() ? parents.inverse(n.parent()).apply(world) : world;
        auto& w = bi->written;
        // The same when no setter touched the node since and its parent is where it
        // was: only the position is written.
        if (asWritten ||
            (bi->writtenValid && n.placementStamp() == w.stamp && sameParentWorld(w, n))) {
            w.position = inParent - w.offset;
            w.stamp = engine->notePlacementChange();
            n.setPositionStamped(w.position, w.stamp);
            continue;
        }
        if (!bi->writtenValid || !PhysicsBody::Impl::sameShape(w, n)) {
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
        w.parentChain = n.parent() ? parents.chainStamp(n.parent()) : 0;
        bi->writtenValid = true;
        // What the node now says is where the body is: keep the body's own, more
        // precise position unless game code moves the node.
        bi->placed = true;
    }
    writtenBack = true;
    placementsAtWriteBack = engine->placementChanges();
    membershipAtWriteBack = membershipChanges;
}

}  // namespace eng
