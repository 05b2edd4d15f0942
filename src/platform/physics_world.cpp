/*
 * Keeps a Chipmunk space in line with the bodies a world has been given, advances it and passes
 * its contacts to listeners. Adding or removing a body changes the world's list at once, but the
 * space only through reconcile, which must wait while the space is locked; until then the body
 * sits in pending. A step applies waiting changes, follows the nodes, runs Chipmunk, writes
 * positions back and applies what was queued meanwhile. Contacts arrive through the thunks at
 * begin and separate, which both go through forEachListener.
 */
#include "platform/physics_world.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include <algorithm>
#include <memory>

#include "platform/node.h"
#include "platform/physics.h"
#include "platform/physics_body.h"
#include "platform/physics_index.h"
#include "platform/physics_slots.h"

namespace eng {

namespace {

constexpr double kHashCellSize = 12;  // design units
constexpr int kHashCells = 4096;

}  // namespace

void PhysicsWorld::Impl::reconcile(PhysicsBody* b) {
    ++membershipChanges;
    auto* bi = b->impl();
    bool want = b->world_ == self && bi->enabled;
    // A still body stays kinematic only if it already is and the mode allows it; otherwise it
    // starts static, and syncStatic makes it kinematic once its node moves.
    cpBodyType type =
        bi->dynamic ? CP_BODY_TYPE_DYNAMIC
        : cpBodyGetType(bi->body) == CP_BODY_TYPE_KINEMATIC && moving == MovingStatics::Kinematic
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
        // Placed before it is added, while spaceOwner is still null, so place() skips the reindex.
        // Without a node, placed stays false and a dynamic body's first sync sets its position.
        bi->placed = false;
        if (b->node_) place(b);
        cpSpaceAddBody(space, bi->body);
        cpSpaceAddShape(space, bi->shape);
        bi->spaceOwner = this;
    }
}

void PhysicsWorld::Impl::applyPending() {
    // Reconciling can report separations, whose handlers may queue more changes.
    while (!pending.empty() && !locked()) {
        PhysicsBody* b = pending.front();
        pending.erase(pending.begin());
        // Cleared before reconcile, because queue() ignores a body still marked as queued and a
        // handler may need to queue this one again.
        b->impl()->queued = false;
        reconcile(b);
    }
    // The loop may have stopped because the space is locked; the dead then wait for a later call.
    if (!locked()) {
        for (Dead& d : dead) {
            // The shape or body may have left the space already, so each is asked first. Both must
            // be out before their shared slot is freed.
            if (cpShapeGetSpace(d.shape)) cpSpaceRemoveShape(space, d.shape);
            if (cpBodyGetSpace(d.body)) cpSpaceRemoveBody(space, d.body);
            physics::freeBodyAndShape(*d.slots, d.body, d.shape);
        }
        dead.clear();
    }
}

// Calls fn for each live listener whose owner, if it has one, is running. The size is read again
// on every turn, so a listener added by a handler gets the same contact.
template <class Fn>
void PhysicsWorld::Impl::forEachListener(Fn fn) {
    ++dispatching;
    for (size_t i = 0; i < listeners.size(); ++i) {
        if (listeners[i].removed) continue;
        Listener& l = listeners[i];
        // Tested before isRunning(), which would otherwise be called on a node that is gone.
        if (l.tracked && l.ownerRef.expired()) {
            l.removed = true;
            continue;
        }
        if (l.owner && !l.owner->isRunning()) continue;
        fn(listeners[i].handlers);
    }
    // Calls can nest: an inner one takes the count from 1 to 2 and back to 1 and erases nothing,
    // so the outer loop's indexes still hold.
    if (--dispatching == 0) std::erase_if(listeners, [](const Listener& l) { return l.removed; });
}

bool PhysicsWorld::Impl::begin(cpArbiter* arb) {
    CP_ARBITER_GET_SHAPES(arb, sa, sb);
    PhysicsBody* a = bodyOf(sa);
    PhysicsBody* b = bodyOf(sb);
    // Contacts that are not reported still collide as usual.
    if (quiet || !a || !b || !a->node_ || !b->node_ || !reportable(a, b)) return cpTrue;
    cpArbiterSetUserData(arb, this);  // reported: its separation is reported too
    // A handler may remove either node; both stay alive until the call is over.
    NodePtr keepA = a->node_->weak_from_this().lock(), keepB = b->node_->weak_from_this().lock();
    PhysicsContact contact{a->node_, b->node_, a, b};
    bool collide = true;
    forEachListener([&](ContactHandlers& h) {
        // Every listener is told, even after one has refused: with answers false and true, the
        // pair does not collide.
        if (h.begin && !h.begin(contact)) collide = false;
    });
    return collide;
}

void PhysicsWorld::Impl::separate(cpArbiter* arb) {
    // Only contacts marked in begin pass, so a change of masks during a contact cannot produce a
    // separation without its beginning.
    if (quiet || cpArbiterGetUserData(arb) != this) return;
    CP_ARBITER_GET_SHAPES(arb, sa, sb);
    PhysicsBody* a = bodyOf(sa);
    PhysicsBody* b = bodyOf(sb);
    if (!a || !b || !a->node_ || !b->node_) return;
    NodePtr keepA = a->node_->weak_from_this().lock(), keepB = b->node_->weak_from_this().lock();
    PhysicsContact contact{a->node_, b->node_, a, b};
    forEachListener([&](ContactHandlers& h) {
        if (h.separate) h.separate(contact);
    });
}

// --- PhysicsWorld --------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    impl_->engine = &engine;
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
    // Set first, since taking shapes out below can report separations and no handler may run by
    // then.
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
    // Also keeps syncStatic from dividing by zero when it turns a move into a velocity.
    if (dt <= 0) return;
    impl_->applyPending();
    impl_->lastDt = dt;
    impl_->syncFromNodes(dt);
    const auto stepStart = std::chrono::steady_clock::now();
    cpSpaceStep(impl_->space, dt);
    impl_->inChipmunk += std::chrono::steady_clock::now() - stepStart;
    impl_->writeBack();
    // Handles what was queued while cpSpaceStep had the space locked.
    impl_->applyPending();
}

void PhysicsWorld::removeAllBodies() {
    std::vector<PhysicsBody*> all;
    all.swap(impl_->bodies);
    impl_->moversStale = impl_->stillsStale = true;
    for (PhysicsBody* b : all) {
        b->world_ = nullptr;
        // With enabled off, a body added to a world again stays out of its space until it is
        // enabled.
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
        // An owner not yet held by a NodePtr gives an empty reference and is not tracked; its
        // listener must be removed by id before the owner goes.
        l.tracked = !l.ownerRef.expired();
    }
    impl_->listeners.push_back(std::move(l));
    return id;
}

void PhysicsWorld::removeContactListener(int id) {
    // Only marked here, since a handler may call this while forEachListener is walking the list;
    // an unknown id changes nothing.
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
    impl_->bodyListChanged(body);
    // The change has to wait while this space is locked or another world's space still holds the
    // body.
    if (impl_->locked() || (body->impl_->spaceOwner && body->impl_->spaceOwner != impl_.get()))
        impl_->queue(body);
    else
        impl_->reconcile(body);
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (!body || body->world_ != this) return;
    auto& list = impl_->bodies;
    // Keeps the order of the remaining bodies, which movers and stills follow.
    list.erase(std::remove(list.begin(), list.end(), body), list.end());
    impl_->bodyListChanged(body);
    // Must come before reconcile, which reads it to decide that the body no longer belongs in the
    // space.
    body->world_ = nullptr;
    if (body->impl_->spaceOwner != impl_.get()) return;
    if (impl_->locked())
        impl_->queue(body);
    else
        impl_->reconcile(body);
}

void PhysicsWorld::setMovingStatics(MovingStatics m) {
    // No body is retyped here; the new mode is read at the next sync or reconcile.
    impl_->moving = m;
}

double PhysicsWorld::chipmunkStepSeconds() const {
    return std::chrono::duration<double>(impl_->inChipmunk).count();
}

cpSpace* PhysicsWorld::chipmunkSpace() const {
    return impl_->space;
}

}  // namespace eng
