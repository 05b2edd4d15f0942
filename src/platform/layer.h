// Layers and scenes. Every screen derives from Layer (one level of inheritance). A Scene
// is the root of a tree; it may own a physics world.
#pragma once

#include <memory>

#include "platform/node.h"

namespace eng {

class PhysicsWorld;

class Layer : public Node {
public:
    explicit Layer(Engine& engine);  // content size = the visible size
    const char* typeName() const override { return "Layer"; }

    // Visible area of the screen in design units (from the director).
    Vec2 visibleOrigin() const;
    Size visibleSize() const;
    // Origin + half the visible size: every layout is placed from it.
    Vec2 visibleCenter() const;

    // Keys a screen may answer (a host's back key: Esc, a phone's back button; its pause
    // key). True: the screen took the key, and no screen under it sees it. Main thread.
    virtual bool onBack() { return false; }
    virtual bool onPauseToggle() { return false; }
    // The host's sound key: a screen with a sound switch flips it (and shows it flipped).
    virtual bool onSoundToggle() { return false; }
};

// Offers a key to the running, visible layers of the tree under `root`, the top-most
// (drawn last) first. True when one took it. Safe when the taker removes itself.
bool offerBack(Node& root);
bool offerPauseToggle(Node& root);
bool offerSoundToggle(Node& root);

class Scene : public Node {
public:
    static std::shared_ptr<Scene> create(Engine& engine);
    // A scene that owns a physics world (automatic stepping on, gravity 0, until set).
    static std::shared_ptr<Scene> createWithPhysics(Engine& engine);
    explicit Scene(Engine& engine);
    ~Scene() override;
    const char* typeName() const override { return "Scene"; }

    PhysicsWorld* physicsWorld() const { return world_.get(); }

private:
    std::unique_ptr<PhysicsWorld> world_;
};

}  // namespace eng
