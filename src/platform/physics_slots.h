// Where bodies live: each body and its one shape share a slot, and slots come in chunks that
// never move. Engine internals, for the physics files only.
#pragma once

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VARNELLO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNELLO_ASAN 1
#endif
#endif
#ifdef VARNELLO_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace eng::physics {

// A body and its one shape, side by side. Chipmunk's passes over every body of a space
// (velocities, positions, impulses) and over every shape run each step; made one by one
// with cpBodyNew and cpShapeNew, a ball's objects landed wherever the heap had room between
// nodes, sprites and records, and those passes touched that much more memory.
template <class Shape>
struct Slot {
    cpBody body;
    Shape shape;
};
using CircleSlot = Slot<cpCircleShape>;
using PolySlot = Slot<cpPolyShape>;  // boxes and polygons
static_assert(offsetof(CircleSlot, body) == 0 && offsetof(PolySlot, body) == 0);

// Slots of one kind, in chunks that never move (a space keeps pointers to the bodies and
// shapes) and are given back only when the pool goes (BodySlots). The slot freed last is handed out
// first, while it is likely still in the cache. Not thread-safe: bodies are made and freed on the
// main thread.
//
// With AddressSanitizer, a free slot is poisoned, so a body or shape used after its
// PhysicsBody is gone is reported, and it waits behind the other freed slots before it is
// handed out again, as freed heap memory waits in ASan's quarantine.
template <class S>
class SlotPool {
public:
    SlotPool() = default;
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;
    ~SlotPool() {
        for (auto& chunk : chunks_) unpoison(chunk.get(), kChunkSlots * sizeof(S));
    }
    // A zeroed slot, as cpBodyAlloc and the shape allocators' calloc give.
    S* take() {
        S* s;
        if (!free_.empty()) {
            s = free_.back();
            free_.pop_back();
        } else {
            if (chunks_.empty() || used_ == kChunkSlots) {
                chunks_.emplace_back(new S[kChunkSlots]);
                poison(chunks_.back().get(), kChunkSlots * sizeof(S));
                used_ = 0;
            }
            s = &chunks_.back()[used_++];
        }
        unpoison(s, sizeof(S));
        std::memset(static_cast<void*>(s), 0, sizeof(S));
        return s;
    }
    // Takes back a slot whose body and shape are destroyed.
    void give(S* s) {
        poison(s, sizeof(S));
#ifdef VARNELLO_ASAN
        waiting_.push_back(s);
        if (waiting_.size() <= kQuarantineSlots) return;
        s = waiting_.front();
        waiting_.pop_front();
#endif
        free_.push_back(s);
    }

private:
    // 128 balls' slots are 63 KB: small enough to come from the heap, few enough chunks
    // for thousands of balls.
    static constexpr size_t kChunkSlots = 128;
#ifdef VARNELLO_ASAN
    static constexpr size_t kQuarantineSlots = 4096;
    std::deque<S*> waiting_;
    static void poison(const void* p, size_t n) {
        ASAN_POISON_MEMORY_REGION(p, n);
    }
    static void unpoison(const void* p, size_t n) {
        ASAN_UNPOISON_MEMORY_REGION(p, n);
    }
#else
    static void poison(const void*, size_t) {}
    static void unpoison(const void*, size_t) {}
#endif
    std::vector<std::unique_ptr<S[]>> chunks_;
    size_t used_ = 0;  // slots handed out from the last chunk
    std::vector<S*> free_;
};

}  // namespace eng::physics

namespace eng {

// One engine's slots (Engine::bodySlots): circles, and polygons with boxes. Every body made
// from them keeps them alive, so they go when the engine and the last of its bodies are gone.
class BodySlots {
public:
    physics::SlotPool<physics::CircleSlot> circles;
    physics::SlotPool<physics::PolySlot> polygons;
};

}  // namespace eng

namespace eng::physics {

// Destroys a body and the shape made with it in one slot of `slots`, and frees the slot.
void freeBodyAndShape(BodySlots& slots, cpBody* body, cpShape* shape);

// Unit mass and no rotation from contacts: an impulse (ix, iy) is a velocity change.
cpBody* initBody(cpBody* body);

}  // namespace eng::physics
