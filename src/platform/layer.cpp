#include "platform/layer.h"

#include "platform/engine.h"
#include "platform/physics.h"

namespace eng {

Layer::Layer(Engine& engine) : Node(engine) { setContentSize(engine.director().visibleSize()); }

Vec2 Layer::visibleOrigin() const { return engine().director().visibleOrigin(); }
Size Layer::visibleSize() const { return engine().director().visibleSize(); }
Vec2 Layer::visibleCenter() const {
    Vec2 o = visibleOrigin();
    Size s = visibleSize();
    return {o.x + s.width / 2, o.y + s.height / 2};
}

std::shared_ptr<Scene> Scene::create(Engine& engine) { return std::make_shared<Scene>(engine); }

std::shared_ptr<Scene> Scene::createWithPhysics(Engine& engine) {
    auto s = std::make_shared<Scene>(engine);
    s->world_ = std::make_unique<PhysicsWorld>();
    return s;
}

Scene::Scene(Engine& engine) : Node(engine) { setContentSize(engine.director().visibleSize()); }

Scene::~Scene() {
    // Children may outlive the scene in game records: take them (and their bodies) out
    // while the world still exists.
    removeAllChildren();
}

}  // namespace eng
