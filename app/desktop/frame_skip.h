// Drawing only when the picture would change. A window redraws each frame at the frame
// rate; most screens stand still most of the time (a paused run, the store, a panel), and
// drawing an unchanged scene costs a full raster and present for nothing.
#pragma once

#include <cstdint>

#include "platform/node.h"

namespace host {

// A digest of everything that decides how the tree under `root` draws: per visible node
// its transform, anchor, size, colour, opacity, picture or text, in drawing order. A node
// faded to 0 with no children is left out: whatever it does, nothing of it shows.
// `moving`, when given, tells whether any physics body in the tree is in flight.
uint64_t sceneDigest(const eng::Node& root, bool* moving = nullptr);

// Decides, frame by frame, whether the window draws.
class FrameSkip {
public:
    // The scene is drawn at least this often even when its digest stands still, so a
    // node that draws from state the digest does not see still moves.
    static constexpr double kMaxStill = 0.5;
    // After this long without input, and with no body in flight (a run plays on without
    // input once aimed), only every kIdleStride-th changed frame is drawn.
    static constexpr double kIdleAfter = 10;
    static constexpr int kIdleStride = 4;

    // True when the frame at `now` (seconds) with this digest must be drawn. `forced`:
    // the window needs a picture (exposed, resized, a screenshot).
    bool shouldDraw(uint64_t digest, double now, bool forced, bool moving = false);
    // The player did something (any input event).
    void input(double now) { lastInput_ = now; }

private:
    bool drawnOnce_ = false;
    uint64_t lastDigest_ = 0;
    double lastDraw_ = 0;
    double lastInput_ = 0;
    int idleCount_ = 0;
};

}  // namespace host
