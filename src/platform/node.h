// The scene graph. A Node has a transform, a colour and an opacity, children drawn in
// z-order, running actions, named timers and touch listeners.
//
// Ownership: nodes are held by std::shared_ptr. A parent owns its children; game records
// may keep a NodePtr to a node, which keeps it alive after it leaves the tree (it then
// simply is not drawn, stepped or touched). A node may be removed from inside any of its
// own callbacks (timer, action end, touch, contact): the engine finishes that callback on
// a live object and never touches a removed node again in that frame.
//
// Coordinates: position is in the parent's space; rotation in degrees, clockwise
// positive; the anchor is a fraction of the content size; the content size is in design
// units. Opacity (0-255) and colour apply to this node only, never to its children.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace eng {

class Engine;
class Node;
class Scene;
class Action;
class PhysicsBody;
class RenderContext;
struct Touch;
struct TouchHandlers;

using NodePtr = std::shared_ptr<Node>;
using ActionPtr = std::shared_ptr<Action>;
using TimerFn = std::function<void(float dt)>;

class Node : public std::enable_shared_from_this<Node> {
public:
    static std::shared_ptr<Node> create(Engine& engine);
    explicit Node(Engine& engine);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Engine& engine() const { return *engine_; }

    // --- transform and look ---------------------------------------------------------
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition({x, y}); }
    Vec2 position() const { return position_; }
    // The engine's count of placement changes (Engine::placementChanges) when this node's
    // own placement (position, anchor, size, scale, rotation, parent) last changed: equal
    // stamps, no change.
    uint64_t placementStamp() const { return placementStamp_; }
    // Engine internals: the physics write-back moves every ball's node on every step and
    // takes the stamp from Engine::notePlacementChange itself, as setPosition would.
    void setPositionStamped(Vec2 p, uint64_t stamp) {
        position_ = p;
        placementStamp_ = stamp;
    }
    void setAnchor(Vec2 a);
    Vec2 anchor() const { return anchor_; }
    void setContentSize(Size s);
    Size contentSize() const { return size_; }
    void setScale(float s);
    void setScale(float sx, float sy);
    void setScaleX(float sx);
    void setScaleY(float sy);
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    void setRotation(float degrees);
    float rotation() const { return rotation_; }
    void setOpacity(uint8_t o) { opacity_ = o; }
    uint8_t opacity() const { return opacity_; }
    void setColor(Color3 c) { color_ = c; }
    Color3 color() const { return color_; }
    void setVisible(bool v) { visible_ = v; }
    bool visible() const { return visible_; }
    void setTag(int t) { tag_ = t; }
    int tag() const { return tag_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& name() const { return name_; }

    // --- tree -----------------------------------------------------------------------
    // Children are drawn by z-order, then by the order they were added.
    void addChild(NodePtr child, int z = 0);
    void addChild(NodePtr child, int z, int tag);
    // Stops the child's actions, timers and touch listeners and detaches it (and its
    // subtree) from the scene and the physics world.
    void removeChild(const NodePtr& child);
    void removeFromParent();
    void removeAllChildren();
    Node* parent() const { return parent_; }
    const std::vector<NodePtr>& children() const;  // in drawing order
    NodePtr childByTag(int tag) const;
    int localZOrder() const { return z_; }
    void setLocalZOrder(int z);
    // The scene this node is in, or nullptr when it is not in a scene.
    Scene* scene() const;
    // True while the node is part of the running scene's tree.
    bool isRunning() const { return running_; }
    NodePtr ptr() { return shared_from_this(); }

    // --- transforms -------------------------------------------------------------------
    Affine nodeToParentTransform() const;
    Affine nodeToWorldTransform() const;  // world = scene space
    Vec2 convertToWorldSpace(Vec2 local) const;
    Vec2 convertToNodeSpace(Vec2 world) const;
    // Position of the node's anchor point in world space.
    Vec2 worldPosition() const;

    // --- actions --------------------------------------------------------------------
    // Runs an action on this node. It starts stepping in the next action phase; an
    // action of duration d started at time t ends at t + d.
    ActionPtr runAction(ActionPtr action);
    void stopAllActions();
    void stopAction(const ActionPtr& action);
    int runningActions() const;

    // --- timers (the per-layer scheduler) ---------------------------------------------
    // Calls fn every `interval` seconds (interval 0: every tick) until unscheduled.
    // Scheduling a name that exists replaces its function and interval. A timer may
    // unschedule itself or others while it runs.
    void schedule(const std::string& name, TimerFn fn, float interval, float delay = 0);
    // Calls fn once after `delay` seconds.
    void scheduleOnce(const std::string& name, TimerFn fn, float delay);
    void unschedule(const std::string& name);
    bool isScheduled(const std::string& name) const;
    void unscheduleAll();
    // Per-tick update, called every game tick with its dt (1/60 s) before named timers.
    void scheduleUpdate(TimerFn fn);
    void unscheduleUpdate();

    // --- touches ----------------------------------------------------------------------
    // One-touch, swallowing listener with a fixed priority (lower numbers are served
    // first). Served only while this node is running. Returns a listener id.
    int addTouchListener(int priority, TouchHandlers handlers);
    void removeTouchListener(int id);
    void removeAllTouchListeners();

    // --- physics ----------------------------------------------------------------------
    // Attaches a body; it joins the scene's physics world while the node is in a scene
    // that has one. The body follows the node's world position, rotation and scale.
    void setPhysicsBody(std::shared_ptr<PhysicsBody> body);
    PhysicsBody* physicsBody() const { return body_.get(); }

    // --- drawing and dumping ----------------------------------------------------------
    virtual void draw(RenderContext& ctx, const Affine& world);
    void visit(RenderContext& ctx, const Affine& parentWorld);
    // "Node", "Sprite", "Label", "Layer", "Scene", "ScrollView", "Button".
    virtual const char* typeName() const { return "Node"; }
    // Screens return their class name ("PhyGameLayer"); other nodes "".
    virtual std::string className() const { return ""; }
    // Sprites: frame or image name; labels: "".
    virtual std::string frameName() const { return ""; }
    // Labels: the text.
    virtual const std::string* text() const { return nullptr; }

    // Engine internals: enter/exit the running tree.
    virtual void onEnter();
    virtual void onExit();
    void cleanup();  // stop actions, timers, listeners of this subtree

protected:
    Engine* engine_;

private:
    friend class Scene;
    void sortChildren() const;
    void setRunningRecursive(bool running);
    void attachBody();
    void detachBody();

    uint64_t placementStamp_ = 0;
    Node* parent_ = nullptr;  // beside the placement: the physics write-back reads all three
    Vec2 position_;
    Vec2 anchor_{0, 0};
    Size size_;
    float scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
    uint8_t opacity_ = 255;
    Color3 color_;
    bool visible_ = true;
    int tag_ = -1;
    int z_ = 0;
    unsigned arrival_ = 0;  // insertion order among siblings
    std::string name_;
    bool running_ = false;
    mutable bool childrenDirty_ = false;
    mutable std::vector<NodePtr> children_;
    unsigned nextArrival_ = 0;
    std::shared_ptr<PhysicsBody> body_;
    std::vector<int> listenerIds_;
    bool registered_ = false;  // has used the action manager, scheduler or touch dispatcher
};

// Shortcuts so game code reads naturally: make<Node>(engine), and so on.
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace eng
