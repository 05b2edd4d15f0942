/*
 * Hashes the visible scene tree into one 64-bit number and decides from it whether a frame is
 * drawn. sceneDigest walks the tree depth first, feeding what visible nodes show into Fnv and
 * noting bodies in flight on the way; shouldDraw compares the result with the digest of the last
 * drawn frame. A skipped frame leaves that stored digest alone, so its change stays pending until
 * a later frame draws it.
 */
#include "frame_skip.h"

#include <cstring>
#include <string>

#include "platform/physics.h"

namespace host {
namespace {

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void add(const T& v) {
        bytes(&v, sizeof v);
    }
    // The length goes in first, so "ab" then "c" hashes differently from "a" then "bc". Without
    // this overload the template would hash the string object's own bytes, not its text.
    void add(const std::string& s) {
        add(s.size());
        bytes(s.data(), s.size());
    }
};

bool inFlight(const eng::Node& n) {
    const eng::PhysicsBody* b = n.physicsBody();
    if (!b || !b->isDynamic() || !b->isEnabled()) return false;
    eng::Vec2 v = b->velocity();
    return v.x != 0 || v.y != 0;
}

void digest(const eng::Node& n, Fnv& f, bool& moving) {
    if (!n.visible()) return;
    // Noted before the opacity test below, so a faded-out node's moving body still counts.
    moving = moving || inFlight(n);
    const auto& children = n.children();
    // A faded-out node draws nothing of its own (opacity is not inherited), so its
    // animations only count through the children it carries.
    if (n.opacity() == 0 && children.empty()) return;
    eng::Affine t = n.nodeToParentTransform();
    f.add(t.a), f.add(t.b), f.add(t.c), f.add(t.d), f.add(t.tx), f.add(t.ty);
    f.add(n.anchor().x), f.add(n.anchor().y);
    f.add(n.contentSize().width), f.add(n.contentSize().height);
    eng::Color3 c = n.color();
    f.add(c.r), f.add(c.g), f.add(c.b), f.add(n.opacity());
    f.add(n.frameName());
    if (const std::string* text = n.text()) f.add(*text);
    f.add(children.size());
    for (const auto& child : children) digest(*child, f, moving);
}

}  // namespace

uint64_t sceneDigest(const eng::Node& root, bool* moving) {
    Fnv f;
    bool inMotion = false;
    digest(root, f, inMotion);
    if (moving) *moving = inMotion;
    return f.h;
}

bool FrameSkip::shouldDraw(uint64_t digest, double now, bool forced, bool moving) {
    bool changed = !drawnOnce_ || digest != lastDigest_;
    bool stale = now - lastDraw_ >= kMaxStill;
    bool draw = forced || stale;
    if (!draw && changed) {
        // Left alone, a looping decoration need not run at the full frame rate.
        bool idle = !moving && now - lastInput_ >= kIdleAfter;
        // From idleCount_ 0, changed idle frames count 1, 2 and 3 and are skipped; the fourth is
        // drawn.
        draw = !idle || ++idleCount_ % kIdleStride == 0;
    }
    if (!draw) return false;
    drawnOnce_ = true;
    lastDigest_ = digest;
    lastDraw_ = now;
    return true;
}

}  // namespace host
