// What a PhysicsBody keeps beside its Chipmunk objects, and where a node puts its body.
// Engine internals, for the physics files only.
#pragma once

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>
#include <chipmunk/chipmunk_unsafe.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/node.h"
#include "platform/physics.h"

namespace eng {

namespace physics {

enum class ShapeKind { Circle, Box, Polygon };

// The velocity update of a body that gravity does not pull.
void noGravityVelocity(cpBody* body, cpVect, cpFloat damping, cpFloat dt);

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

Placement placementFrom(const Node& node, const Affine& w);
Placement placementOf(const Node& node);

}  // namespace physics

using physics::Placement;
using physics::ShapeKind;

// The sync and write-back passes visit every body three times a frame. What they read of
// a ball comes first and fits one cache line: with hundreds of balls the passes' records,
// the nodes and Chipmunk's own bodies do not all stay in the core's cache between steps.
struct alignas(64) PhysicsBody::Impl {
    cpBody* body = nullptr;
    // Membership of a Chipmunk space, which can lag behind world_ while a step runs.
    PhysicsWorld::Impl* spaceOwner = nullptr;
    bool dynamic = true;
    bool placed = false;        // has taken its node's placement at least once
    bool writtenValid = false;  // dynamic: `written` holds

    // Dynamic: the node as the last write-back left it. While neither the node nor its
    // parent's world transform has changed since, the node still says what the body says,
    // and the next sync has nothing to do.
    struct Written {
        uint64_t stamp = 0;  // the node's placement stamp after the write-back
        Vec2 offset;         // the node's content centre in its parent, less its position
        Vec2 position;
        // The newest placement stamp on the parent's chain when parentWorld was taken:
        // while it is the same, so is the parent's world transform, and the passes
        // compare one number instead of reading the transform from the next cache line.
        uint64_t parentChain = 0;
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
    std::shared_ptr<BodySlots> slots;  // where body and shape live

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
        cpBodySetVelocityUpdateFunc(body,
                                    gravity ? cpBodyUpdateVelocity : physics::noGravityVelocity);
    }

    // Rebuilds the shape's geometry for the node's scale. Asked on every sync of a moving
    // body, and the scale is almost always the one applied: that test is inline.
    void applyScale(double sx, double sy) {
        if (sx != appliedSx || sy != appliedSy) rescale(sx, sy);
    }
    void rescale(double sx, double sy);  // physics_body.cpp
};

}  // namespace eng
