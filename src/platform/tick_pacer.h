// How many fixed game ticks (1/60 s) a displayed frame runs. The game advances only in
// ticks, so it plays the same at any refresh rate; the hosts draw once per frame.
#pragma once

#include <cstdint>

namespace eng {

// Real-time hosts (a window, the browser): an accumulator of real time.
//  - Above 60 Hz some frames run no tick and draw the last one again.
//  - From 15 to 60 Hz a frame runs the ticks that are due, at most kMaxTicksPerFrame,
//    so the game keeps full speed.
//  - Below 15 Hz, or after a stall, the ticks past that cap are dropped: the game slows
//    down as a whole (timers and physics alike) rather than taking a giant step.
class TickPacer {
public:
    static constexpr int kMaxTicksPerFrame = 4;
    // A frame within a quarter tick of a whole number of ticks counts as that many, so the
    // jitter of a 60 Hz display does not turn into frames of 0 and 2 ticks; the slack is
    // paid back from the next frames, so over time the ticks follow real time exactly.
    static constexpr double kSlack = 0.25;

    // dt: real seconds since the previous frame. Returns the ticks to run now.
    int ticksFor(double dt);
    // Forgets the time owed (after the background: the time away is no game time).
    void reset() { owed_ = 0; }
    // Ticks dropped so far because frames came too slowly.
    int64_t dropped() const { return dropped_; }

private:
    double owed_ = 0;  // real time not yet run as ticks, in ticks (may be a little below 0)
    int64_t dropped_ = 0;
};

// Fixed-rate hosts (headless --fps N): each frame is exactly 1/N s, counted in integers, so
// after the first k frames exactly floor(k * 60 / N) ticks have run at any N.
inline int64_t ticksBeforeFrame(int64_t frame, int fps) {
    return frame * 60 / fps;
}
inline int ticksInFrame(int64_t frame, int fps) {
    return static_cast<int>(ticksBeforeFrame(frame + 1, fps) - ticksBeforeFrame(frame, fps));
}

}  // namespace eng
