#include "platform/physics_slots.h"

namespace eng::physics {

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

template SlotPool<CircleSlot>& slots<CircleSlot>();
template SlotPool<PolySlot>& slots<PolySlot>();

}  // namespace eng::physics
