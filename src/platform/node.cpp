/*
 * Keeps a tree of nodes and carries placement, drawing and life cycle down through it. Placement
 * setters store a value and take a new stamp from the engine; matrices are worked out on demand
 * from the stored values. Adding a child to a running node enters it, which puts its body into the
 * scene's physics world; removal exits it, then drops its actions, timers and touch listeners.
 * Those three live in engine services keyed by the node's address, and registered_ records that
 * this node has used them. Drawing walks the children in z order, sorted only when the order has
 * changed.
 */
#include "platform/node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/assert.h"
#include "platform/engine.h"
#include "platform/layer.h"
#include "platform/physics.h"

namespace eng {

std::shared_ptr<Node> Node::create(Engine& engine) {
    return std::make_shared<Node>(engine);
}

Node::Node(Engine& engine) : engine_(&engine) {}

Node::~Node() {
    // Children kept alive by game records must not point at a dead parent.
    for (auto& c : children_) c->parent_ = nullptr;
    // Only children left without a parent, or a body leaving, change what a world follows;
    // a bare node may outlive its engine.
    if (!children_.empty() || body_) engine_->notePlacementChange();
    // The body is shared and may outlive the node, so it leaves its world and loses its pointer
    // back here.
    if (body_) {
        if (body_->world()) body_->world()->removeBody(body_.get());
        body_->setNode(nullptr);
    }
    // The services hold this address as a key, so the entries must go before the memory does. A
    // node that never registered skips the engine here.
    if (registered_) {
        engine_->actions().removeAll(this);
        engine_->scheduler().unscheduleAll(this);
        engine_->touch().removeAll(this);
    }
}

// --- transform and look -------------------------------------------------------------

void Node::setPosition(Vec2 p) {
    position_ = p;
    // Taken on each call, even if the value is the same. A new setter that alters the placement
    // needs this line too.
    placementStamp_ = engine_->notePlacementChange();
}
void Node::setAnchor(Vec2 a) {
    anchor_ = a;
    placementStamp_ = engine_->notePlacementChange();
}
void Node::setContentSize(Size s) {
    size_ = s;
    placementStamp_ = engine_->notePlacementChange();
}
void Node::setScale(float s) {
    scaleX_ = scaleY_ = s;
    placementStamp_ = engine_->notePlacementChange();
}
void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    placementStamp_ = engine_->notePlacementChange();
}
void Node::setScaleX(float sx) {
    scaleX_ = sx;
    placementStamp_ = engine_->notePlacementChange();
}
void Node::setScaleY(float sy) {
    scaleY_ = sy;
    placementStamp_ = engine_->notePlacementChange();
}
void Node::setRotation(float degrees) {
    rotation_ = degrees;
    placementStamp_ = engine_->notePlacementChange();
}

// --- tree -----------------------------------------------------------------------------

void Node::addChild(NodePtr child, int z) {
    if (!VARNELLO_ASSERT(child, "addChild: pass the node to add, not null")) return;
    if (!VARNELLO_ASSERT(child.get() != this, "addChild: a node cannot be its own child")) return;
    if (!VARNELLO_ASSERT(!child->parent_,
                         "addChild: the node already has a parent; call removeFromParent() first"))
        return;
    child->parent_ = this;
    child->placementStamp_ = engine_->notePlacementChange();
    child->z_ = z;
    // Breaks ties between siblings of equal z, so the later one added is drawn above.
    child->arrival_ = nextArrival_++;
    children_.push_back(child);
    childrenDirty_ = true;
    // Comes last because entering climbs parent_ to find the scene and its physics world.
    if (running_) child->onEnter();
}

void Node::addChild(NodePtr child, int z, int tag) {
    if (child) child->setTag(tag);
    addChild(std::move(child), z);
}

void Node::removeChild(const NodePtr& child) {
    if (!VARNELLO_ASSERT(child, "removeChild: pass the child to remove, not null")) return;
    if (!VARNELLO_ASSERT(
            child->parent_ == this,
            "removeChild: the node is not a child of this one; use removeFromParent()"))
        return;
    NodePtr keep = child;  // `child` may refer into children_, which we are about to edit
    if (keep->running_) keep->onExit();
    keep->cleanup();
    // Looked up only now, and checked against end(), because an overridden onExit may already have
    // changed the list.
    auto it = std::find(children_.begin(), children_.end(), keep);
    if (it != children_.end()) children_.erase(it);
    keep->parent_ = nullptr;
    keep->placementStamp_ = engine_->notePlacementChange();
}

void Node::removeFromParent() {
    if (parent_) parent_->removeChild(shared_from_this());
}

void Node::removeAllChildren() {
    std::vector<NodePtr> old;
    // The list is emptied before the callbacks run, so an onExit that adds children here does not
    // disturb the loop; such children stay.
    old.swap(children_);
    for (auto& c : old) {
        if (c->running_) c->onExit();
        c->cleanup();
        c->parent_ = nullptr;
        c->placementStamp_ = engine_->notePlacementChange();
    }
}

void Node::sortChildren() const {
    if (!childrenDirty_) return;
    // Arrival numbers differ between siblings, so the order is fully determined although std::sort
    // is not stable. Children (z 0, arrival 3), (z 0, arrival 5) and (z -1, arrival 7) end up as
    // 7, 3, 5.
    std::sort(children_.begin(), children_.end(), [](const NodePtr& a, const NodePtr& b) {
        return a->z_ != b->z_ ? a->z_ < b->z_ : a->arrival_ < b->arrival_;
    });
    childrenDirty_ = false;
}

// Returns the live list, not a copy: a caller that may add or remove children while looping must
// copy it first.
const std::vector<NodePtr>& Node::children() const {
    sortChildren();
    return children_;
}

NodePtr Node::childByTag(int tag) const {
    // Searches without sorting first, so among children sharing a tag the winner depends on the
    // order the list is in at that moment.
    for (auto& c : children_)
        if (c->tag_ == tag) return c;
    return nullptr;
}

void Node::setLocalZOrder(int z) {
    if (z_ == z) return;
    z_ = z;
    // Only marks the order stale; the next children() or visit() sorts. The arrival number is
    // kept, so among equals the node returns to its place by age.
    if (parent_) parent_->childrenDirty_ = true;
}

// Null when the topmost ancestor is not a Scene, as in a tree not yet placed in one.
Scene* Node::scene() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// --- transforms -----------------------------------------------------------------------

Affine Node::nodeToParentTransform() const {
    // parent <- translate(position) * rotate * scale * translate(-anchor in points)
    float rad = -rotation_ * std::numbers::pi_v<float> / 180.0f;  // clockwise positive
    // Most nodes are not turned: cos 0 is 1 and sin of a zero is that zero, sign and all.
    float cs = rad == 0 ? 1.0f : std::cos(rad), sn = rad == 0 ? rad : std::sin(rad);
    float ax = anchor_.x * size_.width, ay = anchor_.y * size_.height;
    Affine t;
    t.a = cs * scaleX_;
    t.b = sn * scaleX_;
    t.c = -sn * scaleY_;
    t.d = cs * scaleY_;
    // Chosen so that the anchor point lands exactly on position_. With size 100x50, anchor (0.5,
    // 0.5), scale 2, no rotation and position (200, 100), ax is 50 and ay 25, so tx = 200 - 100 =
    // 100 and ty = 100 - 50 = 50; local (50, 25) then maps to (200, 100).
    t.tx = position_.x - (t.a * ax + t.c * ay);
    t.ty = position_.y - (t.b * ax + t.d * ay);
    return t;
}

Affine Node::nodeToWorldTransform() const {
    Affine t = nodeToParentTransform();
    // Each ancestor multiplies from the left, so the node's own transform applies first and the
    // root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToWorldSpace(Vec2 local) const {
    return nodeToWorldTransform().apply(local);
}

Vec2 Node::convertToNodeSpace(Vec2 world) const {
    return nodeToWorldTransform().inverse().apply(world);
}

Vec2 Node::worldPosition() const {
    // position_ is in the parent's space, so this node's own scale, rotation and anchor play no
    // part.
    return parent_ ? parent_->convertToWorldSpace(position_) : position_;
}

// --- actions ----------------------------------------------------------------------------

ActionPtr Node::runAction(ActionPtr action) {
    if (!action) return action;
    registered_ = true;
    engine_->actions().add(this, action);
    return action;
}

void Node::stopAllActions() {
    if (registered_) engine_->actions().removeAll(this);
}

void Node::stopAction(const ActionPtr& action) {
    if (registered_) engine_->actions().remove(this, action);
}

int Node::runningActions() const {
    return registered_ ? engine_->actions().count(this) : 0;
}

// --- timers -----------------------------------------------------------------------------

void Node::schedule(const std::string& name, TimerFn fn, float interval, float delay) {
    registered_ = true;
    engine_->scheduler().schedule(this, name, std::move(fn), interval, delay, false);
}

void Node::scheduleOnce(const std::string& name, TimerFn fn, float delay) {
    registered_ = true;
    // The final true marks a single firing; schedule() passes false there and repeats.
    engine_->scheduler().schedule(this, name, std::move(fn), 0, delay, true);
}

void Node::unschedule(const std::string& name) {
    if (registered_) engine_->scheduler().unschedule(this, name);
}

bool Node::isScheduled(const std::string& name) const {
    return registered_ && engine_->scheduler().isScheduled(this, name);
}

void Node::unscheduleAll() {
    if (registered_) engine_->scheduler().unscheduleAll(this);
}

void Node::scheduleUpdate(TimerFn fn) {
    registered_ = true;
    engine_->scheduler().scheduleUpdate(this, std::move(fn));
}

void Node::unscheduleUpdate() {
    if (registered_) engine_->scheduler().unscheduleUpdate(this);
}

// --- touches ------------------------------------------------------------------------------

int Node::addTouchListener(int priority, TouchHandlers handlers) {
    registered_ = true;
    return engine_->touch().add(this, priority, std::move(handlers));
}

void Node::removeTouchListener(int id) {
    engine_->touch().remove(id);
}

void Node::removeAllTouchListeners() {
    if (registered_) engine_->touch().removeAll(this);
}

// --- physics --------------------------------------------------------------------------------

void Node::setPhysicsBody(std::shared_ptr<PhysicsBody> body) {
    // Passing null just detaches the old body. A new one joins the world at once if the node is
    // running, otherwise when onEnter calls attachBody.
    if (body_) {
        if (body_->world()) body_->world()->removeBody(body_.get());
        body_->setNode(nullptr);
    }
    body_ = std::move(body);
    if (!body_) return;
    body_->setNode(this);
    attachBody();
}

void Node::attachBody() {
    if (!body_ || !running_ || body_->world()) return;
    if (Scene* s = scene())
        if (PhysicsWorld* w = s->physicsWorld()) w->addBody(body_.get());
}

void Node::detachBody() {
    if (body_ && body_->world()) body_->world()->removeBody(body_.get());
}

// --- drawing --------------------------------------------------------------------------------

void Node::draw(RenderContext&, const Affine&) {}

void Node::visit(RenderContext& ctx, const Affine& parentWorld) {
    // Hides the whole subtree, since the children are visited from here.
    if (!visible_) return;
    Affine world = parentWorld * nodeToParentTransform();
    sortChildren();
    size_t i = 0;
    // Relies on the sort above: negative z comes first and goes beneath this node's own drawing.
    // With children at -1, 0 and 3 the order is -1, the node, 0, 3.
    for (; i < children_.size() && children_[i]->z_ < 0; ++i) children_[i]->visit(ctx, world);
    draw(ctx, world);
    for (; i < children_.size(); ++i) children_[i]->visit(ctx, world);
}

// --- life cycle -------------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the children enter, so a child added meanwhile is entered by addChild itself.
    running_ = true;
    attachBody();
    // A copy: an overridden onEnter of a child may edit this node's children.
    std::vector<NodePtr> kids = children_;
    // The checks skip a child that a sibling's onEnter has removed or that is already running, so
    // none enters twice.
    for (auto& c : kids)
        if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onExit() {
    std::vector<NodePtr> kids = children_;
    for (auto& c : kids)
        if (c->parent_ == this && c->running_) c->onExit();
    // Reverses onEnter: the children's bodies leave before this one.
    detachBody();
    running_ = false;
}

void Node::cleanup() {
    if (registered_) {
        engine_->actions().removeAll(this);
        engine_->scheduler().unscheduleAll(this);
        engine_->touch().removeAll(this);
    }
    // Runs even if this node never registered, because a descendant may have.
    for (auto& c : children_) c->cleanup();
}

void Node::setRunningRecursive(bool running) {
    if (running && !running_) onEnter();
    if (!running && running_) onExit();
}

}  // namespace eng
