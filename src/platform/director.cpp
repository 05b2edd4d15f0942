#include "platform/director.h"

#include <algorithm>

#include "platform/layer.h"

namespace eng {

void Director::setFrameSize(float w, float h) {
    frame_ = {std::max(1.0f, w), std::max(1.0f, h)};
    recompute();
}

void Director::setDesignResolution(float w, float h, ResolutionPolicy policy) {
    design_ = {std::max(1.0f, w), std::max(1.0f, h)};
    policy_ = policy;
    recompute();
}

void Director::recompute() {
    float sx = frame_.width / design_.width, sy = frame_.height / design_.height;
    if (policy_ == ResolutionPolicy::NoBorder) {
        screenScale_ = std::max(sx, sy);
        // The axis that sets the scale shows the design extent exactly (no rounding
        // crumbs in the origin); the other one is cropped.
        visibleSize_ = {sx >= sy ? design_.width : frame_.width / screenScale_,
                        sx >= sy ? frame_.height / screenScale_ : design_.height};
    } else {
        screenScale_ = std::min(sx, sy);
        visibleSize_ = design_;
    }
    visibleOrigin_ = {(design_.width - visibleSize_.width) / 2,
                      (design_.height - visibleSize_.height) / 2};
}

Affine Director::designToPixels(float pixelWidth, float pixelHeight) const {
    // The design area is centred on the target; y grows upwards in design units and
    // downwards in pixels.
    // A target of another shape than the frame shows the whole frame, letterboxed, never
    // stretched.
    float k = std::min(pixelWidth / frame_.width, pixelHeight / frame_.height);
    float s = screenScale_ * k;
    Affine t;
    t.a = s;
    t.d = -s;
    t.tx = pixelWidth / 2 - design_.width / 2 * s;
    t.ty = pixelHeight / 2 + design_.height / 2 * s;
    return t;
}

Vec2 Director::pixelToDesign(Vec2 px) const {
    return designToPixels(frame_.width, frame_.height).inverse().apply(px);
}

void Director::runWithScene(std::shared_ptr<Scene> s) {
    pending_.reset();
    std::shared_ptr<Scene> old = std::move(running_);
    if (old && old->isRunning()) {
        old->onExit();
        old->cleanup();
    }
    running_ = std::move(s);
    if (running_ && !running_->isRunning()) running_->onEnter();
}

void Director::replaceScene(std::shared_ptr<Scene> s) {
    if (!running_) {
        runWithScene(std::move(s));
        return;
    }
    pending_ = std::move(s);
}

void Director::applyPendingScene() {
    if (!pending_) return;
    std::shared_ptr<Scene> next = std::move(pending_);
    runWithScene(std::move(next));
}

void Director::end() {
    pending_.reset();
    runWithScene(nullptr);
}

}  // namespace eng
