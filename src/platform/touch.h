// Single-touch dispatch. Points are in design units, in scene (world) space.
//
// Order of service for a touch-begin: listeners with a negative fixed priority (lowest
// first), then widgets (scroll views and buttons, topmost first), then listeners with a
// priority of 0 or more (lowest first; equal priorities: the one added last first). The
// first handler whose began returns true takes the touch (swallowing) and alone receives
// its moves and its end.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace eng {

class Node;

struct Touch {
    Vec2 location;       // current point, scene space
    Vec2 startLocation;  // where it began
    Vec2 previousLocation;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct TouchHandlers {
    std::function<bool(const Touch&)> began;  // true: take the touch
    std::function<void(const Touch&)> moved;
    std::function<void(const Touch&)> ended;
    std::function<void(const Touch&)> cancelled;
};

class TouchDispatcher {
public:
    TouchDispatcher();
    ~TouchDispatcher();
    // Fixed-priority listener owned by `owner` (served only while owner is running).
    int add(Node* owner, int priority, TouchHandlers handlers);
    // Widget listener: served between negative and non-negative priorities, by drawing
    // order of the owners (topmost first).
    int addWidget(Node* owner, TouchHandlers handlers);
    void remove(int id);
    void removeAll(Node* owner);

    // Called by the host, in design units.
    void touchBegan(Vec2 p);
    void touchMoved(Vec2 p);
    void touchEnded(Vec2 p);
    void touchCancelled();
    // The touch in progress goes to nobody from now on; its owner gets `cancelled`.
    void cancelCurrent();

    // Hears every touch the host delivers (the four calls above), before it is served:
    // a recording of the run keeps them. Empty to stop.
    void setObserver(std::function<void(TouchPhase, Vec2)> observer);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
