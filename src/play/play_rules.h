// The ball cycle both game modes share: aiming, the guide dots, firing and re-firing,
// making balls, block colours, number texts and the contact rules that do not depend on
// a mode. A game layer owns the nodes; these helpers only shape and move them, so the
// endless game and the challenge game run the very same code on their own values
// (speed factor, damage unit, colour reference).
//
// Units: design units, seconds, degrees (clockwise positive). Angles go through 3.14, not
// pi, on purpose: the feel of the aim depends on it. Everything here runs on the main
// thread; nothing allocates on the heap in the per-frame path (guide dots, floor rule,
// damage and number text).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "platform/sprite.h"

namespace play {

// --- body tags ----------------------------------------------------------------------
inline constexpr int kTagCeiling = 2;
inline constexpr int kTagFloorLeft = 3;
inline constexpr int kTagFloorRight = 4;
inline constexpr int kTagWallLeft = 5;
inline constexpr int kTagWallRight = 6;
inline constexpr int kTagCannonBase = 10;
inline constexpr int kTagBlockBase = 100;  // + index in the block list
inline constexpr int kTagSpecialBall = 1000000;
inline constexpr int kTagBallBase = 1000001;  // + ball count before the increment

inline bool is_ball_tag(int tag) {
    return tag > 999999;
}
inline bool is_block_tag(int tag) {
    return tag >= kTagBlockBase && tag <= 999999;
}

// Block kinds of the board records.
inline constexpr int kKindGone = 0, kKindSquare = 1, kKindCircle = 2, kKindTriangle = 3,
                     kKindHexagon = 4, kKindPowerUp = 5;

// --- aiming -------------------------------------------------------------------------
// The launch pair of an aim angle: t = tan, s = sqrt(1 + t^2), r = k * 0.5 / s.
struct FiringPair {
    float t = 0, s = 1, r = 0.5f;
};
FiringPair firing_pair(float angleDeg, float speedFactor);
// (600 t r, 600 r): size 300 k whatever the angle.
eng::Vec2 launch_impulse(const FiringPair& p);
// 19.5 units from the launch point along the aim.
eng::Vec2 muzzle_point(eng::Vec2 launch, const FiringPair& p);
// Angle of the finger at p seen from the launch point; storedX is the last x seen above
// the launch line, which keeps the side when the finger slides under the cannon.
float finger_angle(eng::Vec2 p, eng::Vec2 launch, float storedX, float cx);

// The aim input: touch point and aim reference. (-1000, -1000) = no aiming touch.
struct Aim {
    eng::Vec2 touch{-1000, -1000};
    float reference = 0;
    // A touch begins at p: the cannon keeps its angle and follows the finger from here.
    void begin(eng::Vec2 p, eng::Vec2 launch, float cx, float cannonRotation);
    // A touch moves to p. Returns true with the new cannon angle (within +-75) when the
    // move turns the cannon; false when no aiming touch is in progress.
    bool move(eng::Vec2 p, eng::Vec2 launch, float cx, float& angleOut);
    void end() { touch = {-1000, -1000}; }
};

// The 31 guide dots: dot i marks where a ball is 2 (i + 3) frames after firing.
class GuideDots {
public:
    static constexpr int kCount = 31;
    // Makes the dots ("square.png", 0.04 x 0.12, "ff7200", opacity 0) on parent at z.
    void build(eng::Engine& engine, eng::Node& parent, int z = 75);
    // Lays the dots out for angle, mirrored at most twice on the walls at cx +- 90.
    // Shows them (opacity 255). Allocates nothing.
    void layout(float angleDeg, eng::Vec2 launch, float cx, float speedFactor);
    void setOpacity(uint8_t o);
    const std::array<std::shared_ptr<eng::Sprite>, kCount>& dots() const { return dots_; }

private:
    std::array<std::shared_ptr<eng::Sprite>, kCount> dots_;
};

// Turns the cannon to angle and lays out the dots for it.
void shift_cannon_angle(eng::Node& cannon, GuideDots& dots, float angleDeg, eng::Vec2 launch,
                        float cx, float speedFactor);

// --- balls --------------------------------------------------------------------------
// A ball sprite "ball<index>.png" at pos, scale 0.2, with its dynamic circle body (group
// -1, bitmasks 1 / 16 / 16, material 0 / 1 / 0). resting: gravity off and no impulse;
// otherwise gravity on and a drop impulse (0, -250). The caller adds it at z-order 80.
std::shared_ptr<eng::Sprite> make_ball(eng::Engine& engine, int ballIndex, eng::Vec2 pos, int tag,
                                       uint8_t opacity, bool resting);
// The yellow special ball at pos with all bitmasks 0 (set when it is fired).
std::shared_ptr<eng::Sprite> make_special_ball(eng::Engine& engine, eng::Vec2 pos);
// Throws a resting ball downwards at a random angle (105 ... 254 degrees, one lrand48
// draw) and switches its gravity on. armDelay >= 0 also fades it to 255 after that delay.
void release_resting_ball(eng::Node& ball, float armDelay);
// Sets the ball's bitmasks to 1 / 16 / 16 and applies the launch impulse.
void shoot_ball(eng::Node& ball, float t, float r);
// Bitmasks of a body at once.
void set_bitmasks(eng::PhysicsBody& body, int category, int collision, int contact);

// Balls on their way from the cannon base to the muzzle: each is moved there over 0.01 s
// and fired with the pair of the aim it had when it arrived. Entries live in a pool that
// only grows up to the number of balls, so the return cycle allocates nothing after it.
// The owning layer calls update() every frame before stepping the physics world.
class BallReturns {
public:
    static constexpr float kMoveTime = 0.01f;
    void add(eng::Node& ball, eng::Vec2 muzzle, FiringPair pair);
    void update(float dt);
    void clear() { entries_.clear(); }
    int pending() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry {
        eng::NodePtr ball;
        eng::Vec2 from, to;
        FiringPair pair;
        float elapsed = 0;
    };
    std::vector<Entry> entries_;
};

// Hit flashes: the flash copy of a block grows by 1.2 (sine ease-out) and fades to 0 over
// 0.2 s. A pool like BallReturns; the layer calls update() every frame.
class HitFlashes {
public:
    static constexpr float kTime = 0.2f;
    // Starts a flash on `flash` in `color` unless one is running on it.
    void start(eng::Node& flash, eng::Color3 color);
    bool running(const eng::Node& flash) const;
    void update(float dt);

private:
    struct Entry {
        eng::NodePtr node;
        float elapsed = 0;
    };
    std::vector<Entry> entries_;
};

// Where a layer fires from.
struct Launcher {
    eng::Engine* engine = nullptr;
    eng::Node* cannon = nullptr;  // its rotation is the aim
    eng::Vec2 point;              // launch point L
    float speedFactor = 1;
    BallReturns* returns = nullptr;      // null: the return runs as an action on the ball
    const std::string* sound = nullptr;  // full firing-sound path; null: firing_sound()
};
// The firing sound: "bounce.mp3", or "shoot2.mp3" for the cohort that hears the other one.
const char* firing_sound(eng::Engine& engine);
// A ball touched the cannon base: sound, stop, bitmasks 0, 0.01 s to the muzzle, fire.
void refire_ball(const Launcher& l, eng::Node& ball);
// Makes a special ball at the muzzle and fires it on the next action step. The caller
// adds the returned sprite to its layer at z-order 80 (it is already placed).
std::shared_ptr<eng::Sprite> fire_special_ball(const Launcher& l);

// --- blocks -------------------------------------------------------------------------
// Colours of a theme: index 0 is the built-in ramp, any other uses the six colours.
struct Palette {
    int themeIndex = 0;
    std::array<eng::Color3, 6> colors{};
};
eng::Color3 block_color(int number, float reference, const Palette& palette);
inline void set_block_color(eng::Node& sprite, int number, float reference,
                            const Palette& palette) {
    sprite.setColor(block_color(number, reference, palette));
}

// The printed number: "%d", "%dk" or "%dm" (thousands in full below 10000 except on a
// triangle). Writes into buf and returns it.
const char* number_text(int number, bool triangle, char (&buf)[16]);
std::string number_text(int number, bool triangle);

// Frames of a kind under a decoration style (main sprite and flash).
const char* shape_frame(int kind, int deco);
const char* boarder_frame(int kind);  // "square_boarder.png" ...
const char* glow_frame(int kind);     // "square_boarder_glow.png" ...
const char* plain_frame(int kind);    // "square.png" ...
// The static body of a block of kind on a frame of frameSize (group -2, 16 / 1 / 1,
// material 0 / 1 / 0).
std::shared_ptr<eng::PhysicsBody> block_body(eng::Engine& engine, int kind, eng::Size frameSize);
// Static filter of every field piece: group -2, bitmasks 16 / 1 / 1.
void make_static_field_body(eng::PhysicsBody& body);

// --- contacts -----------------------------------------------------------------------
enum class Route {
    Bounce,      // no game effect, resolve the collision
    CannonBase,  // a ball touched the cannon base
    Floor,       // a ball touched a floor half (tag in otherTag)
    PickUp,      // a ball touched an item (tags 11 ... 99)
    Block,       // a ball touched a block (tags 100 ... 999999)
};
struct ContactRoute {
    Route route = Route::Bounce;
    eng::Node* ball = nullptr;
    eng::Node* other = nullptr;
    int otherTag = 0;
};
// The dispatch of a contact by tags: cannon base first, then the floor halves, then the
// rest, each with either node in either role.
ContactRoute route_contact(const eng::PhysicsContact& c);
// Floor rule: a special ball is removed; a falling ball is pushed towards the centre at
// 800 units per second; a sliding one (vertical velocity exactly 0) is left alone.
// Returns true (resolve).
bool floor_rule(eng::Node& ball, int floorTag);
// Cannon-base rule apart from the size repair: a special ball is removed, any other is
// re-fired. Returns false (pass through).
bool cannon_base_rule(const Launcher& l, eng::Node& ball);
// Damage of a ball: the unit, doubled for big balls (scale above 0.25) and special balls.
int ball_damage(const eng::Node& ball, int unit);
// The hit flash on a block's flash sprite as an action, unless one is already running
// (layers that flash often use HitFlashes instead).
void flash_hit(eng::Node& flash, eng::Color3 color);
// A broken circle wins one ball: the shrinking copy of the circle at the main sprite's
// place in the container (z-order 69), the extra-ball picture (may be null) removed after
// 0.6 s, and after 0.6 s newBall(layer, q) with q the layer point 12 units below p, the
// circle's world point. The delayed call is an action of the layer: it does not run once
// the layer is gone.
void circle_reward(eng::Engine& engine, eng::Node& layer, eng::Node& container,
                   const eng::Node& main, eng::Node* bonusBall, int deco, eng::Vec2 p,
                   std::function<void(eng::Node*, eng::Vec2)> newBall);
// The break burst of a square, triangle or hexagon at world point p on layer: the
// outline copy and count + 1 particles of particleFrame.
struct BurstParams {
    int count = 30;
    float duration = 1;
    float multiplier = 1;
    std::string particleFrame;
    int colorValue = 0;  // c of the particle colour
    float colorReference = 1;
    Palette palette;
};
// The particle set of a theme (index counted from 0): themes 1 ... 4 burst into 15 + 1
// large particles over 2 s (size multiplier 4), the others into 30 + 1 over 1 s.
void set_theme_particles(BurstParams& params, int themeIndex);
void break_burst(eng::Engine& engine, eng::Node& layer, eng::Vec2 p, const eng::Node& main,
                 eng::Color3 outlineColor, int kind, int deco, const BurstParams& params);
// A celebration's confetti: 51 pieces at z-order 6000 on layer, thrown in from beyond the
// left edge (side 0) or the right edge (any other side) of the visible area, each gone
// after 3 s. center is the visible centre, visible the visible size.
void congrats_burst(eng::Engine& engine, eng::Node& layer, eng::Vec2 center, eng::Size visible,
                    int side);
// A star flies from `from` to `to` (layer points) at z-order z on layer: after `delay` s it
// curves there in 1 s, turning once, waits `lingerSeconds` whole seconds from its start,
// pulses and is gone.
void fly_star(eng::Engine& engine, eng::Node& layer, eng::Vec2 from, eng::Vec2 to, int z,
              float delay, int lingerSeconds);
// Runs sp_clean on node at the next action step (removal through an action).
void remove_by_action(eng::Node& node, float delay = 0);
// The action that takes its node off the tree (sp_clean), to end a sequence with.
eng::ActionPtr clean_action();

// --- contact listener ---------------------------------------------------------------
// A game layer's contact-begin listener on its scene's physics world (the end of a
// contact does nothing). The layer listens only while it is on stage: attach() from
// onEnter, detach() from onExit, so a layer that hands over hears no contact of the next.
class ContactListener {
public:
    // Registers begin for owner unless it is registered already or the scene has no
    // physics world (scene may be null).
    void attach(eng::Scene* scene, eng::Node* owner,
                std::function<bool(eng::PhysicsContact&)> begin);
    void detach(eng::Scene* scene);

private:
    int id_ = -1;
};

// --- game over ----------------------------------------------------------------------
// Freezes a ball where it is: gravity off, still, body disabled and deaf to every
// contact. A ball without a body is left alone.
void freeze_ball(eng::Node& ball);
// The field stops at the end of a game: every body leaves the scene's physics world
// (scene may be null), the rows halt, every ball of the list (records with a `sprite`) is
// frozen, the danger line stays lit (255) and the danger zone dark (0).
template <class BallList>
void stop_field_at_game_over(eng::Scene* scene, eng::Node& blockContainer, BallList& balls,
                             eng::Node& dangerLine, eng::Node& dangerZone) {
    if (scene && scene->physicsWorld()) scene->physicsWorld()->removeAllBodies();
    blockContainer.stopAllActions();
    for (auto& b : balls) freeze_ball(*b.sprite);
    dangerLine.stopAllActions();
    dangerLine.setOpacity(255);
    dangerZone.stopAllActions();
    dangerZone.setOpacity(0);
}

}  // namespace play
