// Timed actions run on nodes. Build them with the factory functions below and start them
// with Node::runAction. Time is in seconds of game time (the frame's dt).
//
// Timing contract: an action of duration d started at time t ends at t + d (the step that
// crosses t + d finishes it exactly and carries the remainder into the next action of a
// sequence). By-actions are relative: a move by (dx, dy) ends exactly (dx, dy) from where
// it started whatever the frame jitter, and two moves by on one node add up. To-actions
// read their start value when they start.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/node.h"

namespace eng {

class Action {
public:
    virtual ~Action() = default;
    // Called once when the action starts on its node.
    virtual void start(Node* target);
    // Advances by dt seconds; returns the unused part of dt when the action finished in
    // this step, or a negative value while it is still running.
    virtual float step(float dt) = 0;
    virtual bool done() const = 0;
    virtual float duration() const = 0;
    // A fresh copy that can run on another node (used by repeat).
    virtual ActionPtr clone() const = 0;
    // Called when the action is taken off its node before it finished (the node was
    // removed, or stopAction / stopAllActions). Composites stop their parts.
    virtual void stop();
    // Whether a step may run code beyond setting its node's properties (a callback, a
    // removal from the parent), which may release the node or others. Actions that only
    // set properties say no; composites say what their parts say.
    virtual bool callsOut() const { return true; }
    bool stopped() const { return stopped_; }
    Node* target() const { return target_; }

protected:
    Node* target_ = nullptr;
    bool stopped_ = false;
};

namespace act {

ActionPtr moveBy(float d, Vec2 delta);
ActionPtr moveTo(float d, Vec2 to);
ActionPtr scaleBy(float d, float s);
ActionPtr scaleBy(float d, float sx, float sy);
ActionPtr scaleTo(float d, float s);
ActionPtr scaleTo(float d, float sx, float sy);
ActionPtr rotateBy(float d, float degrees);
ActionPtr rotateTo(float d, float degrees);
ActionPtr fadeTo(float d, uint8_t opacity);
ActionPtr fadeIn(float d);   // to 255
ActionPtr fadeOut(float d);  // to 0
ActionPtr tintTo(float d, Color3 c);
ActionPtr delay(float d);
ActionPtr sequence(std::vector<ActionPtr> actions);
ActionPtr spawn(std::vector<ActionPtr> actions);  // in parallel; ends with the longest
ActionPtr repeat(ActionPtr a, int times);
ActionPtr repeatForever(ActionPtr a);
ActionPtr easeSineIn(ActionPtr a);
ActionPtr easeSineOut(ActionPtr a);
ActionPtr easeSineInOut(ActionPtr a);
// Instant: calls fn with the node the action runs on.
ActionPtr call(std::function<void(Node*)> fn);
// Instant: removes the node from its parent (stopping its actions).
ActionPtr removeSelf();
// Instant: sets visibility / position.
ActionPtr show();
ActionPtr hide();
ActionPtr place(Vec2 p);

}  // namespace act

// Steps every action of running nodes once per game tick. Owned by the Engine.
class ActionManager {
public:
    void add(Node* node, ActionPtr action);
    void removeAll(Node* node);
    void remove(Node* node, const ActionPtr& action);
    int count(const Node* node) const;
    int total() const;
    // Steps all actions of running nodes by dt. Actions added during the step start in
    // the next step; removal of nodes from inside callbacks is safe.
    void update(float dt);
    // The engine calls this when a frame's timers start: actions added from then until
    // update() started at this frame's time and take no dt in their first step. Actions
    // added before (input, scene set-up) or during update() take a whole frame's dt.
    void beginFrame();

    struct Impl;
    ActionManager();
    ~ActionManager();

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
