// Named timers of nodes (the per-layer scheduler). Owned by the Engine; used through
// Node::schedule and friends.
//
// A timer of interval i fires when its accumulated time reaches i, at most once per
// tick (the engine's fixed 1/60 s step), and keeps the remainder, so its long-run period
// is exactly i. Interval 0 fires every tick. Timers of nodes that are not running do not advance.
#pragma once

#include <memory>
#include <string>

#include "platform/node.h"

namespace eng {

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    void schedule(Node* owner, const std::string& name, TimerFn fn, float interval, float delay,
                  bool once);
    void unschedule(Node* owner, const std::string& name);
    bool isScheduled(const Node* owner, const std::string& name) const;
    void unscheduleAll(Node* owner);
    void scheduleUpdate(Node* owner, TimerFn fn);
    void unscheduleUpdate(Node* owner);
    // Runs per-frame updates, then due timers, in the order they were scheduled.
    void update(float dt);
    int timerCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
