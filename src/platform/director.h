// The director: screen geometry, the running scene and the frame clock.
#pragma once

#include <memory>

#include "platform/types.h"

namespace eng {

class Scene;

enum class ResolutionPolicy {
    NoBorder,  // scale uniformly by the larger axis ratio: cover the screen, crop overflow
    ShowAll,   // scale by the smaller ratio: everything visible, borders
};

class Director {
public:
    // Frame size in pixels (what the host's window or the headless target has).
    void setFrameSize(float w, float h);
    Size frameSize() const { return frame_; }
    void setDesignResolution(float w, float h, ResolutionPolicy policy);
    Size designSize() const { return design_; }
    // Visible part of the design area, in design units.
    Size visibleSize() const { return visibleSize_; }
    Vec2 visibleOrigin() const { return visibleOrigin_; }
    // Pixels per design unit on screen (the larger axis ratio under NoBorder).
    float screenScale() const { return screenScale_; }
    // Design units to pixels of a target of the given pixel size (normally the frame
    // size): the design area centred, y flipped (pixels grow downwards). A target of
    // another aspect shows the whole frame scaled uniformly and centred (letterbox).
    Affine designToPixels(float pixelWidth, float pixelHeight) const;
    // A frame pixel to design units (scene space). For a window of another size than the
    // frame use designToPixels(windowW, windowH).inverse().
    Vec2 pixelToDesign(Vec2 px) const;
    void setContentScaleFactor(float f) { contentScale_ = f; }
    float contentScaleFactor() const { return contentScale_; }

    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double animationInterval() const { return interval_; }
    // The rate the game's pace follows (its descent scales by min(1, rate / 60)). The game
    // advances in fixed ticks of 1/60 s whatever the display does, so the hosts leave it
    // at 60; a test may lower it to see how the pace follows a slow engine.
    float frameRate() const { return fps_; }
    void setMeasuredFrameRate(float fps) { fps_ = fps; }

    // Frames the host has shown so far (frame 0 is the first).
    long frameCount() const { return frames_; }
    void countFrame() { ++frames_; }
    // Game ticks run so far: the game's own clock, 60 to a second of game time.
    long tickCount() const { return ticks_; }
    void countTick() { ++ticks_; }
    // Game time in seconds since launch (sum of the ticks' dts).
    double time() const { return time_; }
    void advanceTime(double dt) { time_ += dt; }

    // The running scene. replaceScene takes effect at the start of the next frame.
    std::shared_ptr<Scene> runningScene() const { return running_; }
    void runWithScene(std::shared_ptr<Scene> s);
    void replaceScene(std::shared_ptr<Scene> s);
    // Applies a pending replacement; called by the engine at the start of a frame.
    void applyPendingScene();
    // Takes the running scene out of service (exit and cleanup); the engine calls it
    // before it shuts down.
    void end();

    // Stopped while the app is in the background: no frames, no timers.
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }

private:
    void recompute();
    Size frame_{1080, 1920};
    Size design_{480, 320};
    ResolutionPolicy policy_ = ResolutionPolicy::NoBorder;
    Size visibleSize_{180, 320};
    Vec2 visibleOrigin_{150, 0};
    float screenScale_ = 6;
    float contentScale_ = 1;
    double interval_ = 1.0 / 60;
    float fps_ = 60;
    long frames_ = 0;
    long ticks_ = 0;
    double time_ = 0;
    bool animating_ = true;
    std::shared_ptr<Scene> running_, pending_;
};

}  // namespace eng
