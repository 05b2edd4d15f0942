#include "platform/layer.h"

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace eng {

Layer::Layer(Engine& engine) : Node(engine) {
    setContentSize(engine.director().visibleSize());
}

Vec2 Layer::visibleOrigin() const {
    return engine().director().visibleOrigin();
}
Size Layer::visibleSize() const {
    return engine().director().visibleSize();
}
Vec2 Layer::visibleCenter() const {
    Vec2 o = visibleOrigin();
    Size s = visibleSize();
    return {o.x + s.width / 2, o.y + s.height / 2};
}

namespace {

// Children are drawn after (above) their parent, later siblings above earlier ones: walk
// that order backwards. The children list is copied, so a layer that removes itself (or
// adds a screen) while answering does not disturb the walk.
bool offerTopDown(Node& node, bool (Layer::*answer)()) {
    if (!node.visible()) return false;
    std::vector<NodePtr> children = node.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (offerTopDown(**it, answer)) return true;
    auto* layer = dynamic_cast<Layer*>(&node);
    return layer && layer->isRunning() && (layer->*answer)();
}

}  // namespace

bool offerBack(Node& root) {
    return offerTopDown(root, &Layer::onBack);
}
bool offerPauseToggle(Node& root) {
    return offerTopDown(root, &Layer::onPauseToggle);
}
bool offerSoundToggle(Node& root) {
    return offerTopDown(root, &Layer::onSoundToggle);
}

std::shared_ptr<Scene> Scene::create(Engine& engine) {
    return std::make_shared<Scene>(engine);
}

std::shared_ptr<Scene> Scene::createWithPhysics(Engine& engine) {
    auto s = std::make_shared<Scene>(engine);
    s->world_ = std::make_unique<PhysicsWorld>(engine);
    return s;
}

Scene::Scene(Engine& engine) : Node(engine) {
    setContentSize(engine.director().visibleSize());
}

Scene::~Scene() {
    // Children may outlive the scene in game records: take them (and their bodies) out
    // while the world still exists.
    removeAllChildren();
}

}  // namespace eng
