/*
 * Routes a single finger's touch to the listeners registered by nodes. A begin walks a snapshot of
 * the listeners in service order until one handler takes the touch; its id stays in `current`, and
 * later moves, the end or a cancel look the listener up by that id. Removal only marks a listener,
 * and `sweep` frees the marked ones once no begin is being served, so the walk's raw pointers stay
 * valid.
 */
#include "platform/touch.h"

#include <algorithm>
#include <unordered_map>

#include "platform/assert.h"
#include "platform/node.h"

namespace eng {

struct TouchDispatcher::Impl {
    struct Listener {
        int id = 0;
        Node* owner = nullptr;
        int priority = 0;
        bool widget = false;
        unsigned order = 0;  // when it was added
        // Shared so that a dispatch can hold its own reference: a handler that removes its
        // listener may free the Listener while the handler still runs.
        std::shared_ptr<TouchHandlers> handlers;
        bool removed = false;
    };
    std::vector<std::unique_ptr<Listener>> listeners;
    std::function<void(TouchPhase, Vec2)> observer;
    int nextId = 1;
    unsigned nextOrder = 0;
    // An id, not a pointer: if the listener is removed mid-touch, `byId` stops finding it and the
    // rest of the touch goes to nobody.
    int current = 0;  // listener holding the touch in progress, 0: none
    Touch touch;
    bool dispatching = false;

    Listener* byId(int id) {
        for (auto& l : listeners)
            if (l->id == id && !l->removed) return l.get();
        return nullptr;
    }
    std::vector<Listener*> serviceOrder();
    void sweep();
    // The holder of the current touch, alive and running, or nothing.
    Listener* holder(NodePtr& keep) {
        Listener* l = current ? byId(current) : nullptr;
        if (!l) return nullptr;
        // The caller's `keep` holds the owner until the handler has returned, even if the handler
        // drops the last other reference to it.
        keep = l->owner->weak_from_this().lock();
        // `current` is left alone here, so an owner that runs again before the touch ends gets the
        // later moves.
        if (!l->owner->isRunning()) return nullptr;
        return l;
    }
};

namespace {

// Drawing order of every node under the root, for "topmost widget first".
void drawingOrder(const Node* n, std::unordered_map<const Node*, int>& out, int& counter) {
    const auto& kids = n->children();
    size_t i = 0;
    // Relies on children being sorted by z order. Children at z -1, 0 and 2, without children of
    // their own, rank 0, 2 and 3, and the node itself 1.
    for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i)
        drawingOrder(kids[i].get(), out, counter);
    out[n] = counter++;
    for (; i < kids.size(); ++i) drawingOrder(kids[i].get(), out, counter);
}

const Node* rootOf(const Node* n) {
    while (n->parent()) n = n->parent();
    return n;
}

}  // namespace

std::vector<TouchDispatcher::Impl::Listener*> TouchDispatcher::Impl::serviceOrder() {
    std::vector<Listener*> fixedNeg, widgets, fixedPos;
    for (auto& l : listeners) {
        if (l->removed) continue;
        if (l->widget)
            widgets.push_back(l.get());
        else
            (l->priority < 0 ? fixedNeg : fixedPos).push_back(l.get());
    }
    // Orders are unique, so there are no ties. Priorities 0, 0 and 2 added in that sequence are
    // served second, first, third.
    auto byPriority = [](Listener* a, Listener* b) {
        return a->priority != b->priority ? a->priority < b->priority : a->order > b->order;
    };
    std::sort(fixedNeg.begin(), fixedNeg.end(), byPriority);
    std::sort(fixedPos.begin(), fixedPos.end(), byPriority);
    if (widgets.size() > 1) {
        std::unordered_map<const Node*, int> rank;
        int counter = 0;
        // Owners may sit in separate trees. Each root is numbered once and the counter runs on, so
        // ranks never collide between trees.
        std::vector<const Node*> roots;
        for (Listener* w : widgets) {
            const Node* r = rootOf(w->owner);
            if (std::find(roots.begin(), roots.end(), r) == roots.end()) {
                roots.push_back(r);
                drawingOrder(r, rank, counter);
            }
        }
        // Two widget listeners of one owner have equal rank; the stable sort keeps them in the
        // order they were added.
        std::stable_sort(widgets.begin(), widgets.end(),
                         [&](Listener* a, Listener* b) { return rank[a->owner] > rank[b->owner]; });
    }
    std::vector<Listener*> all = std::move(fixedNeg);
    all.insert(all.end(), widgets.begin(), widgets.end());
    all.insert(all.end(), fixedPos.begin(), fixedPos.end());
    return all;
}

void TouchDispatcher::Impl::sweep() {
    if (dispatching) return;
    // Destroyed on return, after the resize below. With A, B, C and B removed, B lands here and
    // the list closes up to A, C, order kept.
    std::vector<std::unique_ptr<Listener>> gone;
    size_t w = 0;
    for (size_t r = 0; r < listeners.size(); ++r) {
        if (listeners[r]->removed)
            gone.push_back(std::move(listeners[r]));
        else
            listeners[w++] = std::move(listeners[r]);
    }
    listeners.resize(w);
    // Handlers released here may free nodes that call back in; the list is consistent.
}

TouchDispatcher::TouchDispatcher() : impl_(std::make_unique<Impl>()) {}
TouchDispatcher::~TouchDispatcher() {
    // Handlers freed here may destroy nodes that call `remove`; they then find an empty list, not
    // one half destroyed.
    auto gone = std::move(impl_->listeners);
    impl_->listeners.clear();
}

static int addListener(TouchDispatcher::Impl& impl, Node* owner, int priority, bool widget,
                       TouchHandlers handlers) {
    auto l = std::make_unique<TouchDispatcher::Impl::Listener>();
    // Ids start at 1, which leaves 0 free to mean no listener.
    l->id = impl.nextId++;
    l->owner = owner;
    l->priority = priority;
    l->widget = widget;
    l->order = impl.nextOrder++;
    l->handlers = std::make_shared<TouchHandlers>(std::move(handlers));
    int id = l->id;
    impl.listeners.push_back(std::move(l));
    return id;
}

int TouchDispatcher::add(Node* owner, int priority, TouchHandlers handlers) {
    if (!VARNELLO_ASSERT(owner, "add a touch listener through the node that owns it")) return 0;
    return addListener(*impl_, owner, priority, false, std::move(handlers));
}

int TouchDispatcher::addWidget(Node* owner, TouchHandlers handlers) {
    if (!VARNELLO_ASSERT(owner, "add a widget listener through the widget that owns it")) return 0;
    return addListener(*impl_, owner, 0, true, std::move(handlers));
}

void TouchDispatcher::remove(int id) {
    // An unknown or already removed id marks nothing. The holder of the current touch gets no
    // `cancelled` call when it is removed.
    if (auto* l = impl_->byId(id)) l->removed = true;
    impl_->sweep();
}

void TouchDispatcher::removeAll(Node* owner) {
    for (auto& l : impl_->listeners)
        if (l->owner == owner) l->removed = true;
    impl_->sweep();
}

void TouchDispatcher::setObserver(std::function<void(TouchPhase, Vec2)> observer) {
    impl_->observer = std::move(observer);
}

void TouchDispatcher::touchBegan(Vec2 p) {
    if (impl_->observer) impl_->observer(TouchPhase::Began, p);
    if (impl_->current) cancelCurrent();  // one finger: a new touch ends the old one
    impl_->touch = {p, p, p};
    // Until this is cleared, `sweep` does nothing, so handlers may remove any listener, their own
    // included. Listeners they add are not in the snapshot and wait for the next touch.
    impl_->dispatching = true;
    for (Impl::Listener* l : impl_->serviceOrder()) {
        if (l->removed) continue;  // removed by a handler served before it
        // Owners remove their listeners in their destructor: the pointer is valid.
        NodePtr keep = l->owner->weak_from_this().lock();
        if (!l->owner->isRunning()) continue;
        std::shared_ptr<TouchHandlers> h = l->handlers;
        if (h->began && h->began(impl_->touch)) {
            impl_->current = l->id;
            break;
        }
    }
    impl_->dispatching = false;
    impl_->sweep();
}

void TouchDispatcher::touchMoved(Vec2 p) {
    if (impl_->observer) impl_->observer(TouchPhase::Moved, p);
    Touch& t = impl_->touch;
    // Updated even when nobody holds the touch. A begin at y 10 and moves to 15 and 20 leave
    // previous 15 and start 10.
    t.previousLocation = t.location;
    t.location = p;
    NodePtr keep;
    Impl::Listener* l = impl_->holder(keep);
    if (!l) return;
    std::shared_ptr<TouchHandlers> h = l->handlers;
    Touch copy = t;
    if (h->moved) h->moved(copy);
}

void TouchDispatcher::touchEnded(Vec2 p) {
    if (impl_->observer) impl_->observer(TouchPhase::Ended, p);
    Touch& t = impl_->touch;
    t.previousLocation = t.location;
    t.location = p;
    NodePtr keep;
    Impl::Listener* l = impl_->holder(keep);
    // Cleared after the lookup, which needs it, but before the handler runs: a handler that calls
    // `cancelCurrent` is not told twice, and a touch it begins is not wiped out afterwards.
    impl_->current = 0;
    if (!l) return;
    std::shared_ptr<TouchHandlers> h = l->handlers;
    Touch copy = t;
    if (h->ended) h->ended(copy);
}

void TouchDispatcher::touchCancelled() {
    // A cancel brings no point, so the observer hears (0, 0), while the handler gets the last
    // known location.
    if (impl_->observer) impl_->observer(TouchPhase::Cancelled, {});
    cancelCurrent();
}

// Does not tell the observer, as the host delivered nothing. Without a running holder it only
// clears `current`.
void TouchDispatcher::cancelCurrent() {
    NodePtr keep;
    Impl::Listener* l = impl_->holder(keep);
    impl_->current = 0;
    if (!l) return;
    std::shared_ptr<TouchHandlers> h = l->handlers;
    Touch copy = impl_->touch;
    if (h->cancelled) h->cancelled(copy);
}

}  // namespace eng
