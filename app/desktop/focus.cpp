/*
 * Lets keys and a gamepad reach the buttons of the top-most screen by drawing a ring around one of
 * them. The targets are worked out afresh from the screen's query whenever they are needed: its
 * live controls and the list entries in view, sorted in reading order. The ring remembers a screen
 * and a target's name rather than a position, so it follows a button that moves and goes away when
 * the button or the screen does. move() picks a target, refresh() keeps the ring on it frame by
 * frame, and current() tells the caller where to tap.
 */
#include "focus.h"

#include <algorithm>
#include <cmath>

#include "challenge/cha_game_query.h"
#include "challenge/challenge_query.h"
#include "endless/run_query.h"
#include "overlay.h"
#include "platform/widgets.h"
#include "progression/alert_query.h"
#include "progression/daily_query.h"
#include "progression/store_query.h"
#include "progression/upgrade_query.h"

namespace host {
namespace {

// Drawn under the host's own overlays, above every screen of the game.
constexpr int kRingZOrder = kOverlayZOrder - 1;
constexpr eng::Color3 kRingColor{0xff, 0xd3, 0x00};
constexpr float kRingWidth = 1.5f;     // design units
constexpr float kDefaultSide = 30.0f;  // a control with no box of its own
// Targets whose centres are this close in height read as one row.
constexpr float kRowTolerance = 8.0f;

// The names a screen's query answers to, by the kind of screen.
std::vector<const char*> controlNames(const query::ScreenQuery& q) {
    // A screen kind not listed here yields no names, so it gets no control targets. A new button
    // has to be added to its screen's list before the ring can reach it.
    if (dynamic_cast<const RunQuery*>(&q))
        return {"pop_up",  "revive",     "skip", "settings",  "sound",   "vibe",     "pause",
                "restart", "multiplier", "gift", "customize", "upgrade", "challenge"};
    if (dynamic_cast<const ChaGameQuery*>(&q)) return {"back", "close", "retry"};
    if (dynamic_cast<const ChallengeQuery*>(&q)) return {"close", "play"};
    if (dynamic_cast<const StoreQuery*>(&q))
        return {"close", "tab_balls", "tab_themes", "unlock", "video"};
    if (dynamic_cast<const UpgradeQuery*>(&q)) return {"close", "balls", "speed", "power", "video"};
    if (dynamic_cast<const DailyQuery*>(&q)) return {"claim", "close"};
    if (dynamic_cast<const AlertQuery*>(&q)) return {"later", "now"};
    return {};
}

// The entries of the lists a screen shows, where a tap on them lands inside the list.
void addListEntries(const query::ScreenQuery& q, std::vector<FocusTarget>& out) {
    if (auto* store = dynamic_cast<const StoreQuery*>(&q)) {
        if (store->hint_open()) return;  // the hint panel takes every tap
        for (auto which : {StoreQuery::List::Balls, StoreQuery::List::Themes}) {
            const eng::ScrollView& list = store->list(which);
            if (!list.visible()) continue;
            std::vector<StoreQuery::Entry> entries = store->entries(which);
            for (size_t k = 0; k < entries.size(); ++k) {
                // An entry may have no cell position, and one scrolled out of the list's area
                // fails acceptsPoint; both are passed over.
                const auto& cell = entries[k].cell;
                if (cell && list.acceptsPoint(*cell))
                    out.push_back({"cell" + std::to_string(k), *cell, {}});
            }
        }
    } else if (auto* challenges = dynamic_cast<const ChallengeQuery*>(&q)) {
        if (challenges->panel_open()) return;
        const eng::Node& screen = challenges->screen_node();
        for (int k = 0; k < challenges->challenge_count(); ++k) {
            auto tile = challenges->tile(k);
            if (!tile) continue;
            // Only the tiles the list's window shows.
            bool inView = false;
            // Walks the screen's whole node tree for a visible list that accepts the tile's point,
            // and does no more tests once one has been found.
            std::function<void(const eng::Node&)> look = [&](const eng::Node& n) {
                if (inView) return;
                if (auto* list = dynamic_cast<const eng::ScrollView*>(&n))
                    inView = list->visible() && list->acceptsPoint(*tile);
                for (const auto& child : n.children()) look(*child);
            };
            look(screen);
            if (inView) out.push_back({"tile" + std::to_string(k), *tile, {}});
        }
    }
}

// Gives null for a null screen as well as for one that is not readable, so callers can pass
// either.
const query::ScreenQuery* queryOf(const eng::Node* screen) {
    auto* readable = dynamic_cast<const query::Readable*>(screen);
    return readable ? &readable->query() : nullptr;
}

// Scene y grows upwards, so the larger y comes first. Centres at heights 100 and 95 share a row
// and go left to right; at 100 and 90 the higher one comes first whatever its x. Targets that
// compare equal keep the order they were added in.
void sortInReadingOrder(std::vector<FocusTarget>& targets) {
    std::stable_sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
        if (std::fabs(a.world.y - b.world.y) > kRowTolerance) return a.world.y > b.world.y;
        return a.world.x < b.world.x;
    });
}

// Searches from the last child, the top-most, down. The ring is a child of the scene too, but it
// is a plain node without a query, so it is never taken for a screen.
const eng::Node* topReadable(const eng::Scene& scene) {
    const auto& children = scene.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const eng::Node& child = **it;
        if (child.isRunning() && child.visible() && queryOf(&child)) return &child;
    }
    return nullptr;
}

std::vector<FocusTarget> targetsOf(const eng::Node* screen) {
    std::vector<FocusTarget> out;
    const query::ScreenQuery* q = queryOf(screen);
    if (!q) return out;
    for (const char* name : controlNames(*q)) {
        query::Control c = q->control(name);
        if (c.live) out.push_back({name, c.world, c.size});
    }
    addListEntries(*q, out);
    sortInReadingOrder(out);
    return out;
}

}  // namespace

const eng::Node* topScreen(const eng::Scene& scene) {
    return topReadable(scene);
}

std::vector<FocusTarget> focusTargets(const eng::Scene& scene) {
    return targetsOf(topReadable(scene));
}

FocusRing::FocusRing(eng::Engine& engine) : engine_(engine) {}

FocusRing::~FocusRing() {
    clear();
}

// The pointer is borrowed from the director, which owns the running scene, so it is fetched anew
// for each use and not stored. Null when no scene runs.
eng::Scene* FocusRing::scene() const {
    return engine_.director().runningScene().get();
}

const eng::Node* FocusRing::topScreen() const {
    eng::Scene* s = scene();
    return s ? topReadable(*s) : nullptr;
}

bool FocusRing::move(int step) {
    const eng::Node* screen = topScreen();
    std::vector<FocusTarget> targets = targetsOf(screen);
    if (targets.empty()) {
        clear();
        return false;
    }
    int n = static_cast<int>(targets.size());
    int at = -1;
    // The old place counts just on the same screen; on another one a button of the same name must
    // not carry it over.
    if (screen == screen_)
        for (int i = 0; i < n; ++i)
            if (targets[i].name == name_) at = i;
    // With no place yet, a forward step starts at the first target and a backward one at the last.
    // Otherwise it wraps: of 5 targets, 4 + 1 gives 0, and 0 - 1 gives 4. The second + n is needed
    // because % keeps the minus sign in C++.
    int next = at < 0 ? (step >= 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    screen_ = screen;
    name_ = targets[next].name;
    place(targets[next]);
    return true;
}

std::optional<FocusTarget> FocusRing::current() const {
    // screen_ may point to a screen that is already gone, so it is compared with the present top
    // screen before anything reads through it.
    if (!screen_ || name_.empty() || topScreen() != screen_) return std::nullopt;
    for (const FocusTarget& t : targetsOf(screen_))
        if (t.name == name_) return t;
    return std::nullopt;
}

// Takes the ring off the scene but keeps its node, which place() uses again.
void FocusRing::clear() {
    screen_ = nullptr;
    name_.clear();
    if (ring_ && ring_->parent()) ring_->removeFromParent();
}

void FocusRing::refresh() {
    if (name_.empty()) return;
    if (auto t = current()) {
        place(*t);
    } else {
        clear();
    }
}

void FocusRing::place(const FocusTarget& target) {
    eng::Scene* s = scene();
    if (!s) return;
    // List entries come with an empty size and get a square of the default side.
    float w = target.size.width > 0 ? target.size.width : kDefaultSide;
    float h = target.size.height > 0 ? target.size.height : kDefaultSide;
    if (!ring_) ring_ = std::make_shared<eng::Node>(engine_);
    // The edges are built anew on each call, since the target's size may have changed.
    ring_->removeAllChildren();
    const float t = kRingWidth;
    struct Edge {
        float x, y, w, h;
    };
    // Four bars just outside the box: bottom, top, left, right. For a box of 30 by 20 the bottom
    // bar starts at (-16.5, -11.5) and is 33 wide, covering both corners, while the side bars are
    // 20 high and fit between.
    for (Edge e :
         {Edge{-w / 2 - t, -h / 2 - t, w + 2 * t, t}, Edge{-w / 2 - t, h / 2, w + 2 * t, t},
          Edge{-w / 2 - t, -h / 2, t, h}, Edge{w / 2, -h / 2, t, h}}) {
        auto edge = FilledRect::create(engine_, {e.w, e.h}, kRingColor, 255);
        edge->setAnchor({0, 0});
        edge->setPosition({e.x, e.y});
        ring_->addChild(edge);
    }
    ring_->setPosition(target.world);
    // The ring joins the scene once and is moved over when another scene runs.
    if (ring_->parent() != s) {
        if (ring_->parent()) ring_->removeFromParent();
        s->addChild(ring_, kRingZOrder);
    }
}

}  // namespace host
