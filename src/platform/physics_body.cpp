/*
 * Builds bodies of one Chipmunk shape each in slots taken from the engine, and turns calls on
 * PhysicsBody into changes of that Chipmunk body. Creation only initialises body and shape;
 * entering a space is left to the world. Setters for type and enabling record the wish in Impl,
 * then call reconcileSoon, which acts at once or queues the body while the space is locked.
 * Destruction follows the same lock: the memory goes straight back to the slots, or is handed to
 * the space until its step ends.
 */
#include "platform/physics_body.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics.h"
#include "platform/physics_slots.h"
#include "platform/physics_world.h"

namespace eng {

namespace physics {

// Replaces the gravity argument with zero and leaves the rest to Chipmunk's standard update, so
// damping and applied forces still work.
void noGravityVelocity(cpBody* body, cpVect, cpFloat damping, cpFloat dt) {
    cpBodyUpdateVelocity(body, cpvzero, damping, dt);
}

// Splits a transform into centre, angle and scale. A mirrored transform has a negative
// determinant, and the flip is put on sy alone: a = -1, d = 1, b = c = 0 gives sx = 1, sy = -1 and
// an angle of pi, which together make the same mirror.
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

}  // namespace physics

// Works from the unscaled radius, size or points kept in Impl, never from the current shape, so
// repeated calls don't compound.
void PhysicsBody::Impl::rescale(double sx, double sy) {
    appliedSx = sx;
    appliedSy = sy;
    switch (kind) {
        case ShapeKind::Circle:
            // A Chipmunk circle can't become an ellipse, so it takes the mean of both scales:
            // radius 10 at scales 2 and 1 becomes 15.
            cpCircleShapeSetRadius(shape, radius * 0.5 * (std::fabs(sx) + std::fabs(sy)));
            break;
        case ShapeKind::Box: {
            double hw = size.width * 0.5 * std::fabs(sx), hh = size.height * 0.5 * std::fabs(sy);
            cpVect v[4] = {cpv(-hw, -hh), cpv(-hw, hh), cpv(hw, hh), cpv(hw, -hh)};
            cpPolyShapeSetVerts(shape, 4, v, cpTransformIdentity);
            break;
        }
        case ShapeKind::Polygon: {
            std::vector<cpVect> v;
            // The signs stay, unlike for the box, because a mirrored polygon is a different
            // outcome. Mirroring reverses the winding, which is harmless since cpPolyShapeSetVerts
            // builds a convex hull.
            for (Vec2 p : points) v.push_back(cpv(p.x * sx, p.y * sy));
            cpPolyShapeSetVerts(shape, static_cast<int>(v.size()), v.data(), cpTransformIdentity);
            break;
        }
    }
}

using physics::CircleSlot;
using physics::freeBodyAndShape;
using physics::initBody;
using physics::PolySlot;

std::shared_ptr<PhysicsBody> PhysicsBody::createCircle(Engine& engine, float radius,
                                                       PhysicsMaterial m) {
    // The constructor is private, so std::make_shared couldn't reach it.
    std::shared_ptr<PhysicsBody> b(new PhysicsBody());
    auto* bi = b->impl_.get();
    bi->kind = ShapeKind::Circle;
    bi->radius = radius;
    bi->material = m;
    bi->slots = engine.bodySlots();
    CircleSlot* slot = bi->slots->circles.take();
    bi->body = initBody(&slot->body);
    bi->shape = &cpCircleShapeInit(&slot->shape, bi->body, radius, cpvzero)->shape;
    b->finishShape();
    return b;
}

std::shared_ptr<PhysicsBody> PhysicsBody::createBox(Engine& engine, Size size, PhysicsMaterial m) {
    std::shared_ptr<PhysicsBody> b(new PhysicsBody());
    auto* bi = b->impl_.get();
    bi->kind = ShapeKind::Box;
    bi->size = size;
    bi->material = m;
    bi->slots = engine.bodySlots();
    PolySlot* slot = bi->slots->polygons.take();
    bi->body = initBody(&slot->body);
    bi->shape = &cpBoxShapeInit(&slot->shape, bi->body, size.width, size.height, 0)->shape;
    b->finishShape();
    return b;
}

std::shared_ptr<PhysicsBody> PhysicsBody::createPolygon(Engine& engine,
                                                        const std::vector<Vec2>& points,
                                                        PhysicsMaterial m) {
    std::shared_ptr<PhysicsBody> b(new PhysicsBody());
    auto* bi = b->impl_.get();
    bi->kind = ShapeKind::Polygon;
    bi->points = points;
    bi->material = m;
    std::vector<cpVect> v;
    for (Vec2 p : points) v.push_back(cpv(p.x, p.y));
    // Fewer than three points can't form a polygon, so a triangle 0.02 units wide stands in.
    // Impl's points are replaced too, or a later rescale would go back to the rejected ones.
    if (v.size() < 3) {
        logLine("physics: a polygon body needs three points, got %zu; using a point", v.size());
        v.assign({cpv(-0.01, -0.01), cpv(0.01, -0.01), cpv(0, 0.01)});
        bi->points = {{-0.01f, -0.01f}, {0.01f, -0.01f}, {0, 0.01f}};
    }
    bi->slots = engine.bodySlots();
    PolySlot* slot = bi->slots->polygons.take();
    bi->body = initBody(&slot->body);
    bi->shape = &cpPolyShapeInit(&slot->shape, bi->body, static_cast<int>(v.size()), v.data(),
                                 cpTransformIdentity, 0)
                     ->shape;
    b->finishShape();
    return b;
}

PhysicsBody::PhysicsBody() : impl_(std::make_unique<Impl>()) {}

// Last step of each create function; the shape must already exist. The user data leads from a
// Chipmunk shape back to its PhysicsBody, until the destructor clears it.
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
        world_->impl_->bodyListChanged(this);
        world_->impl_->unqueue(this);
    }
    // The space holding the body may belong to a world other than world_. reconcileSoon queues
    // with that owner first, so its queue must also forget this pointer.
    if (owner && owner != (world_ ? world_->impl_.get() : nullptr)) owner->unqueue(this);
    if (owner && owner->locked()) {
        // Still inside the space's step: the space frees it once the step is over.
        owner->dead.push_back({bi->body, bi->shape, bi->slots});
        return;
    }
    // Shape and body must leave the space before their slot is given back, or the space would keep
    // pointers to reused memory.
    if (owner) {
        cpSpaceRemoveShape(owner->space, bi->shape);
        cpSpaceRemoveBody(owner->space, bi->body);
    }
    freeBodyAndShape(*bi->slots, bi->body, bi->shape);
}

// The world whose space holds the body comes before world_, as only that one can take it out.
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

void PhysicsBody::setNode(Node* node) {
    node_ = node;
    if (world_) {
        world_->impl_->moversStale = true;
        world_->impl_->stillsStale = true;
    }
}

void PhysicsBody::setDynamic(bool dynamic) {
    if (impl_->dynamic == dynamic) return;
    if (world_) {
        world_->impl_->moversStale = true;
        world_->impl_->stillsStale = true;
    }
    // Must be set before reconcileSoon, which reads it to pick the body type.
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
    // Tests Chipmunk's current type, not the dynamic flag. The two differ while a change made
    // during a step is still queued.
    if (cpBodyGetType(impl_->body) != CP_BODY_TYPE_DYNAMIC) return;
    cpBodySetVelocity(impl_->body, cpv(v.x, v.y));
}

Vec2 PhysicsBody::velocity() const {
    // A static body may be driven as a kinematic one with a velocity of its own; callers see zero
    // for it.
    if (!impl_->dynamic) return {};
    cpVect v = cpBodyGetVelocity(impl_->body);
    return {static_cast<float>(v.x), static_cast<float>(v.y)};
}

void PhysicsBody::applyImpulse(Vec2 impulse) {
    if (cpBodyGetType(impl_->body) != CP_BODY_TYPE_DYNAMIC) return;
    // Applied at the body's own position, so there is no lever arm and no spin.
    cpBodyApplyImpulseAtWorldPoint(impl_->body, cpv(impulse.x, impulse.y),
                                   cpBodyGetPosition(impl_->body));
}

Vec2 PhysicsBody::position() const {
    cpVect p = cpBodyGetPosition(impl_->body);
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

float PhysicsBody::rotation() const {
    // Chipmunk's angle is in radians, counter-clockwise, and isn't wrapped: pi/2 gives -90, two
    // full turns give -720.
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

// Group, category and collision bits go straight into the shape's filter, without reconcileSoon,
// since neither the body's type nor its place in a space changes.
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
    // Only stored: this mask decides which pairs are reported, not which collide, so the shape's
    // filter isn't touched.
    impl_->contactTest = bits;
}
int PhysicsBody::contactTestBitmask() const {
    return impl_->contactTest;
}

}  // namespace eng
