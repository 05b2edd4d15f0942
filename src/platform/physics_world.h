// What a PhysicsWorld keeps: its Chipmunk space, its bodies and the changes waiting for the
// space to unlock, its contact listeners, and the records of the sync and write-back passes
// (physics_sync.cpp). Engine internals, for the physics files only.
#pragma once

#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/physics.h"
#include "platform/physics_body.h"
#include "platform/physics_sync.h"

namespace eng {

struct PhysicsWorld::Impl {
    PhysicsWorld* self = nullptr;
    cpSpace* space = nullptr;
    std::vector<PhysicsBody*> bodies;
    std::vector<PhysicsBody*> pending;  // bodies whose space membership must change
    // The bodies with a node split by kind, each in the order of `bodies`: a pass that
    // wants one kind walks its list without touching the others (thousands of balls
    // against a few dozen blocks). A dynamic body's entry holds its record and its node,
    // so the write-back reaches both without going through the PhysicsBody. A list is
    // made again after a body of its kind came or went, or a body changed kind or node.
    struct Mover {
        PhysicsBody::Impl* bi;
        Node* node;
    };
    std::vector<Mover> movers;
    std::vector<PhysicsBody*> stills;  // static and kinematic
    bool moversStale = true, stillsStale = true;
    void bodyListChanged(const PhysicsBody* b) {
        if (b->impl()->dynamic)
            moversStale = true;
        else
            stillsStale = true;
    }
    void remakeLists();
    // Freed bodies still in the locked space, and the slots they go back to.
    struct Dead {
        cpBody* body;
        cpShape* shape;
        std::shared_ptr<BodySlots> slots;
    };
    std::vector<Dead> dead;
    Engine* engine = nullptr;  // whose count of node moves the passes read and add to
    struct Listener {
        int id;
        Node* owner;
        // Set when the owner is already held by a NodePtr: a listener whose owner died
        // without removing it is then dropped instead of touching freed memory.
        std::weak_ptr<Node> ownerRef;
        bool tracked = false;
        ContactHandlers handlers;
        bool removed = false;
    };
    std::vector<Listener> listeners;
    int nextListener = 1;
    int dispatching = 0;
    bool quiet = false;  // tearing down: no more callbacks
    // Kinematic by default. Measured on the game's board (bench_physics,
    // BM_WorldStepMovingBoard: 150 blocks sliding down, a tenth of them spinning): with 200
    // balls a frame cost 0.9 ms kinematic against 9 ms static-with-reindex, with 1000 balls
    // 6.4 ms against 9.4 ms; reindexing static shapes in the spatial hash every frame is
    // what costs. Kinematic bodies also give contacts the obstacle's real motion.
    MovingStatics moving = MovingStatics::Kinematic;
    double lastDt = 1.0 / 180;
    std::chrono::steady_clock::duration inChipmunk{};  // spent in cpSpaceStep
    physics::ParentTransforms parents;                 // valid during one sync or write-back pass
    // Bodies queued or reconciled (come, gone, enabled, retyped), and what that count and
    // the engine's placementChanges() were when the last write-back ended.
    uint64_t membershipChanges = 0;
    bool writtenBack = false;
    uint64_t placementsAtWriteBack = 0, membershipAtWriteBack = 0;
    // The still bodies the next sync may find something to do for, when nothing but the
    // write-back has moved a node since the last sync: those the last sync did not find
    // at rest where their node puts them (moving, just placed), and those the write-back
    // then landed; in the order of `stills`. Every other still body would take the
    // sync's first test (its node, its parent and itself as they were) and be left as
    // it is.
    std::vector<PhysicsBody*> unsettled, unsettledNext;
    // The last full sync found no still body below a node that has a body of its own,
    // which the write-back could have moved; and the lists were not made again since.
    bool stillsQuiet = false;
    // The engine's count of node moves and this world's of membership changes when the
    // last sync ended, and the count of node moves when the last write-back began.
    uint64_t placementsAtSync = 0, membershipAtSync = 0, placementsBeforeWriteBack = 0;

    bool locked() const { return cpSpaceIsLocked(space); }

    void queue(PhysicsBody* b) {
        ++membershipChanges;
        if (b->impl()->queued) return;
        b->impl()->queued = true;
        pending.push_back(b);
    }

    void unqueue(PhysicsBody* b) {
        auto it = std::find(pending.begin(), pending.end(), b);
        if (it != pending.end()) pending.erase(it);
        b->impl()->queued = false;
    }

    // Puts the body's Chipmunk objects in or out of this space to match what the body
    // wants. The space must be unlocked.
    void reconcile(PhysicsBody* b);

    static void setType(PhysicsBody::Impl* bi, cpBodyType type) {
        cpBodySetType(bi->body, type);
        if (type == CP_BODY_TYPE_DYNAMIC) {
            // Switching to dynamic recomputes mass from the shapes, which have none.
            cpBodySetMass(bi->body, 1);
            cpBodySetMoment(bi->body, INFINITY);
        } else {
            cpBodySetVelocity(bi->body, cpvzero);
            cpBodySetAngularVelocity(bi->body, 0);
        }
    }

    void applyPending();

    // --- following the nodes (physics_sync.cpp) ---------------------------------------

    // Places a body where its node is, at once.
    void place(PhysicsBody* b);
    // Where a static or kinematic body's node puts it: placementFrom(n, parents.worldOf(n)),
    // worked out again only as far as the node or its parent changed since the last time.
    Placement placementFor(PhysicsBody::Impl* bi, const Node& n);

    // A kinematic body's velocities. Chipmunk's setters wake a dynamic body and check the
    // body over; a kinematic one has nothing to wake, and the checks were most of the
    // sync's cost on a moving board.
    static void setMotion(cpBody* body, cpVect v, double w) {
        body->v = v;
        body->w = w;
    }

    void syncStatic(PhysicsBody* b, double dt);
    // A dynamic body's node says what the last write-back made it say (and the body was
    // placed): the body owns its position, and the sync leaves it be. Asked for every
    // ball on every sync, and almost always so: inline, without a call.
    bool asWrittenBack(PhysicsBody::Impl* bi, const Node& n) {
        auto& w = bi->written;
        return bi->placed && bi->writtenValid &&
               (n.placementStamp() == w.stamp ||
                (w.position == n.position() && PhysicsBody::Impl::sameShape(w, n))) &&
               sameParentWorld(w, n);
    }
    // A dynamic body that is not asWrittenBack takes its node's placement.
    void syncDynamic(PhysicsBody::Impl* bi, const Node& n);
    // The node's parent has the world transform `w` recorded (no parent: none to have).
    // Asked for every ball in every pass: the usual answer, nothing on the parent's chain
    // set since, is had here without a call; parentWorldAsRecorded compares the rest.
    bool sameParentWorld(PhysicsBody::Impl::Written& w, const Node& n) {
        return !n.parent() || parents.chainStamp(n.parent()) == w.parentChain ||
               parentWorldAsRecorded(w, n);
    }
    bool parentWorldAsRecorded(PhysicsBody::Impl::Written& w, const Node& n);
    void syncFromNodes(double dt);
    // Nothing moved a node and no body came, went or changed since the last write-back:
    // every dynamic body's node still says what that write-back made it say.
    bool nodesAsWritten() const;
    // Nothing has moved a node or changed a body since the last sync, but the write-back's
    // own moves of the balls' nodes: only the unsettled still bodies need a look.
    bool onlyUnsettledToSync() const;
    void writeBack();

    // --- contacts ----------------------------------------------------------------------

    static PhysicsBody* bodyOf(cpShape* s) {
        return static_cast<PhysicsBody*>(cpShapeGetUserData(s));
    }

    static bool reportable(PhysicsBody* a, PhysicsBody* b) {
        auto* ai = a->impl();
        auto* bi = b->impl();
        return (ai->category & bi->contactTest) != 0 || (bi->category & ai->contactTest) != 0;
    }

    template <class Fn>
    void forEachListener(Fn fn);
    bool begin(cpArbiter* arb);
    void separate(cpArbiter* arb);

    static cpBool beginThunk(cpArbiter* arb, cpSpace*, cpDataPointer data) {
        return static_cast<Impl*>(data)->begin(arb);
    }
    static void separateThunk(cpArbiter* arb, cpSpace*, cpDataPointer data) {
        static_cast<Impl*>(data)->separate(arb);
    }
};

}  // namespace eng
