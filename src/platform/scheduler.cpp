#include "platform/scheduler.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/assert.h"

namespace eng {

namespace {
// Float frame dts summed in doubles: 60 frames of 1/60 s must reach a 1 s interval.
constexpr double kSlack = 1e-5;
}  // namespace

// Timers and updates are kept in the order they were scheduled (deterministic replays);
// removal marks them and a sweep after the frame's pass drops them. Functions are held by
// shared_ptr so a timer that unschedules itself keeps running to its end.
struct Scheduler::Impl {
    struct Timer {
        Node* owner = nullptr;
        std::string name;
        std::shared_ptr<TimerFn> fn;
        double interval = 0, delay = 0, elapsed = 0;
        bool once = false, inDelay = false, removed = false;
    };
    struct Update {
        Node* owner = nullptr;
        std::shared_ptr<TimerFn> fn;
        bool removed = false;
    };
    std::vector<std::unique_ptr<Timer>> timers;
    std::vector<std::unique_ptr<Update>> updates;
    std::unordered_map<const Node*, std::vector<Timer*>> byOwner;
    std::unordered_map<const Node*, Update*> updateOf;
    bool updating = false;
    int live = 0;

    Timer* find(const Node* owner, const std::string& name) const {
        auto it = byOwner.find(owner);
        if (it == byOwner.end()) return nullptr;
        for (Timer* t : it->second)
            if (t->name == name) return t;
        return nullptr;
    }
    void drop(Timer* t) {
        if (t->removed) return;
        t->removed = true;
        --live;
        auto it = byOwner.find(t->owner);
        if (it == byOwner.end()) return;
        std::erase(it->second, t);
        if (it->second.empty()) byOwner.erase(it);
    }
    void fire(Timer& t, float dt);
    void sweep();
};

Scheduler::Scheduler() : impl_(std::make_unique<Impl>()) {}

Scheduler::~Scheduler() {
    auto timers = std::move(impl_->timers);
    auto updates = std::move(impl_->updates);
    impl_->byOwner.clear();
    impl_->updateOf.clear();
}

void Scheduler::schedule(Node* owner, const std::string& name, TimerFn fn, float interval,
                         float delay, bool once) {
    if (!VARNELLO_ASSERT(owner, "schedule a timer through the node it belongs to (Node::schedule)"))
        return;
    if (Impl::Timer* t = impl_->find(owner, name)) {
        // Rescheduling keeps the time already gathered, so a pace change does not reset
        // the phase of the timer.
        t->fn = std::make_shared<TimerFn>(std::move(fn));
        t->interval = std::max(0.0f, interval);
        t->once = once;
        return;
    }
    auto t = std::make_unique<Impl::Timer>();
    t->owner = owner;
    t->name = name;
    t->fn = std::make_shared<TimerFn>(std::move(fn));
    t->interval = std::max(0.0f, interval);
    t->delay = std::max(0.0f, delay);
    t->inDelay = delay > 0 || once;
    t->once = once;
    impl_->byOwner[owner].push_back(t.get());
    impl_->timers.push_back(std::move(t));
    ++impl_->live;
}

void Scheduler::unschedule(Node* owner, const std::string& name) {
    if (Impl::Timer* t = impl_->find(owner, name)) impl_->drop(t);
    if (!impl_->updating) impl_->sweep();
}

bool Scheduler::isScheduled(const Node* owner, const std::string& name) const {
    return impl_->find(owner, name) != nullptr;
}

void Scheduler::unscheduleAll(Node* owner) {
    auto it = impl_->byOwner.find(owner);
    if (it != impl_->byOwner.end()) {
        std::vector<Impl::Timer*> list = it->second;
        for (Impl::Timer* t : list) impl_->drop(t);
    }
    unscheduleUpdate(owner);
}

void Scheduler::scheduleUpdate(Node* owner, TimerFn fn) {
    if (!VARNELLO_ASSERT(owner, "schedule an update through its node (Node::scheduleUpdate)"))
        return;
    auto it = impl_->updateOf.find(owner);
    if (it != impl_->updateOf.end()) {
        it->second->fn = std::make_shared<TimerFn>(std::move(fn));
        return;
    }
    auto u = std::make_unique<Impl::Update>();
    u->owner = owner;
    u->fn = std::make_shared<TimerFn>(std::move(fn));
    impl_->updateOf[owner] = u.get();
    impl_->updates.push_back(std::move(u));
}

void Scheduler::unscheduleUpdate(Node* owner) {
    auto it = impl_->updateOf.find(owner);
    if (it == impl_->updateOf.end()) return;
    it->second->removed = true;
    impl_->updateOf.erase(it);
    if (!impl_->updating) impl_->sweep();
}

int Scheduler::timerCount() const {
    return impl_->live;
}

void Scheduler::Impl::fire(Timer& t, float dt) {
    // Owners unschedule everything in their destructor, so the pointer is valid here;
    // the reference keeps the owner alive through its own timer.
    NodePtr keep = t.owner->weak_from_this().lock();
    if (!t.owner->isRunning()) return;
    t.elapsed += dt;
    double due = t.inDelay ? t.delay : t.interval;
    if (t.elapsed + kSlack < due) return;
    double gathered = t.elapsed;
    t.elapsed -= due;
    // At most one firing per frame; a timer faster than the frame fires every frame
    // rather than building an ever-growing backlog.
    if (t.elapsed > t.interval) t.elapsed = t.interval;
    if (t.elapsed < 0) t.elapsed = 0;
    t.inDelay = false;
    std::shared_ptr<TimerFn> fn = t.fn;
    if (t.once) drop(&t);
    if (*fn) (*fn)(float(gathered));
}

void Scheduler::Impl::sweep() {
    std::vector<std::unique_ptr<Timer>> goneTimers;
    std::vector<std::unique_ptr<Update>> goneUpdates;
    auto split = [](auto& v, auto& gone) {
        size_t w = 0;
        for (size_t r = 0; r < v.size(); ++r) {
            if (v[r]->removed)
                gone.push_back(std::move(v[r]));
            else
                v[w++] = std::move(v[r]);
        }
        v.resize(w);
    };
    split(timers, goneTimers);
    split(updates, goneUpdates);
    // Released closures may free nodes that call back in; the lists are consistent now.
}

void Scheduler::update(float dt) {
    if (impl_->updating) return;
    impl_->updating = true;
    // Entries added during this pass were scheduled at this frame's time: they start
    // gathering time next frame.
    size_t nu = impl_->updates.size();
    for (size_t i = 0; i < nu; ++i) {
        Impl::Update& u = *impl_->updates[i];
        if (u.removed) continue;
        NodePtr keep = u.owner->weak_from_this().lock();
        if (!u.owner->isRunning()) continue;
        std::shared_ptr<TimerFn> fn = u.fn;
        if (*fn) (*fn)(dt);
    }
    size_t nt = impl_->timers.size();
    for (size_t i = 0; i < nt; ++i) {
        Impl::Timer& t = *impl_->timers[i];
        if (!t.removed) impl_->fire(t, dt);
    }
    impl_->sweep();
    impl_->updating = false;
}

}  // namespace eng
