// Following the nodes: before each step static and kinematic bodies take their node's
// placement, and after it dynamic bodies write theirs back (physics_sync.cpp, members of
// PhysicsWorld::Impl). Engine internals, for the physics files only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/node.h"
#include "platform/types.h"

namespace eng::physics {

// World transforms of the parents met during one sync or write-back pass. Nodes do not move
// while a pass runs, and a board has a few parents for hundreds of bodies, so each parent's
// chain is walked once per pass instead of once per body.
class ParentTransforms {
public:
    void clear() {
        entries_.clear();
        last_ = nullptr;
    }
    const Affine& world(const Node* parent) { return entry(parent).world; }
    // The newest placement stamp of the parent and its ancestors: the same as before
    // means that the parent's world transform is too.
    uint64_t chainStamp(const Node* parent) { return entry(parent).chain; }
    const Affine& inverse(const Node* parent) {
        Entry& e = entry(parent);
        if (!e.hasInverse) {
            e.inverse = e.world.inverse();
            e.hasInverse = true;
        }
        return e.inverse;
    }
    Affine worldOf(const Node& node) {
        return node.parent() ? world(node.parent()) * node.nodeToParentTransform()
                             : node.nodeToParentTransform();
    }

private:
    struct Entry {
        const Node* node;
        Affine world, inverse;
        bool hasInverse;
        uint64_t chain;
    };
    // Bodies come in runs of one parent (the balls, the blocks of a board): the entry of
    // the last parent asked for is tried first.
    Entry& entry(const Node* parent) {
        if (last_ && last_->node == parent) return *last_;
        for (auto& e : entries_)
            if (e.node == parent) return *(last_ = &e);
        uint64_t chain = 0;
        for (const Node* n = parent; n; n = n->parent())
            chain = std::max(chain, n->placementStamp());
        entries_.push_back({parent, parent->nodeToWorldTransform(), {}, false, chain});
        return *(last_ = &entries_.back());
    }
    std::vector<Entry> entries_;
    Entry* last_ = nullptr;  // into entries_; set again whenever entries_ grows
};

}  // namespace eng::physics
