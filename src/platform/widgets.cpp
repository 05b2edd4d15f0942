#include "platform/widgets.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "platform/sprite.h"

namespace eng {

namespace {

// A finger that moves this far (design units, vertically) has stopped being a tap.
constexpr float kDragThreshold = 6;
// How far a list with bounce may be pulled past its end, as a fraction of the view.
constexpr float kMaxOverscroll = 0.3f;
// A finger that rests before it lifts has stopped the list: the release speed decays with
// the time since the last move, after one frame's grace, with this time constant (s). A
// half-second hold leaves no speed at all. The grace is the length of the frame the lift
// came after, at least 1/60 s: a lift seen in the frame after the last move is no rest,
// however slowly the device draws.
constexpr float kMoveGrace = 1.0f / 60, kReleaseDecay = 0.04f;

// Looks at the visible flag of the node and of each ancestor, since hiding a parent leaves the
// flags of its children as they are.
bool shownOnScreen(const Node* n) {
    for (; n; n = n->parent())
        if (!n->visible()) return false;
    return true;
}

bool insideBox(const Node& n, Vec2 scenePoint, Size box) {
    // The test is made in the node's own space, so its position, scale and rotation are taken into
    // account. Points on the edge count as inside.
    Vec2 p = n.convertToNodeSpace(scenePoint);
    return p.x >= 0 && p.y >= 0 && p.x <= box.width && p.y <= box.height;
}

// Pixel rectangle covering a node-space box under `world`.
SDL_Rect pixelRect(const RenderContext& ctx, const Affine& world, Size box) {
    // All four corners are mapped because the transform may flip or rotate the box; the result is
    // the upright rectangle around them.
    Affine m = ctx.view() * world;
    Vec2 c[4] = {m.apply({0, 0}), m.apply({box.width, 0}), m.apply({0, box.height}),
                 m.apply({box.width, box.height})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (Vec2 p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Rounded outwards so that partly covered pixels are included: an x range of 10.3 to 20.6
    // gives a left edge of 10 and a width of 11.
    int l = static_cast<int>(std::floor(x0)), t = static_cast<int>(std::floor(y0));
    return {l, t, static_cast<int>(std::ceil(x1)) - l, static_cast<int>(std::ceil(y1)) - t};
}

}  // namespace

// --- ScrollView ----------------------------------------------------------------------------

// Drawn after everything in the list: draws the scroll bar and lifts the list's clip.
class ScrollEnd : public Node {
public:
    ScrollEnd(Engine& e, ScrollView::Impl& owner) : Node(e), owner_(owner) {}
    void draw(RenderContext& ctx, const Affine& world) override;

private:
    ScrollView::Impl& owner_;
};

struct ScrollView::Impl {
    ScrollView& self;
    Size view, inner;
    NodePtr innerNode;
    std::shared_ptr<ScrollEnd> end;
    bool bounce = true, scrollBar = true, touchEnabled = true;
    int listener = 0;

    // The drag in progress.
    bool dragging = false, scrolling = false;
    float velocity = 0;  // units per tick, then units per second when released
    // The moves of the latest tick that had any: their sum, the ticks since the tick of
    // moves before it, and the velocity before they were taken in. A tick may bring
    // several moves (a screen faster than the game's 60 ticks a second) or none (a slow
    // touch panel), so the speed is taken per tick, not per move.
    long moveTick = -1;
    int moveGap = 1;
    float tickDy = 0, velocityBefore = 0;
    float dragTime = 0, lastMoveTime = 0;  // seconds of frames since the drag began
    float frameStart = 0;                  // dragTime when the latest frame began
    long clockFrame = -1;                  // that frame's number

    // Clip saved while the list draws.
    bool hadClip = false;
    SDL_Rect savedClip{};

    explicit Impl(ScrollView& s) : self(s) {}
    ~Impl() { unregisterTouch(); }

    // The inner node's y at which the top of the list meets the top of the view. With a view of
    // 200 and a list of 800 it is -600, and maxY(), the bottom of the list, is 0. A list of 120
    // gives 80 for both, which pins a short list to the top; maxY() is never below minY(), as
    // std::clamp requires.
    float minY() const { return view.height - inner.height; }
    float maxY() const { return std::max(minY(), 0.0f); }
    float y() const { return innerNode->position().y; }
    void setY(float v) { innerNode->setPosition({innerNode->position().x, v}); }
    // Signed distance out of range: negative past the top of the list, positive past its bottom, 0
    // inside.
    float overshoot() const {
        return y() < minY() ? y() - minY() : y() > maxY() ? y() - maxY() : 0;
    }

    void scrollBy(float dy) {
        float next = y() + dy;
        if (!bounce) {
            setY(std::clamp(next, minY(), maxY()));
            return;
        }
        // Halving applies to the whole step once its target is out of range. With maxY() 0, y at
        // -2 and a step of 10, the target 8 is outside, so the list goes to 3. For a view of 200
        // it stops 60 units past either end.
        float limit = view.height * kMaxOverscroll;
        bool out = next < minY() || next > maxY();
        if (out) next = y() + dy * 0.5f;  // pulling past the end feels heavier
        setY(std::clamp(next, minY() - limit, maxY() + limit));
    }

    float localY(Vec2 scenePoint) const { return self.convertToNodeSpace(scenePoint).y; }

    bool began(const Touch& t) {
        if (!touchEnabled || !shownOnScreen(&self) || !insideBox(self, t.location, view))
            return false;
        dragBegan();
        return true;
    }
    void dragBegan() {
        dragging = true;
        scrolling = false;
        velocity = velocityBefore = tickDy = 0;
        moveTick = self.engine().director().tickCount();
        moveGap = 1;
        self.unschedule("scroll");
        // The drag's own clock runs on frame time, so a replay or a test sees the same hold.
        dragTime = lastMoveTime = frameStart = 0;
        clockFrame = -1;
        std::weak_ptr<Impl> weak = self.impl_;
        self.schedule(
            "drag_clock",
            [weak](float dt) {
                auto impl = weak.lock();
                if (!impl) return;
                // A frame may run several steps of the clock: the frame's start is kept.
                long frame = impl->self.engine().director().frameCount();
                if (frame != impl->clockFrame) {
                    impl->clockFrame = frame;
                    impl->frameStart = impl->dragTime;
                }
                impl->dragTime += dt;
            },
            0);
    }
    void dragMoved(const Touch& t) {
        if (!dragging) return;
        const float dy = localY(t.location) - localY(t.previousLocation);
        trackSpeed(dy);
        float total = localY(t.location) - localY(t.startLocation);
        if (!scrolling) {
            if (std::fabs(total) <= kDragThreshold) return;
            scrolling = true;
            scrollBy(total);  // the list catches up with the finger
            lastMoveTime = dragTime;
            return;
        }
        scrollBy(dy);
        if (dy != 0) lastMoveTime = dragTime;
    }
    // The finger's speed, units per tick, averaged over ticks with a half-life of one tick
    // (a gap of n ticks weighs as n ticks would).
    void trackSpeed(float dy) {
        const long tick = self.engine().director().tickCount();
        if (tick == moveTick) {
            tickDy += dy;
        } else {
            velocityBefore = velocity;
            moveGap = int(std::clamp<long>(tick - moveTick, 1, 60));
            moveTick = tick;
            tickDy = dy;
        }
        const float keep = std::ldexp(1.0f, -moveGap);
        velocity = keep * velocityBefore + (1 - keep) * tickDy / float(moveGap);
    }
    void dragEnded(bool fling) {
        if (!dragging) return;
        dragging = false;
        self.unschedule("drag_clock");
        // The speed is per tick, 60 of them to a second of game time.
        float grace = std::max(kMoveGrace, dragTime - frameStart);
        float rested = std::max(0.0f, dragTime - lastMoveTime - grace);
        velocity = fling && scrolling ? velocity * 60 * std::exp(-rested / kReleaseDecay) : 0;
        scrolling = false;
        settle();
    }

    // Inertia and the spring back into range, one frame at a time.
    void settle() {
        // A list at rest and in range needs no ticks; otherwise they run until tick() unschedules
        // itself.
        if (velocity == 0 && overshoot() == 0) return;
        std::weak_ptr<Impl> weak = self.impl_;
        self.schedule(
            "scroll",
            [weak](float dt) {
                if (auto impl = weak.lock()) impl->tick(dt);
            },
            0);
    }
    void tick(float dt) {
        if (dragging) return;
        if (velocity != 0) {
            scrollBy(velocity * dt);
            // The decay depends on elapsed time, not on the number of frames: about 37% of the
            // speed is left after a quarter of a second.
            velocity *= std::exp(-4.0f * dt);
            // Leaving the range ends the glide, and the spring below takes over in the same tick.
            if (std::fabs(velocity) < 5 || overshoot() != 0) velocity = 0;
        }
        float over = overshoot();
        if (velocity == 0 && over != 0) {
            // At 60 frames per second each tick takes back a fifth of the overshoot. The cap at 1
            // keeps a long frame from throwing the list past the edge to the other side.
            float back = over * std::min(1.0f, 12 * dt);
            // The approach gets ever slower, so the last tenth of a unit is covered in one step;
            // otherwise the ticks would run on for a long time.
            setY(std::fabs(over - back) < 0.1f ? y() - over : y() - back);
        }
        if (velocity == 0 && overshoot() == 0) self.unschedule("scroll");
    }

    void registerTouch() {
        // Keeps a second call from adding a second listener, whose id would replace the first and
        // leave that one without a way to be removed.
        if (listener) return;
        TouchHandlers h;
        // The handlers hold a bare pointer to this state, so the listener must be removed before
        // the state goes; onExit() and the destructor both do so.
        h.began = [this](const Touch& t) { return began(t); };
        h.moved = [this](const Touch& t) { dragMoved(t); };
        h.ended = [this](const Touch&) { dragEnded(true); };
        h.cancelled = [this](const Touch&) { dragEnded(false); };
        listener = self.engine().touch().addWidget(&self, std::move(h));
    }
    void unregisterTouch() {
        if (listener) self.engine().touch().remove(listener);
        listener = 0;
        dragging = scrolling = false;
        self.unschedule("drag_clock");
    }
};

void ScrollEnd::draw(RenderContext& ctx, const Affine& world) {
    ScrollView::Impl& o = owner_;
    if (o.scrollBar && o.inner.height > o.view.height) {
        float h = o.view.height * o.view.height / o.inner.height;
        float travel = o.view.height - h;
        float range = o.maxY() - o.minY();
        float f = range > 0 ? std::clamp((o.y() - o.minY()) / range, 0.0f, 1.0f) : 0;
        Affine at = world * Affine{1, 0, 0, 1, o.view.width - 3, travel * (1 - f)};
        ctx.drawRect(at, 2, h, Color3{128, 128, 128}, 160);
    }
    ctx.setClipRect(o.hadClip ? &o.savedClip : nullptr);
}

std::shared_ptr<ScrollView> ScrollView::create(Engine& engine, Size viewSize, Size innerSize) {
    auto s = std::make_shared<ScrollView>(engine);
    s->setViewSize(viewSize);
    s->setInnerSize(innerSize);
    s->scrollToTop();
    return s;
}

// The state is shared so that scheduled functions can hold weak references to it. The end marker
// has the highest z order, which puts its draw() after the inner node's whole subtree.
ScrollView::ScrollView(Engine& engine) : Node(engine), impl_(std::make_shared<Impl>(*this)) {
    impl_->innerNode = Node::create(engine);
    addChild(impl_->innerNode, 0);
    impl_->end = std::make_shared<ScrollEnd>(engine, *impl_);
    addChild(impl_->end, INT_MAX);
}

void ScrollView::setViewSize(Size s) {
    impl_->view = s;
    setContentSize(s);
    // The limits depend on the view's height, so the position is brought back into the new range.
    impl_->setY(std::clamp(impl_->y(), impl_->minY(), impl_->maxY()));
}

Size ScrollView::viewSize() const {
    return impl_->view;
}

void ScrollView::setInnerSize(Size s) {
    // Keep what is at the top of the view where it is.
    float fromTop = impl_->view.height - (impl_->y() + impl_->inner.height);
    impl_->inner = s;
    impl_->innerNode->setContentSize(s);
    impl_->setY(std::clamp(impl_->view.height - fromTop - s.height, impl_->minY(), impl_->maxY()));
}

Size ScrollView::innerSize() const {
    return impl_->inner;
}
Node* ScrollView::inner() const {
    return impl_->innerNode.get();
}
void ScrollView::setBounceEnabled(bool on) {
    impl_->bounce = on;
}
void ScrollView::setScrollBarEnabled(bool on) {
    impl_->scrollBar = on;
}

void ScrollView::setTouchEnabled(bool on) {
    impl_->touchEnabled = on;
    // The listener stays registered and began() refuses new touches. A drag in progress ends
    // without a fling, though the spring back still runs.
    if (!on) impl_->dragEnded(false);
}

bool ScrollView::isTouchEnabled() const {
    return impl_->touchEnabled;
}
Vec2 ScrollView::innerPosition() const {
    return impl_->innerNode->position();
}

void ScrollView::scrollBy(float dy) {
    if (impl_->dragging) return;  // the finger holds the list
    impl_->velocity = 0;
    float y = impl_->y();
    // The current y widens the limits, so a list already past its end is not snapped back but
    // cannot go further out. With minY() -600 and y at -620, a step of -30 leaves it at -620,
    // while a step of 50 takes it to -570.
    float next = std::clamp(y + dy, std::min(y, impl_->minY()), std::max(y, impl_->maxY()));
    impl_->setY(next);
    impl_->settle();  // a list left past its end by a drag still springs back
}

void ScrollView::scrollToTop() {
    impl_->velocity = 0;
    unschedule("scroll");
    impl_->innerNode->setPosition({0, impl_->minY()});
}

bool ScrollView::acceptsPoint(Vec2 scenePoint) const {
    return impl_->touchEnabled && shownOnScreen(this) && insideBox(*this, scenePoint, impl_->view);
}

void ScrollView::draw(RenderContext& ctx, const Affine& world) {
    // Everything drawn from here to the end marker is cut to the view.
    impl_->hadClip = ctx.clipRect(&impl_->savedClip);
    SDL_Rect clip = pixelRect(ctx, world, impl_->view);
    if (impl_->hadClip) {
        SDL_Rect both;
        if (!SDL_IntersectRect(&clip, &impl_->savedClip, &both)) both = {clip.x, clip.y, 0, 0};
        clip = both;
    }
    ctx.setClipRect(&clip);
}

void ScrollView::onEnter() {
    Node::onEnter();
    impl_->registerTouch();
}

void ScrollView::onExit() {
    impl_->unregisterTouch();
    Node::onExit();
}

// --- Button ----------------------------------------------------------------------------------

struct Button::Impl {
    Button& self;
    std::shared_ptr<Sprite> picture;
    std::string name;
    Callback callback;
    bool touchEnabled = true;
    int listener = 0;
    bool pressed = false;
    // Weak, because the list may be destroyed while the finger is still down; each use locks it
    // again.
    std::weak_ptr<ScrollView> list;  // the list the press began in
    bool handedOver = false;         // the press became a drag of that list

    explicit Impl(Button& b) : self(b) {}
    ~Impl() { unregisterTouch(); }

    void fire(TouchPhase phase) {
        if (!callback) return;
        Callback cb = callback;  // the callback may replace itself
        // Holds the button alive in case its callback removes it from the scene and drops the last
        // reference.
        NodePtr keep = self.weak_from_this().lock();
        cb(&self, phase);
    }

    // Finds the nearest list among the ancestors, or null when the button is in none.
    ScrollView* enclosingList() const {
        for (Node* n = self.parent(); n; n = n->parent())
            if (auto* s = dynamic_cast<ScrollView*>(n)) return s;
        return nullptr;
    }

    bool began(const Touch& t) {
        if (!touchEnabled || !shownOnScreen(&self) ||
            !insideBox(self, t.location, self.contentSize()))
            return false;
        ScrollView* s = enclosingList();
        // A button scrolled out of its list's view is hidden by the clip: not tappable.
        if (s && !insideBox(*s, t.location, s->viewSize())) return false;
        // Remembered for the whole press, so later moves go to the list the press began in even if
        // the button gets another parent.
        list = s ? std::static_pointer_cast<ScrollView>(s->ptr()) : nullptr;
        pressed = true;
        handedOver = false;
        fire(TouchPhase::Began);
        return true;
    }

    void moved(const Touch& t) {
        if (!pressed) return;
        auto s = list.lock();
        // After the handover the button's callback hears nothing more of this touch; moves go to
        // the list until the finger lifts.
        if (handedOver) {
            if (s) s->impl_->dragMoved(t);
            return;
        }
        if (s && s->isTouchEnabled() && s->isRunning()) {
            // Measured in the list's space, with the same threshold as the list's own drag, so the
            // first dragMoved() below passes it at once and the list catches up with the finger.
            float dy = s->impl_->localY(t.location) - s->impl_->localY(t.startLocation);
            if (std::fabs(dy) > kDragThreshold) {
                handedOver = true;
                // The press is cancelled before the drag starts, so a touch that turns into
                // scrolling never reports Ended.
                fire(TouchPhase::Cancelled);
                s->impl_->dragBegan();
                s->impl_->dragMoved(t);
                return;
            }
        }
        fire(TouchPhase::Moved);
    }

    void ended(const Touch& t, bool cancelled) {
        if (!pressed) return;
        // The press is closed before any callback runs, so a callback that disables the button
        // does not end the same press twice.
        pressed = false;
        auto s = list.lock();
        list.reset();
        if (handedOver) {
            handedOver = false;
            // The list finishes the drag as if the finger had been its own: a lift may fling it, a
            // cancel may not.
            if (s) s->impl_->dragEnded(!cancelled);
            return;
        }
        // A finger lifted outside the button's box reports Cancelled, so sliding off the button
        // before lifting avoids the action.
        bool inside = !cancelled && insideBox(self, t.location, self.contentSize());
        fire(inside ? TouchPhase::Ended : TouchPhase::Cancelled);
    }

    void registerTouch() {
        if (listener) return;
        TouchHandlers h;
        h.began = [this](const Touch& t) { return began(t); };
        h.moved = [this](const Touch& t) { moved(t); };
        h.ended = [this](const Touch& t) { ended(t, false); };
        h.cancelled = [this](const Touch& t) { ended(t, true); };
        listener = self.engine().touch().addWidget(&self, std::move(h));
    }
    void unregisterTouch() {
        if (listener) self.engine().touch().remove(listener);
        listener = 0;
        pressed = handedOver = false;
    }
};

std::shared_ptr<Button> Button::create(Engine& engine, const std::string& picture) {
    auto b = std::make_shared<Button>(engine);
    auto& impl = *b->impl_;
    impl.name = picture;
    // A name known as a frame is taken from there; any other name is treated as an image of its
    // own.
    impl.picture = engine.resources().hasFrame(picture) ? Sprite::createWithFrame(engine, picture)
                                                        : Sprite::createWithImage(engine, picture);
    // The touch box is the content size, so the button can be pressed over the whole area of its
    // picture.
    b->setContentSize(impl.picture->contentSize());
    return b;
}

Button::Button(Engine& engine) : Node(engine), impl_(std::make_shared<Impl>(*this)) {
    setAnchor({0.5f, 0.5f});
}

void Button::setCallback(Callback cb) {
    impl_->callback = std::move(cb);
}

void Button::setTouchEnabled(bool on) {
    impl_->touchEnabled = on;
    // The empty touch does no harm, as the point is not read when a press is cancelled.
    if (!on && impl_->pressed) impl_->ended(Touch{}, true);
}

bool Button::isTouchEnabled() const {
    return impl_->touchEnabled;
}
std::string Button::frameName() const {
    return impl_->name;
}

void Button::draw(RenderContext& ctx, const Affine& world) {
    // The picture is set by create(); a button constructed without it draws nothing. The picture
    // is not a child node, so the button paints it with its own transform and passes on its colour
    // and opacity at each draw.
    if (!impl_->picture) return;
    impl_->picture->setColor(color());
    impl_->picture->setOpacity(opacity());
    impl_->picture->draw(ctx, world);
}

void Button::onEnter() {
    Node::onEnter();
    impl_->registerTouch();
}

void Button::onExit() {
    // Touch is given up before the base class handles the exit, the reverse of the order in
    // onEnter().
    impl_->unregisterTouch();
    Node::onExit();
}

}  // namespace eng
