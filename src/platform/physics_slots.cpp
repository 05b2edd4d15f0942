#include "platform/physics_slots.h"

namespace eng {

std::shared_ptr<BodySlots> makeBodySlots() {
    return std::make_shared<BodySlots>();
}

namespace physics {

// Destroys a body and the shape made with it in one slot, and frees the slot.
void freeBodyAndShape(BodySlots& slots, cpBody* body, cpShape* shape) {
    bool circle = shape->klass->type == CP_CIRCLE_SHAPE;
    cpShapeDestroy(shape);  // frees a polygon's planes kept outside the slot
    cpBodyDestroy(body);
    if (circle)
        slots.circles.give(reinterpret_cast<CircleSlot*>(body));
    else
        slots.polygons.give(reinterpret_cast<PolySlot*>(body));
}

// Unit mass and no rotation from contacts: an impulse (ix, iy) is a velocity change.
cpBody* initBody(cpBody* body) {
    return cpBodyInit(body, 1, INFINITY);
}

}  // namespace physics

}  // namespace eng
