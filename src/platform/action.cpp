#include "platform/action.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "platform/assert.h"

namespace eng {

namespace {

// Frame dts are floats summed in doubles; an action counts as finished this close to its
// end so that 60 steps of 1/60 s end a 1 s action on the 60th frame, not the 61st.
constexpr double kEndSlack = 1e-5;

}  // namespace

void Action::start(Node* target) {
    target_ = target;
    stopped_ = false;
}

// Only raises a flag: an action may be stopped from inside its own step, and the composites read
// stopped_ after each inner step to get out early.
void Action::stop() {
    stopped_ = true;
}

namespace act {
namespace {

// --- timed actions: progress t in [0, 1] over a duration -----------------------------

class Timed : public Action {
public:
    explicit Timed(float d) : d_(std::max(0.0f, d)) {}
    void start(Node* target) override {
        Action::start(target);
        elapsed_ = 0;
        done_ = false;
        begin();
    }
    float step(float dt) override {
        if (done_) return dt;
        elapsed_ += dt;
        if (elapsed_ >= d_ - kEndSlack) {
            done_ = true;
            apply(1);
            return float(std::max(0.0, elapsed_ - d_));
        }
        apply(float(elapsed_ / d_));
        return -1;
    }
    bool done() const override { return done_; }
    float duration() const override { return d_; }
    bool callsOut() const override { return false; }  // every timed action sets properties

protected:
    virtual void begin() {}
    virtual void apply(float t) = 0;
    float d_;
    double elapsed_ = 0;
    bool done_ = false;
};

template <class T>
ActionPtr fresh(const T& self) {
    auto c = std::make_shared<T>(self);
    return c;
}

// Relative move that adds up with other moves running on the node: it only ever applies
// its own increment, and lands exactly on start + delta when it runs alone.
class MoveBy : public Timed {
public:
    MoveBy(float d, Vec2 delta) : Timed(d), delta_(delta) {}
    // Clones are built from the constructor arguments, so they carry no progress and no target;
    // one object can drive only one node at a time.
    ActionPtr clone() const override { return std::make_shared<MoveBy>(d_, delta_); }

protected:
    void begin() override { start_ = prev_ = target_->position(); }
    // With delta (100, 0), half way p is start_ + 50; if another action then pushes the node by
    // 10, start_ shifts by 10 and the end point with it.
    void apply(float t) override {
        Vec2 cur = target_->position();
        start_ += cur - prev_;  // what others moved since our last step
        Vec2 p = start_ + delta_ * t;
        target_->setPosition(p);
        prev_ = p;
    }
    Vec2 delta_, start_, prev_;
};

// The distance is fixed once in begin(), so moves by others shift the end point as they do for
// MoveBy; the node lands on to_ only when it moves alone.
class MoveTo : public MoveBy {
public:
    MoveTo(float d, Vec2 to) : MoveBy(d, {}), to_(to) {}
    ActionPtr clone() const override { return std::make_shared<MoveTo>(d_, to_); }

protected:
    void begin() override {
        MoveBy::begin();
        delta_ = to_ - start_;
    }
    Vec2 to_;
};

class ScaleTo : public Timed {
public:
    ScaleTo(float d, float sx, float sy, bool relative)
        : Timed(d), sx_(sx), sy_(sy), relative_(relative) {}
    ActionPtr clone() const override { return std::make_shared<ScaleTo>(d_, sx_, sy_, relative_); }

protected:
    // A relative target is worked out from the scale at the start: factor 2 on a scale of 1.5 ends
    // at 3, an absolute 2 ends at 2. Each step overwrites the scale, so two scalings at once do
    // not add up.
    void begin() override {
        fx_ = target_->scaleX();
        fy_ = target_->scaleY();
        tx_ = relative_ ? fx_ * sx_ : sx_;
        ty_ = relative_ ? fy_ * sy_ : sy_;
    }
    void apply(float t) override {
        target_->setScale(fx_ + (tx_ - fx_) * t, fy_ + (ty_ - fy_) * t);
    }
    float sx_, sy_;
    bool relative_;
    float fx_ = 1, fy_ = 1, tx_ = 1, ty_ = 1;
};

class RotateBy : public Timed {
public:
    RotateBy(float d, float deg) : Timed(d), deg_(deg) {}
    ActionPtr clone() const override { return std::make_shared<RotateBy>(d_, deg_); }

protected:
    void begin() override { start_ = prev_ = target_->rotation(); }
    void apply(float t) override {
        start_ += target_->rotation() - prev_;
        prev_ = start_ + deg_ * t;
        target_->setRotation(prev_);
    }
    float deg_, start_ = 0, prev_ = 0;
};

class RotateTo : public Timed {
public:
    RotateTo(float d, float deg) : Timed(d), to_(deg) {}
    ActionPtr clone() const override { return std::make_shared<RotateTo>(d_, to_); }

protected:
    void begin() override { from_ = target_->rotation(); }
    // Plain interpolation that takes no shorter way round: from 350 to 10 degrees it turns back
    // through 180.
    void apply(float t) override { target_->setRotation(from_ + (to_ - from_) * t); }
    float to_, from_ = 0;
};

class FadeTo : public Timed {
public:
    FadeTo(float d, uint8_t to) : Timed(d), to_(to) {}
    ActionPtr clone() const override { return std::make_shared<FadeTo>(d_, to_); }

protected:
    void begin() override { from_ = target_->opacity(); }
    void apply(float t) override {
        target_->setOpacity(uint8_t(std::lround(from_ + (float(to_) - from_) * t)));
    }
    uint8_t to_;
    float from_ = 255;
};

class TintTo : public Timed {
public:
    TintTo(float d, Color3 to) : Timed(d), to_(to) {}
    ActionPtr clone() const override { return std::make_shared<TintTo>(d_, to_); }

protected:
    void begin() override { from_ = target_->color(); }
    void apply(float t) override {
        auto mix = [t](uint8_t a, uint8_t b) {
            return uint8_t(std::lround(a + (float(b) - float(a)) * t));
        };
        target_->setColor({mix(from_.r, to_.r), mix(from_.g, to_.g), mix(from_.b, to_.b)});
    }
    Color3 to_, from_;
};

class Delay : public Timed {
public:
    explicit Delay(float d) : Timed(d) {}
    ActionPtr clone() const override { return std::make_shared<Delay>(d_); }

protected:
    void apply(float) override {}
};

// --- instant actions --------------------------------------------------------------------

class Instant : public Action {
public:
    void start(Node* target) override {
        Action::start(target);
        done_ = false;
    }
    // Takes no time: dt goes back whole, so a sequence goes straight on to its next part in the
    // same step.
    float step(float dt) override {
        if (!done_) {
            done_ = true;
            fire();
        }
        return dt;
    }
    bool done() const override { return done_; }
    float duration() const override { return 0; }

protected:
    virtual void fire() = 0;
    bool done_ = false;
};

class Call : public Instant {
public:
    explicit Call(std::function<void(Node*)> fn) : fn_(std::move(fn)) {}
    ActionPtr clone() const override { return std::make_shared<Call>(fn_); }

protected:
    void fire() override {
        if (!fn_) return;
        auto fn = fn_;  // the call may stop (and free) this action
        fn(target_);
    }
    std::function<void(Node*)> fn_;
};

class RemoveSelf : public Instant {
public:
    ActionPtr clone() const override { return std::make_shared<RemoveSelf>(); }

protected:
    void fire() override { target_->removeFromParent(); }
};

class SetVisible : public Instant {
public:
    explicit SetVisible(bool v) : v_(v) {}
    ActionPtr clone() const override { return std::make_shared<SetVisible>(v_); }
    bool callsOut() const override { return false; }

protected:
    void fire() override { target_->setVisible(v_); }
    bool v_;
};

class Place : public Instant {
public:
    explicit Place(Vec2 p) : p_(p) {}
    ActionPtr clone() const override { return std::make_shared<Place>(p_); }
    bool callsOut() const override { return false; }

protected:
    void fire() override { target_->setPosition(p_); }
    Vec2 p_;
};

// --- composites -------------------------------------------------------------------------

std::vector<ActionPtr> cloneAll(const std::vector<ActionPtr>& v) {
    // Each part holds its own progress, so a cloned composite needs its own parts; shared ones
    // would be advanced by both.
    std::vector<ActionPtr> out;
    out.reserve(v.size());
    for (auto& a : v) out.push_back(a->clone());
    return out;
}

// Durations never change once an action is made, nor do the parts of a composite: the
// composites add theirs up once, not on every step that asks (a repeat or an easing asks
// its inner action on every step).

bool anyCallsOut(const std::vector<ActionPtr>& parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [](const ActionPtr& p) { return p->callsOut(); });
}

class Sequence : public Action {
public:
    explicit Sequence(std::vector<ActionPtr> parts) : parts_(std::move(parts)) {
        std::erase(parts_, nullptr);
        for (auto& p : parts_) duration_ += p->duration();
        callsOut_ = anyCallsOut(parts_);
    }
    ActionPtr clone() const override { return std::make_shared<Sequence>(cloneAll(parts_)); }
    void start(Node* target) override {
        Action::start(target);
        index_ = 0;
        partStarted_ = false;
    }
    void stop() override {
        Action::stop();
        if (index_ < parts_.size()) parts_[index_]->stop();
    }
    float step(float dt) override {
        while (index_ < parts_.size()) {
            Action& part = *parts_[index_];
            if (!partStarted_) {
                part.start(target_);
                partStarted_ = true;
            }
            float rest = part.step(dt);
            if (stopped_) return 0;  // a part removed the node or stopped us
            if (rest < 0) return -1;
            dt = rest;
            ++index_;
            partStarted_ = false;
        }
        return dt;
    }
    bool done() const override { return index_ >= parts_.size(); }
    float duration() const override { return duration_; }
    bool callsOut() const override { return callsOut_; }

private:
    std::vector<ActionPtr> parts_;
    float duration_ = 0;
    bool callsOut_ = false;
    size_t index_ = 0;
    bool partStarted_ = false;
};

class Spawn : public Action {
public:
    explicit Spawn(std::vector<ActionPtr> parts) : parts_(std::move(parts)) {
        std::erase(parts_, nullptr);
        for (auto& p : parts_) duration_ = std::max(duration_, p->duration());
        callsOut_ = anyCallsOut(parts_);
    }
    ActionPtr clone() const override { return std::make_shared<Spawn>(cloneAll(parts_)); }
    void start(Node* target) override {
        Action::start(target);
        for (auto& p : parts_) p->start(target);
        finished_.assign(parts_.size(), false);
        done_ = parts_.empty();
    }
    void stop() override {
        Action::stop();
        for (auto& p : parts_) p->stop();
    }
    float step(float dt) override {
        if (done_) return dt;
        float rest = std::numeric_limits<float>::max();
        bool all = true;
        for (size_t i = 0; i < parts_.size(); ++i) {
            if (finished_[i]) continue;
            float r = parts_[i]->step(dt);
            if (stopped_) return 0;
            if (r < 0) {
                all = false;
            } else {
                finished_[i] = true;
                rest = std::min(rest, r);
            }
        }
        if (!all) return -1;
        done_ = true;
        return rest == std::numeric_limits<float>::max() ? dt : rest;
    }
    bool done() const override { return done_; }
    float duration() const override { return duration_; }
    bool callsOut() const override { return callsOut_; }

private:
    std::vector<ActionPtr> parts_;
    float duration_ = 0;
    bool callsOut_ = false;
    std::vector<bool> finished_;
    bool done_ = false;
};

class Repeat : public Action {
public:
    Repeat(ActionPtr inner, int times)
        : inner_(std::move(inner)),
          innerDuration_(inner_ ? inner_->duration() : 0),
          times_(times) {}
    ActionPtr clone() const override { return std::make_shared<Repeat>(inner_->clone(), times_); }
    void start(Node* target) override {
        Action::start(target);
        count_ = 0;
        if (!forever() && times_ <= 0) return;
        inner_->start(target);
    }
    void stop() override {
        Action::stop();
        inner_->stop();
    }
    float step(float dt) override {
        if (done()) return dt;
        // An instant body repeated for ever runs once per frame instead of spinning.
        int budget = forever() ? (innerDuration_ <= 0 ? 1 : 1000) : times_;
        while (budget-- > 0) {
            float rest = inner_->step(dt);
            if (stopped_) return 0;
            if (rest < 0) return -1;
            ++count_;
            if (done()) return rest;
            inner_->start(target_);
            dt = rest;
            if (forever() && innerDuration_ <= 0) return -1;
        }
        return -1;
    }
    bool done() const override { return !forever() && count_ >= times_; }
    float duration() const override {
        return forever() ? std::numeric_limits<float>::infinity() : innerDuration_ * times_;
    }
    bool callsOut() const override { return inner_ && inner_->callsOut(); }

private:
    bool forever() const { return times_ < 0; }
    ActionPtr inner_;
    float innerDuration_;
    int times_;  // negative: for ever
    int count_ = 0;
};

enum class Ease { In, Out, InOut };

// At t = 0.5, In gives about 0.293, Out about 0.707 and InOut 0.5; all three run from 0 to 1
// without turning back, which Eased needs as it cannot step backwards.
float easeValue(Ease e, float t) {
    constexpr double half_pi = std::numbers::pi / 2;
    switch (e) {
        case Ease::In:
            return float(1.0 - std::cos(t * half_pi));
        case Ease::Out:
            return float(std::sin(t * half_pi));
        case Ease::InOut:
            return float(-0.5 * (std::cos(std::numbers::pi * t) - 1.0));
    }
    return t;
}

// Drives its inner action with eased time: the inner action sees steps that sum to the
// eased elapsed time, so easing works on any action, composites included.
class Eased : public Action {
public:
    Eased(ActionPtr inner, Ease e)
        : inner_(std::move(inner)), innerDuration_(inner_->duration()), ease_(e) {}
    ActionPtr clone() const override { return std::make_shared<Eased>(inner_->clone(), ease_); }
    void start(Node* target) override {
        Action::start(target);
        elapsed_ = innerElapsed_ = 0;
        done_ = false;
        inner_->start(target);
    }
    void stop() override {
        Action::stop();
        inner_->stop();
    }
    float step(float dt) override {
        if (done_) return dt;
        double d = innerDuration_;
        elapsed_ += dt;
        bool end = elapsed_ >= d - kEndSlack;
        double want = end ? d : d * easeValue(ease_, float(elapsed_ / d));
        float innerDt = float(want - innerElapsed_);
        if (end) innerDt += float(kEndSlack);  // make sure the inner action lands
        innerElapsed_ = want;
        float rest = inner_->step(std::max(0.0f, innerDt));
        if (stopped_) return 0;
        if (!end && rest < 0) return -1;
        done_ = true;
        return float(std::max(0.0, elapsed_ - d));
    }
    bool done() const override { return done_; }
    float duration() const override { return innerDuration_; }
    bool callsOut() const override { return inner_->callsOut(); }

private:
    ActionPtr inner_;
    float innerDuration_;
    Ease ease_;
    double elapsed_ = 0, innerElapsed_ = 0;
    bool done_ = false;
};

}  // namespace

ActionPtr moveBy(float d, Vec2 delta) {
    return std::make_shared<MoveBy>(d, delta);
}
ActionPtr moveTo(float d, Vec2 to) {
    return std::make_shared<MoveTo>(d, to);
}
ActionPtr scaleBy(float d, float s) {
    return std::make_shared<ScaleTo>(d, s, s, true);
}
ActionPtr scaleBy(float d, float sx, float sy) {
    return std::make_shared<ScaleTo>(d, sx, sy, true);
}
ActionPtr scaleTo(float d, float s) {
    return std::make_shared<ScaleTo>(d, s, s, false);
}
ActionPtr scaleTo(float d, float sx, float sy) {
    return std::make_shared<ScaleTo>(d, sx, sy, false);
}
ActionPtr rotateBy(float d, float degrees) {
    return std::make_shared<RotateBy>(d, degrees);
}
ActionPtr rotateTo(float d, float degrees) {
    return std::make_shared<RotateTo>(d, degrees);
}
ActionPtr fadeTo(float d, uint8_t opacity) {
    return std::make_shared<FadeTo>(d, opacity);
}
// Starts from the present opacity: a node to be faded in from nothing must be set to 0 first.
ActionPtr fadeIn(float d) {
    return fadeTo(d, 255);
}
ActionPtr fadeOut(float d) {
    return fadeTo(d, 0);
}
ActionPtr tintTo(float d, Color3 c) {
    return std::make_shared<TintTo>(d, c);
}
ActionPtr delay(float d) {
    return std::make_shared<Delay>(d);
}
ActionPtr sequence(std::vector<ActionPtr> actions) {
    return std::make_shared<Sequence>(std::move(actions));
}
ActionPtr spawn(std::vector<ActionPtr> actions) {
    return std::make_shared<Spawn>(std::move(actions));
}
ActionPtr repeat(ActionPtr a, int times) {
    // Negative counts mean for ever inside Repeat, so they are raised to 0 here; only
    // repeatForever passes -1.
    return std::make_shared<Repeat>(std::move(a), std::max(0, times));
}
ActionPtr repeatForever(ActionPtr a) {
    return std::make_shared<Repeat>(std::move(a), -1);
}
ActionPtr easeSineIn(ActionPtr a) {
    return std::make_shared<Eased>(std::move(a), Ease::In);
}
ActionPtr easeSineOut(ActionPtr a) {
    return std::make_shared<Eased>(std::move(a), Ease::Out);
}
ActionPtr easeSineInOut(ActionPtr a) {
    return std::make_shared<Eased>(std::move(a), Ease::InOut);
}
ActionPtr call(std::function<void(Node*)> fn) {
    return std::make_shared<Call>(std::move(fn));
}
ActionPtr removeSelf() {
    return std::make_shared<RemoveSelf>();
}
ActionPtr show() {
    return std::make_shared<SetVisible>(true);
}
ActionPtr hide() {
    return std::make_shared<SetVisible>(false);
}
ActionPtr place(Vec2 p) {
    return std::make_shared<Place>(p);
}

}  // namespace act

// --- the manager ----------------------------------------------------------------------------
//
// Targets are kept in the order their first action arrived, so a run replays in the same
// order every time (pointer-keyed containers would not). Removal only marks entries; they
// are swept after the step, and whatever they own is released last, because releasing an
// action's closure can free nodes whose destructors call back into the manager.
//
// A node keeps its target, and its place in the order, after its actions have ended; with
// thousands of balls that once ran an action, most targets are idle. The frame's pass and
// the sweep walk only the busy ones: those holding a slot, in the same order.

struct ActionManager::Impl {
    struct Slot {
        ActionPtr action;
        bool started = false;
        bool removed = false;
        bool fullFirstStep = true;  // added before this frame's timers: owes this frame's dt
        bool callsOut = true;       // action->callsOut()
    };
    struct Target {
        Node* node = nullptr;
        std::vector<Slot> slots;
        int live = 0;
        bool dead = false;
        bool busy = false;   // on the busy list
        uint64_t order = 0;  // arrival: the place in `targets`
    };
    std::vector<std::unique_ptr<Target>> targets;
    // Every target that holds a slot (and a few that have just lost their last one), in
    // the order of `targets`; and the dead ones not yet swept, in the order they died.
    std::vector<Target*> busy, dead;
    uint64_t nextOrder = 0;
    // While the frame's pass runs: where it is in `busy`.
    size_t passAt = 0;
    std::unordered_map<const Node*, Target*> byNode;
    bool inFrame = false;
    bool updating = false;
    int total = 0;
    // Slots removed and targets dead since the last sweep: a frame without any has
    // nothing to sweep.
    int unswept = 0;

    Target* find(const Node* n) const {
        auto it = byNode.find(n);
        return it == byNode.end() ? nullptr : it->second;
    }
    void removeSlot(Target& t, Slot& s) {
        if (s.removed) return;
        s.removed = true;
        ++unswept;
        s.action->stop();
        --t.live;
        --total;
    }
    void sweep();
    void stepTarget(Target& t, float dt);
    void makeBusy(Target* t) {
        if (t->busy) return;
        t->busy = true;
        auto at = std::lower_bound(busy.begin(), busy.end(), t->order,
                                   [](const Target* a, uint64_t o) { return a->order < o; });
        // A target placed before the one the pass is stepping waits for the next frame,
        // as it would in `targets`; one placed after it is reached in this one.
        if (updating && static_cast<size_t>(at - busy.begin()) <= passAt) ++passAt;
        busy.insert(at, t);
    }
};

ActionManager::ActionManager() : impl_(std::make_unique<Impl>()) {}
ActionManager::~ActionManager() {
    // Closures released here may free nodes that call back in: let them find nothing.
    auto doomed = std::move(impl_->targets);
    impl_->byNode.clear();
    impl_->busy.clear();
    impl_->dead.clear();
    doomed.clear();
}

void ActionManager::add(Node* node, ActionPtr action) {
    if (!VARNELLO_ASSERT(node, "run an action through the node it moves (Node::runAction)")) return;
    if (!action) return;
    Impl::Target* t = impl_->find(node);
    if (!t) {
        auto owned = std::make_unique<Impl::Target>();
        owned->node = node;
        owned->order = impl_->nextOrder++;
        t = owned.get();
        impl_->targets.push_back(std::move(owned));
        impl_->byNode[node] = t;
    }
    const bool callsOut = action->callsOut();
    t->slots.push_back({std::move(action), false, false, !impl_->inFrame, callsOut});
    impl_->makeBusy(t);
    ++t->live;
    ++impl_->total;
}

void ActionManager::removeAll(Node* node) {
    Impl::Target* t = impl_->find(node);
    if (!t) return;
    for (auto& s : t->slots) impl_->removeSlot(*t, s);
    t->dead = true;
    impl_->dead.push_back(t);
    ++impl_->unswept;
    impl_->byNode.erase(node);
    if (!impl_->updating) impl_->sweep();
}

void ActionManager::remove(Node* node, const ActionPtr& action) {
    Impl::Target* t = impl_->find(node);
    if (!t) return;
    for (auto& s : t->slots)
        if (s.action == action) impl_->removeSlot(*t, s);
}

int ActionManager::count(const Node* node) const {
    Impl::Target* t = impl_->find(node);
    return t ? t->live : 0;
}

int ActionManager::total() const {
    return impl_->total;
}

void ActionManager::beginFrame() {
    impl_->inFrame = true;
}

void ActionManager::Impl::stepTarget(Target& t, float dt) {
    // A node whose actions have all ended keeps its place in the order, with nothing to step.
    if (t.live == 0) return;
    size_t n = t.slots.size();  // actions added while stepping wait for the next frame
    // A live target's node is valid: its destructor marks the target dead. An extra
    // reference keeps it alive through its actions' callbacks (absent for a node that is
    // not owned by a shared_ptr yet, such as one still in its constructor). Actions that
    // only set the node's properties cannot release it, and most nodes run only those:
    // they are stepped without taking and dropping a reference for each.
    bool callsOut = false;
    for (size_t i = 0; i < n; ++i) callsOut |= !t.slots[i].removed && t.slots[i].callsOut;
    NodePtr keep = callsOut ? t.node->weak_from_this().lock() : nullptr;
    if (!t.node->isRunning()) return;
    for (size_t i = 0; i < n && !t.dead; ++i) {
        if (t.slots[i].removed) continue;
        // The slot keeps the action alive through its step: slots are only released by the
        // sweep, after the pass (a step that adds an action may move the slots, not free
        // them). No count of references is taken, nor dropped, for every step.
        Action* a = t.slots[i].action.get();
        float thisDt = dt;
        if (!t.slots[i].started) {
            t.slots[i].started = true;
            if (!t.slots[i].fullFirstStep) thisDt = 0;
            a->start(t.node);
        }
        float rest = a->step(thisDt);
        if (rest >= 0 && !t.slots[i].removed) removeSlot(t, t.slots[i]);
    }
}

void ActionManager::Impl::sweep() {
    if (unswept == 0) return;
    unswept = 0;
    std::vector<ActionPtr> released;  // freed after the containers are consistent again
    std::vector<std::unique_ptr<Target>> gone;
    if (!dead.empty()) {
        // Out of `targets` in their order there, which `dead` is sorted into.
        std::sort(dead.begin(), dead.end(),
                  [](const Target* a, const Target* b) { return a->order < b->order; });
        size_t w = 0, d = 0;
        for (size_t r = 0; r < targets.size(); ++r) {
            if (d < dead.size() && targets[r].get() == dead[d]) {
                gone.push_back(std::move(targets[r]));
                ++d;
                continue;
            }
            targets[w++] = std::move(targets[r]);
        }
        targets.resize(w);
        dead.clear();
    }
    size_t w = 0;
    for (size_t r = 0; r < busy.size(); ++r) {
        Target* t = busy[r];
        if (t->dead) continue;  // in `gone`
        size_t ws = 0;
        for (size_t i = 0; i < t->slots.size(); ++i) {
            if (t->slots[i].removed)
                released.push_back(std::move(t->slots[i].action));
            else
                t->slots[ws++] = std::move(t->slots[i]);
        }
        t->slots.resize(ws);
        if (ws == 0)
            t->busy = false;
        else
            busy[w++] = t;
    }
    busy.resize(w);
    // `released` and `gone` die here, after the bookkeeping is done.
}

void ActionManager::update(float dt) {
    if (impl_->updating) return;
    impl_->updating = true;
    // From here on, new actions owe the whole of the next frame.
    impl_->inFrame = false;
    // Targets made during the pass wait for the next frame: they come last in `busy`.
    const uint64_t newer = impl_->nextOrder;
    auto& busy = impl_->busy;
    for (impl_->passAt = 0; impl_->passAt < busy.size(); ++impl_->passAt) {
        Impl::Target* t = busy[impl_->passAt];
        if (t->order >= newer) break;
        if (!t->dead) impl_->stepTarget(*t, dt);
    }
    impl_->sweep();
    impl_->updating = false;
}

}  // namespace eng
