// Rigid-body physics on Chipmunk2D. One PhysicsWorld per scene; bodies hang on nodes.
//
// Units: design units and seconds. A body follows its node: static and kinematic bodies
// take the node's world position, rotation and scale before each step; a dynamic body's
// motion is written back to its node after each step. Scaling a node scales its shapes.
//
// Filtering: two bodies in the same negative group never collide; otherwise a pair
// collides when (a.category & b.collision) and (b.category & a.collision) are non-zero.
// A pair is reported to contact listeners when (a.category & b.contactTest) or
// (b.category & a.contactTest) is non-zero. If a begin listener returns false the pair
// passes through until it separates. Adding, removing or changing bodies from inside a
// callback is safe; it takes effect before the next step.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/types.h"

struct cpSpace;

namespace eng {

class Engine;
class Node;
class PhysicsWorld;
class BodySlots;

// A fresh set of slots for bodies; each engine makes one (Engine::bodySlots).
std::shared_ptr<BodySlots> makeBodySlots();

struct PhysicsMaterial {
    float density = 0;
    float restitution = 0;
    float friction = 0;
};

class PhysicsBody {
public:
    // Bodies live in their engine's slots (Engine::bodySlots) and may join any world of
    // that engine.
    // Circle of `radius` (node units) centred on the node's content centre.
    static std::shared_ptr<PhysicsBody> createCircle(Engine& engine, float radius,
                                                     PhysicsMaterial m = {});
    // Box of `size` (node units) centred on the node's content centre.
    static std::shared_ptr<PhysicsBody> createBox(Engine& engine, Size size,
                                                  PhysicsMaterial m = {});
    // Convex polygon, points in node units relative to the content centre,
    // counter-clockwise or clockwise.
    static std::shared_ptr<PhysicsBody> createPolygon(Engine& engine,
                                                      const std::vector<Vec2>& points,
                                                      PhysicsMaterial m = {});
    ~PhysicsBody();

    // Dynamic bodies move under forces; static ones follow their node. Default: dynamic.
    void setDynamic(bool dynamic);
    bool isDynamic() const;
    // Unit mass: an impulse (ix, iy) changes the velocity by (ix, iy). No rotation from
    // contacts. Default for dynamic bodies.
    void setGravityEnable(bool on);
    bool isGravityEnabled() const;
    void setVelocity(Vec2 v);
    Vec2 velocity() const;
    void applyImpulse(Vec2 impulse);  // at the centre
    // Where the body is in scene space (its centre) and its rotation in degrees, clockwise.
    Vec2 position() const;
    float rotation() const;
    void setEnabled(bool on);  // a disabled body is out of the world
    bool isEnabled() const;
    void setGroup(int group);
    int group() const;
    void setCategoryBitmask(int bits);
    int categoryBitmask() const;
    void setCollisionBitmask(int bits);
    int collisionBitmask() const;
    void setContactTestBitmask(int bits);
    int contactTestBitmask() const;

    Node* node() const { return node_; }
    PhysicsWorld* world() const { return world_; }

    struct Impl;
    Impl* impl() const { return impl_.get(); }

private:
    friend class Node;
    friend class PhysicsWorld;
    PhysicsBody();
    void finishShape();
    void reconcileSoon();
    // Follows another node (or none): the world's lists of its bodies are made again.
    void setNode(Node* node);
    std::unique_ptr<Impl> impl_;
    Node* node_ = nullptr;
    PhysicsWorld* world_ = nullptr;
};

struct PhysicsContact {
    Node* nodeA = nullptr;
    Node* nodeB = nullptr;
    PhysicsBody* bodyA = nullptr;
    PhysicsBody* bodyB = nullptr;
};

struct ContactHandlers {
    std::function<bool(PhysicsContact&)> begin;  // false: pass through
    std::function<void(PhysicsContact&)> separate;
};

// How static bodies that move with their node (blocks in a descending container, spinning
// hexagons) are driven. Kinematic: a moving static body becomes kinematic and is swept by
// a velocity each step, so contacts see the obstacle's motion. Reindex: it is placed at
// its new spot and its shapes are reindexed. Bodies that never move stay static either way.
enum class MovingStatics { Kinematic, Reindex };

class PhysicsWorld {
public:
    // A world follows the nodes of `engine` (whose count of node moves it reads).
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld();
    void setGravity(Vec2 g);
    Vec2 gravity() const;
    // Automatic stepping: the engine steps the world once per frame by dt. Off: only
    // step() moves it.
    void setAutoStep(bool on) { autoStep_ = on; }
    bool autoStep() const { return autoStep_; }
    void step(float dt);
    // Takes every body out of the world (their nodes keep them, disabled).
    void removeAllBodies();
    // Listener owned by `owner`: called while owner is running.
    int addContactListener(Node* owner, ContactHandlers handlers);
    void removeContactListener(int id);
    int bodyCount() const;

    // Engine internals: attach/detach bodies as nodes enter and leave the scene.
    void addBody(PhysicsBody* body);
    void removeBody(PhysicsBody* body);
    // Default: Kinematic (measured as the better of the two; see physics_world.h).
    void setMovingStatics(MovingStatics m);
    // The Chipmunk space itself, for benchmarks that copy it; not for game code.
    cpSpace* chipmunkSpace() const;
    // Wall time spent inside Chipmunk's own cpSpaceStep since the world was made, seconds:
    // what a benchmark sets the whole frame against.
    double chipmunkStepSeconds() const;

    struct Impl;

private:
    friend class PhysicsBody;
    std::unique_ptr<Impl> impl_;
    bool autoStep_ = true;
};

}  // namespace eng
