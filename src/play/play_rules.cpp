/*
 * Holds the rules and effects both modes play by: aiming, shooting, bouncing, colouring and
 * breaking. An angle runs from the finger through Aim to the cannon's rotation, and firing_pair()
 * turns it into the numbers that the muzzle point, the guide dots and the cannon's shots share, so
 * the dots follow the shot. route_contact() sorts contacts for the floor, cannon and damage rules.
 * Effects add sprites whose own actions remove them again. The lrand48() calls draw from one
 * shared sequence, so their number and order matter to a replay.
 */
#include "play/play_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/action.h"
#include "platform/audio.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

namespace play {

using eng::Vec2;

// --- aiming -------------------------------------------------------------------------

FiringPair firing_pair(float angleDeg, float speedFactor) {
    // t is the way sideways per unit up, s the length of (t, 1), and r scales that vector so that
    // (t * r, r) has length 0.5 * speedFactor at any angle. 45 degrees and factor 1 give about t =
    // 1, s = 1.41 and r = 0.35.
    FiringPair p;
    p.t = static_cast<float>(std::tan(angleDeg / 180.0 * 3.14));
    p.s = sqrtf(1 + p.t * p.t);
    p.r = speedFactor * 0.5f / p.s;
    return p;
}

// The impulse has length 300 * speedFactor whatever the angle: about (212, 212) at 45 degrees and
// factor 1.
Vec2 launch_impulse(const FiringPair& p) {
    return {600 * p.t * p.r, 600 * p.r};
}

Vec2 muzzle_point(Vec2 launch, const FiringPair& p) {
    // Dividing by s makes (t, 1) a unit vector, so the muzzle lies 0.65 * 30 = 19.5 units from the
    // launch point along the firing angle.
    double q = 0.65 / p.s;
    return {static_cast<float>(launch.x + p.t * q * 30), static_cast<float>(launch.y + q * 30)};
}

// Uses the same 3.14 as firing_pair(), so an angle taken from a slope gives that slope back.
static double aim_degrees(float v) {
    return atanf(v) / 3.14 * 180;
}

// 0 is straight up and positive angles lean right. Below the launch point the arctangent sees the
// opposite direction, so half a turn is added or taken off, by the side storedX lies on: an offset
// of (10, -10) gives -45, which becomes 135 on the right side and -225 on the left.
float finger_angle(Vec2 p, Vec2 launch, float storedX, float cx) {
    float dx = p.x - launch.x, dy = p.y - launch.y;
    if (dy == 0) return dx > 0 ? 90.0f : -90.0f;
    double a = aim_degrees(dx / dy);
    if (dy > 0) return static_cast<float>(a);
    return static_cast<float>(storedX > cx ? a + 180 : a - 180);
}

void Aim::begin(Vec2 p, Vec2 launch, float cx, float cannonRotation) {
    touch = p;
    // Stores the offset between finger and cannon, so the cannon does not jump to the finger: a
    // finger at 20 and a cannon at 5 store 15, and a move to 30 then turns the cannon to 15.
    reference = finger_angle(p, launch, touch.x, cx) - cannonRotation;
}

bool Aim::move(Vec2 p, Vec2 launch, float cx, float& angleOut) {
    // A touch.x of -1000 or less means that no aim is under way; angleOut then stays untouched.
    if (!(touch.x > -1000)) return false;
    // Only a finger above the launch point updates the side, so one that dips below keeps the side
    // it came from, and the angle runs on past 90 instead of flipping.
    if (p.y - launch.y > 0) touch.x = p.x;
    float d = finger_angle(p, launch, touch.x, cx) - reference;
    // The limit drags the reference along, so reversing the finger turns back at once.
    if (d > 75) {
        // With reference 10 and the finger at 95, d is 85, so the reference moves to 20; going
        // back to 94 then gives 74.
        reference += d - 75;
        d = 75;
    } else if (d < -75) {
        reference += d + 75;
        d = -75;
    }
    angleOut = d;
    return true;
}

void GuideDots::build(eng::Engine& engine, eng::Node& parent, int z) {
    // The dots start hidden. layout() shows them and dereferences each one, so build() has to run
    // before it.
    for (auto& dot : dots_) {
        dot = eng::Sprite::createWithFrame(engine, "square.png");
        dot->setScale(0.04f, 0.12f);
        dot->setColor(screen::hx("ff7200"));
        dot->setOpacity(0);
        parent.addChild(dot, z);
    }
}

// Puts each dot where a ball fired at this angle would be after n steps of 1/60 second, with
// blocks left out.
void GuideDots::layout(float angleDeg, Vec2 launch, float cx, float speedFactor) {
    FiringPair p = firing_pair(angleDeg, speedFactor);
    const float right = cx + 90, left = cx - 90;
    for (int i = 0; i < kCount; ++i) {
        // n runs 6, 8, 10 and so on, and b is the sum of 1 to n, by which the drop grows step by
        // step. Straight up at factor 1, n = 6 gives a rise of 300 / 60 * 6 = 30 less 21 / 72,
        // about 29.7.
        int n = 2 * (i + 3);
        float b = n * (n + 1) / 2;
        float x = launch.x + p.t * 600 * p.r * (1.0f / 60) * n;
        float y = launch.y + 600 * p.r * (1.0f / 60) * n - b / 72;
        float rot = angleDeg;
        // Folds the path back at the walls 90 units either side of cx, at most twice: with cx 160,
        // x = 262 becomes 238 and the dot's tilt changes sign.
        for (int mirror = 0; mirror < 2; ++mirror) {
            if (x > right) {
                x = 2 * right - x;
            } else if (x < left) {
                x = 2 * left - x;
            } else {
                break;
            }
            rot = -rot;
        }
        auto& dot = *dots_[i];
        dot.setRotation(rot);
        dot.setPosition(x, y);
        // A fade still running on the dot would work against the opacity set next.
        dot.stopAllActions();
        dot.setOpacity(255);
    }
}

void GuideDots::setOpacity(uint8_t o) {
    for (auto& dot : dots_)
        if (dot) dot->setOpacity(o);
}

void shift_cannon_angle(eng::Node& cannon, GuideDots& dots, float angleDeg, Vec2 launch, float cx,
                        float speedFactor) {
    cannon.setRotation(angleDeg);
    dots.layout(angleDeg, launch, cx, speedFactor);
}

// --- balls --------------------------------------------------------------------------

void set_bitmasks(eng::PhysicsBody& body, int category, int collision, int contact) {
    body.setCategoryBitmask(category);
    body.setCollisionBitmask(collision);
    body.setContactTestBitmask(contact);
}

static std::shared_ptr<eng::PhysicsBody> ball_body(const eng::Sprite& sprite) {
    auto body = eng::PhysicsBody::createCircle(sprite.engine(), 0.5f * sprite.contentSize().width,
                                               {0, 1, 0});
    body->setDynamic(true);
    body->setGroup(-1);
    return body;
}

std::shared_ptr<eng::Sprite> make_ball(eng::Engine& engine, int ballIndex, Vec2 pos, int tag,
                                       uint8_t opacity, bool resting) {
    char frame[32];
    std::snprintf(frame, sizeof frame, "ball%d.png", ballIndex);
    auto ball = eng::Sprite::createWithFrame(engine, frame);
    ball->setPosition(pos);
    ball->setScale(0.2f);
    ball->setOpacity(opacity);
    ball->setTag(tag);
    auto body = ball_body(*ball);
    set_bitmasks(*body, 1, 16, 16);
    // A resting ball hangs without gravity until release_resting_ball(); a live one starts with a
    // push straight down.
    body->setGravityEnable(!resting);
    ball->setPhysicsBody(body);
    if (!resting) body->applyImpulse({0, -250});
    return ball;
}

std::shared_ptr<eng::Sprite> make_special_ball(eng::Engine& engine, Vec2 pos) {
    auto ball = eng::Sprite::createWithFrame(engine, "ball.png");
    ball->setPosition(pos);
    ball->setScale(0.2f);
    ball->setColor(screen::hx("fff000"));
    ball->setOpacity(255);
    ball->setTag(kTagSpecialBall);
    auto body = ball_body(*ball);
    // With empty masks the ball touches nothing until shoot_ball() gives it those of a normal
    // ball.
    set_bitmasks(*body, 0, 0, 0);
    body->setGravityEnable(true);
    ball->setPhysicsBody(body);
    return ball;
}

void release_resting_ball(eng::Node& ball, float armDelay) {
    // The draw gives 105 to 254 degrees, a fan of about 75 degrees either side of straight down.
    // 180 gives t near 0 and an impulse of about (0, -300); 105 gives about (-290, -77).
    float a = static_cast<float>(lrand48() % 150 + 105) / 180;
    float t = static_cast<float>(std::tan(a * 3.14));
    float d = 0.5f / sqrtf(t * t + 1);
    if (auto* body = ball.physicsBody()) {
        body->setGravityEnable(true);
        body->applyImpulse({600 * t * d, -600 * d});
    }
    // A negative delay leaves the opacity alone. Otherwise the ball reaches 255, the value
    // BoardCore::counts() takes as armed, after the delay and a 0.1 second fade.
    if (armDelay >= 0)
        ball.runAction(
            eng::act::sequence({eng::act::delay(armDelay), eng::act::fadeTo(0.1f, 255)}));
}

// The impulse adds to the ball's present motion, which is why refire_ball() stops the ball first.
void shoot_ball(eng::Node& ball, float t, float r) {
    auto* body = ball.physicsBody();
    if (!body) return;
    set_bitmasks(*body, 1, 16, 16);
    body->applyImpulse({600 * t * r, 600 * r});
}

const char* firing_sound(eng::Engine& engine) {
    return engine.store().getInt(profile::kMixpanelCohort) == profile::cohort::kShootSound
               ? "shoot2.mp3"
               : "bounce.mp3";
}

void refire_ball(const Launcher& l, eng::Node& ball) {
    // The angle is read now, so turning the cannon while the ball travels to the muzzle does not
    // change this shot.
    FiringPair p = firing_pair(l.cannon->rotation(), l.speedFactor);
    Vec2 m = muzzle_point(l.point, p);
    if (l.sound)
        l.engine->audio().playEffect(*l.sound);
    else
        screen::delay_sound(*l.engine, firing_sound(*l.engine));
    if (auto* body = ball.physicsBody()) {
        body->setVelocity({0, 0});
        // Without masks the ball passes through blocks and floor on its way to the muzzle;
        // shoot_ball() sets them again.
        set_bitmasks(*body, 0, 0, 0);
    }
    // With a returns list, BallReturns::update() moves and fires the ball; otherwise an action
    // does the same over 0.01 seconds.
    if (l.returns) {
        l.returns->add(ball, m, p);
        return;
    }
    float t = p.t, r = p.r;
    ball.runAction(
        eng::act::sequence({eng::act::moveTo(0.01f, m),
                            eng::act::call([t, r](eng::Node* n) { shoot_ball(*n, t, r); })}));
}

void BallReturns::add(eng::Node& ball, Vec2 muzzle, FiringPair pair) {
    entries_.push_back({ball.ptr(), ball.position(), muzzle, pair, 0});
}

void BallReturns::update(float dt) {
    for (size_t i = 0; i < entries_.size();) {
        Entry& e = entries_[i];
        e.elapsed += dt;
        // Capped at 1, so a long frame still ends exactly on the muzzle point.
        float k = std::min(1.0f, e.elapsed / kMoveTime);
        e.ball->setPosition(e.from.x + (e.to.x - e.from.x) * k, e.from.y + (e.to.y - e.from.y) * k);
        if (k < 1) {
            ++i;
            continue;
        }
        // A ball that left the tree in the meantime is dropped without a shot.
        if (e.ball->parent()) shoot_ball(*e.ball, e.pair.t, e.pair.r);
        // The last entry takes the free slot and i stays put, so that entry still gets this
        // frame's time.
        entries_[i] = std::move(entries_.back());
        entries_.pop_back();
    }
}

bool HitFlashes::running(const eng::Node& flash) const {
    // Looks at both ways of driving a flash: this list and the actions that flash_hit() starts.
    for (const Entry& e : entries_)
        if (e.node.get() == &flash) return true;
    return flash.runningActions() > 0;
}

void HitFlashes::start(eng::Node& flash, eng::Color3 color) {
    if (running(flash)) return;
    flash.setScale(1);
    flash.setColor(color);
    flash.setOpacity(255);
    entries_.push_back({flash.ptr(), 0});
}

void HitFlashes::update(float dt) {
    for (size_t i = 0; i < entries_.size();) {
        Entry& e = entries_[i];
        e.elapsed += dt;
        float k = std::min(1.0f, e.elapsed / kTime);
        // A quarter sine from 1 to 1.2, the same curve as the eased action in flash_hit(): at k =
        // 0.5 the scale is about 1.14 and the opacity 127.
        e.node->setScale(1 + 0.2f * std::sin(k * 1.5707964f));
        e.node->setOpacity(static_cast<uint8_t>(255 * (1 - k)));
        if (k < 1) {
            ++i;
            continue;
        }
        entries_[i] = std::move(entries_.back());
        entries_.pop_back();
    }
}

// The ball is returned without a parent, so the caller has to add it to a node; the push itself
// waits in an action.
std::shared_ptr<eng::Sprite> fire_special_ball(const Launcher& l) {
    if (l.sound)
        l.engine->audio().playEffect(*l.sound);
    else
        screen::delay_sound(*l.engine, firing_sound(*l.engine));
    auto ball = make_special_ball(*l.engine, l.point);
    FiringPair p = firing_pair(l.cannon->rotation(), l.speedFactor);
    ball->setPosition(muzzle_point(l.point, p));
    float t = p.t, r = p.r;
    ball->runAction(eng::act::call([t, r](eng::Node* n) { shoot_ball(*n, t, r); }));
    return ball;
}

// --- blocks -------------------------------------------------------------------------

static uint8_t channel(double v) {
    return static_cast<uint8_t>(static_cast<int>(v));
}

// q is the number in tenths of the reference, so 20 against 100 gives 2: the second theme colour,
// or (0, 225, 112) without a theme. A reference of 0 makes q infinite for a positive number and so
// picks the last colour.
eng::Color3 block_color(int number, float reference, const Palette& palette) {
    float q = static_cast<float>(number) / reference * 10;
    if (palette.themeIndex != 0) {
        const auto& c = palette.colors;
        if (q <= 1) return c[0];
        if (q <= 2.2) return c[1];
        if (q <= 3.4) return c[2];
        if (q <= 4.6) return c[3];
        if (q <= 5.8) return c[4];
        return c[5];
    }
    // Runs from cyan through green and yellow to red. Each changing channel covers 0 to 225 over
    // two units of q, so the bands join without a jump.
    if (q <= 1) return {0, 225, 225};
    if (q <= 3) return {0, 225, channel((3 - q) * 112.5)};
    if (q <= 5) return {channel((q - 3) * 112.5), 225, 0};
    if (q <= 7) return {225, channel((7 - q) * 112.5), 0};
    return {225, 0, 0};
}

// Shortens by whole division, so the rest is dropped: 12345 becomes 12k and 2500000 becomes 2m.
// Four digits stay in full except on a triangle: 4500 against 4k. The result points into the
// caller's buf, which has to outlive it.
const char* number_text(int number, bool triangle, char (&buf)[16]) {
    if (number > 999999)
        std::snprintf(buf, sizeof buf, "%dm", number / 1000000);
    else if (number > 999 && (triangle || number > 9999))
        std::snprintf(buf, sizeof buf, "%dk", number / 1000);
    else
        std::snprintf(buf, sizeof buf, "%d", number);
    return buf;
}

std::string number_text(int number, bool triangle) {
    char buf[16];
    return number_text(number, triangle, buf);
}

const char* shape_frame(int kind, int deco) {
    static const char* const kFrames[4][4] = {
        // style 2, style 3, styles 0 and 4, styles 1, 5, 6
        {"square_boarder.png", "square_rounded_boarder.png", "square_rounded.png", "square.png"},
        {"circle_boarder.png", "circle_boarder.png", "circle.png", "circle.png"},
        {"triangle_boarder.png", "triangle_rounded_boarder.png", "triangle_rounded.png",
         "triangle.png"},
        {"hexagon_boarder.png", "hexagon_rounded_boarder.png", "hexagon_rounded.png",
         "hexagon.png"},
    };
    // A kind outside 1 to 4 falls back to the square row and an unlisted style to the last column,
    // so the lookup stays inside the table.
    int row = kind >= 1 && kind <= 4 ? kind - 1 : 0;
    int col = deco == 2 ? 0 : deco == 3 ? 1 : (deco == 0 || deco == 4) ? 2 : 3;
    return kFrames[row][col];
}

const char* boarder_frame(int kind) {
    switch (kind) {
        case kKindCircle:
            return "circle_boarder.png";
        case kKindTriangle:
            return "triangle_boarder.png";
        case kKindHexagon:
            return "hexagon_boarder.png";
        default:
            return "square_boarder.png";
    }
}

const char* glow_frame(int kind) {
    switch (kind) {
        case kKindCircle:
            return "circle_boarder_glow.png";
        case kKindTriangle:
            return "triangle_boarder_glow.png";
        case kKindHexagon:
            return "hexagon_boarder_glow.png";
        default:
            return "square_boarder_glow.png";
    }
}

const char* plain_frame(int kind) {
    switch (kind) {
        case kKindCircle:
            return "circle.png";
        case kKindTriangle:
            return "triangle.png";
        case kKindHexagon:
            return "hexagon.png";
        default:
            return "square.png";
    }
}

void make_static_field_body(eng::PhysicsBody& body) {
    body.setDynamic(false);
    body.setGroup(-2);
    // 0x10 is the 16 in a ball's masks, and 1 is the ball's category, so the two sides have to
    // change together.
    set_bitmasks(body, 0x10, 1, 1);
}

// The circle and the box follow frameSize. The triangle and the hexagon use fixed points about the
// centre, 32 units wide, which have to be changed by hand if their pictures change size.
std::shared_ptr<eng::PhysicsBody> block_body(eng::Engine& engine, int kind, eng::Size frameSize) {
    const eng::PhysicsMaterial m{0, 1, 0};
    std::shared_ptr<eng::PhysicsBody> body;
    switch (kind) {
        case kKindCircle:
            body = eng::PhysicsBody::createCircle(engine, 0.5f * frameSize.width, m);
            break;
        case kKindTriangle:
            body = eng::PhysicsBody::createPolygon(engine, {{0, 16}, {-16, -16}, {16, -16}}, m);
            break;
        case kKindHexagon:
            body = eng::PhysicsBody::createPolygon(
                engine, {{-8, 13}, {8, 13}, {16, 0}, {8, -13}, {-8, -13}, {-16, 0}}, m);
            break;
        default:
            body = eng::PhysicsBody::createBox(engine, frameSize, m);
            break;
    }
    make_static_field_body(*body);
    return body;
}

// --- contacts -----------------------------------------------------------------------

static bool is_floor(int tag) {
    return tag == kTagFloorLeft || tag == kTagFloorRight;
}

// Names the ball and the other node whichever order they came in, and leaves the result at its
// defaults for pairs without a rule. The cannon base and the floors are matched by tag before the
// ranges at the end sort other nodes into pick-ups and blocks.
ContactRoute route_contact(const eng::PhysicsContact& c) {
    ContactRoute out;
    eng::Node* a = c.nodeA;
    eng::Node* b = c.nodeB;
    if (!a || !b) return out;
    int ta = a->tag(), tb = b->tag();
    bool ballA = is_ball_tag(ta), ballB = is_ball_tag(tb);
    auto with = [&](Route r, eng::Node* ball, eng::Node* other) {
        out.route = r;
        out.ball = ball;
        out.other = other;
        out.otherTag = other->tag();
        return out;
    };
    if (ta == kTagCannonBase) return ballB ? with(Route::CannonBase, b, a) : out;
    if (tb == kTagCannonBase) return ballA ? with(Route::CannonBase, a, b) : out;
    if (is_floor(ta)) return ballB ? with(Route::Floor, b, a) : out;
    if (is_floor(tb)) return ballA ? with(Route::Floor, a, b) : out;
    if (ballA == ballB) return out;  // two statics, or two balls (they never meet)
    eng::Node* ball = ballA ? a : b;
    eng::Node* other = ballA ? b : a;
    int tag = other->tag();
    // Tags up to 10 have no rule here; from 11 to just under kTagBlockBase the node is a pick-up.
    if (tag <= 10) return out;
    if (tag < kTagBlockBase) return with(Route::PickUp, ball, other);
    return with(Route::Block, ball, other);
}

void congrats_burst(eng::Engine& engine, eng::Node& layer, Vec2 center, eng::Size visible,
                    int side) {
    using namespace eng::act;
    static const char* const kColors[6] = {"fcff00", "ffcc00", "ff5a00",
                                           "36ff00", "00ffcc", "ff00f6"};
    auto& rnd = engine.random();
    const float vw = visible.width;
    for (int i = 0; i < 51; ++i) {
        float sy = static_cast<float>(rnd.uniform() * 0.06 + 0.03);
        float sx = static_cast<float>(rnd.uniform() * 0.15 + 0.15);
        float flip = static_cast<float>(rnd.uniform() * 0.3 + 0.2);
        float rise = rnd.uniform() + 1;
        float x, dx;
        // The pieces start outside the view, 20 units past the left edge or 10 past the right, and
        // fly inwards.
        if (side == 0) {
            x = center.x - 0.5f * vw - 20;
            dx = (rnd.uniform() + 0.1f) * vw;
        } else {
            x = center.x + 0.5f * vw + 10;
            dx = -(rnd.uniform() + 0.1f) * vw;
        }
        // Each lrand48() draw has its own statement, so the order of colour, height, rotation,
        // spin and rise is fixed.
        int j = static_cast<int>(lrand48() % 6);
        float y = center.y + 40 + lrand48() % 20;
        auto piece = eng::Sprite::createWithFrame(engine, "square.png");
        piece->setPosition(x, y);
        piece->setRotation(static_cast<float>(lrand48() % 1500));
        piece->setScale(sx, sy);
        piece->setColor(screen::hx(kColors[j]));
        layer.addChild(piece, 6000);
        // Changing the sign of the y scale back and forth makes the flat piece seem to tumble.
        piece->runAction(repeatForever(sequence(
            {easeSineInOut(scaleTo(flip, sx, -sy)), easeSineInOut(scaleTo(flip, sx, sy))})));
        piece->runAction(rotateBy(3, static_cast<float>(lrand48() % 720 - 360)));
        // Three relative moves run together and add up: a slowing drift sideways, a quickening
        // fall of 500 and a rise of 10 to 209.
        piece->runAction(easeSineOut(moveBy(2, {dx, 0})));
        piece->runAction(easeSineIn(moveBy(2, {0, -500})));
        piece->runAction(easeSineOut(moveBy(rise, {0, static_cast<float>(lrand48() % 200 + 10)})));
        remove_by_action(*piece, 3);
    }
}

void fly_star(eng::Engine& e, eng::Node& layer, Vec2 from, Vec2 to, int z, float delay,
              int lingerSeconds) {
    namespace act = eng::act;
    auto star = eng::Sprite::createWithFrame(e, "star_color.png");
    star->setPosition(from);
    star->setScale(0.5f);
    layer.addChild(star, z);
    // Separate easing for x and y bends the path: the sideways part is fast at first, while the
    // vertical part gathers speed.
    star->runAction(
        act::sequence({act::delay(delay), act::easeSineOut(act::moveBy(1, {to.x - from.x, 0}))}));
    star->runAction(
        act::sequence({act::delay(delay), act::easeSineIn(act::moveBy(1, {0, to.y - from.y}))}));
    star->runAction(act::sequence({act::delay(delay), act::rotateBy(1, 360)}));
    // Runs beside the flight, which takes 1 second after the delay, so a lingerSeconds of 1 starts
    // the pulse on arrival. With delay 0.5 and linger 2 the flight ends at 1.5, the pulse runs
    // from 2.5 to 3.1 and the star is then removed. 1.2 times 0.8333333 brings the scale back.
    std::vector<eng::ActionPtr> pulse{act::delay(delay)};
    for (int i = 0; i < lingerSeconds; ++i) pulse.push_back(act::delay(1));
    pulse.push_back(act::scaleBy(0.3f, 1.2f));
    pulse.push_back(act::scaleBy(0.3f, 0.8333333f));
    pulse.push_back(clean_action());
    star->runAction(act::sequence(std::move(pulse)));
}

eng::ActionPtr clean_action() {
    return eng::act::call([](eng::Node* n) { screen::sp_clean(n); });
}

// Leaves the removal to an action on the node itself instead of doing it in the caller's step. A
// delay of 0 or less adds no wait.
void remove_by_action(eng::Node& node, float delay) {
    auto clean = clean_action();
    if (delay > 0)
        node.runAction(eng::act::sequence({eng::act::delay(delay), clean}));
    else
        node.runAction(clean);
}

// A special ball leaves the play at once: no more contacts until the action removes it.
static void retire_special_ball(eng::Node& ball) {
    if (auto* body = ball.physicsBody()) set_bitmasks(*body, 0, 0, 0);
    remove_by_action(ball);
}

bool floor_rule(eng::Node& ball, int floorTag) {
    if (ball.tag() == kTagSpecialBall) {
        retire_special_ball(ball);
        return true;
    }
    auto* body = ball.physicsBody();
    // A ball without vertical speed is already rolling, so a repeated contact gives it no second
    // push.
    if (!body || body->velocity().y == 0) return true;
    body->setVelocity({0, 0});
    // The left floor pushes right and the other one left; stopping the ball first keeps its
    // landing speed out of the roll.
    body->applyImpulse({floorTag == kTagFloorLeft ? 800.0f : -800.0f, 0});
    return true;
}

bool cannon_base_rule(const Launcher& l, eng::Node& ball) {
    if (ball.tag() == kTagSpecialBall) {
        retire_special_ball(ball);
        return false;
    }
    refire_ball(l, ball);
    return false;
}

int ball_damage(const eng::Node& ball, int unit) {
    // Both tests set the doubled value, so they do not stack: a big special ball with unit 3 does
    // 6, not 12. A ball from make_ball() has scale 0.2 and stays under the limit.
    int d = unit;
    if (static_cast<double>(ball.scaleX()) > 0.25) d = 2 * unit;
    if (ball.tag() == kTagSpecialBall) d = 2 * unit;
    return d;
}

void flash_hit(eng::Node& flash, eng::Color3 color) {
    if (flash.runningActions() > 0) return;
    // The flash before this one left the scale at 1.2.
    flash.setScale(1);
    flash.setColor(color);
    flash.setOpacity(255);
    flash.runAction(eng::act::easeSineOut(eng::act::scaleBy(0.2f, 1.2f)));
    flash.runAction(eng::act::fadeTo(0.2f, 0));
}

// Shrinks a copy of the circle onto the place of its bonus ball, 7 units down; from scale 0.75 it
// ends at 0.225, close to the ball's 0.2. Tint and wait together take 0.5 seconds, as long as the
// shrinking, and then the copy is removed.
static void circle_reward_effect(eng::Engine& engine, eng::Node& container, const eng::Node& main,
                                 int deco) {
    bool boarder = deco == 2 || deco == 3 || deco == 5;
    auto ring = eng::Sprite::createWithFrame(engine, boarder ? "circle_boarder.png" : "circle.png");
    ring->setPosition(main.position());
    ring->setScale(main.scaleX(), main.scaleY());
    ring->setColor(main.color());
    ring->setOpacity(255);
    container.addChild(ring, 69);
    using namespace eng::act;
    ring->runAction(easeSineOut(scaleBy(0.5f, 0.3f)));
    ring->runAction(easeSineOut(moveBy(0.5f, {0, -7})));
    ring->runAction(sequence({tintTo(0.4f, {225, 225, 225}), delay(0.1f),
                              call([](eng::Node* n) { screen::sp_clean(n); })}));
}

// newBall has to be callable, since it is called without a test. The 0.6 seconds let the ring's
// 0.5 finish, and the bonus picture goes as the new ball comes. The point is taken now and not
// looked up again after the delay.
void circle_reward(eng::Engine& engine, eng::Node& layer, eng::Node& container,
                   const eng::Node& main, eng::Node* bonusBall, int deco, Vec2 p,
                   std::function<void(eng::Node*, Vec2)> newBall) {
    circle_reward_effect(engine, container, main, deco);
    if (bonusBall) remove_by_action(*bonusBall, 0.6f);
    Vec2 at = layer.convertToNodeSpace(p);
    at.y -= 12;
    layer.runAction(eng::act::sequence(
        {eng::act::delay(0.6f),
         eng::act::call([at, newBall = std::move(newBall)](eng::Node* n) { newBall(n, at); })}));
}

// Works on a copy with its own opacity, because the main sprite is being removed and is invisible
// under style 5.
static void burst_outline(eng::Engine& engine, eng::Node& layer, Vec2 at, const eng::Node& main,
                          eng::Color3 color, int kind, int deco) {
    bool boarder = deco == 2 || deco == 3 || deco == 5;
    auto copy =
        eng::Sprite::createWithFrame(engine, boarder ? boarder_frame(kind) : plain_frame(kind));
    copy->setPosition(at);
    copy->setRotation(main.rotation());
    copy->setScale(main.scaleX(), main.scaleY());
    copy->setColor(color);
    copy->setOpacity(255);
    layer.addChild(copy, 69);
    using namespace eng::act;
    copy->runAction(easeSineOut(scaleBy(0.5f, 0)));
    copy->runAction(sequence({fadeTo(0.5f, 0), call([](eng::Node* n) { screen::sp_clean(n); })}));
}

static void burst_particle(eng::Engine& engine, eng::Node& layer, Vec2 at, const BurstParams& bp) {
    using namespace eng::act;
    auto piece = eng::Sprite::createWithFrame(engine, bp.particleFrame);
    piece->setPosition(at);
    piece->setScale(engine.random().uniform() * 0.1f * bp.multiplier + 0.1f);
    piece->setOpacity(255);
    set_block_color(*piece, bp.colorValue, bp.colorReference, bp.palette);
    layer.addChild(piece, 68);
    float dur = bp.duration;
    piece->runAction(rotateBy(dur, static_cast<float>(lrand48() % 720)));
    piece->runAction(scaleBy(dur, 0.5f));
    float fade = (engine.random().uniform() * 0.3f + 0.7f) * dur;
    // The piece goes when its fade ends, at 0.7 to 1 times dur, which cuts short the longer move
    // below.
    piece->runAction(sequence({fadeTo(fade, 0), call([](eng::Node* n) { screen::sp_clean(n); })}));
    float dx = static_cast<float>(lrand48() % 200 - 110);
    float dy = static_cast<float>(lrand48() % 200 - 110);
    piece->runAction(easeSineOut(moveBy(1.1f * dur, {dx, dy})));
}

void set_theme_particles(BurstParams& params, int themeIndex) {
    const bool themed = themeIndex >= 1 && themeIndex <= 4;
    // Overwrites all three fields, so changes for a single burst have to come after this call.
    params.count = themed ? 15 : 30;
    params.duration = themed ? 2.0f : 1.0f;
    params.multiplier = themed ? 4.0f : 1.0f;
}

void break_burst(eng::Engine& engine, eng::Node& layer, Vec2 p, const eng::Node& main,
                 eng::Color3 outlineColor, int kind, int deco, const BurstParams& params) {
    Vec2 at = layer.convertToNodeSpace(p);
    burst_outline(engine, layer, at, main, outlineColor, kind, deco);
    // Both ends of the loop count, so a count of 30 makes 31 pieces.
    for (int i = 0; i <= params.count; ++i) burst_particle(engine, layer, at, params);
}

// --- contact listener ---------------------------------------------------------------

void ContactListener::attach(eng::Scene* scene, eng::Node* owner,
                             std::function<bool(eng::PhysicsContact&)> begin) {
    // An id_ of 0 or above means registered, so a second attach does nothing. Without a scene or
    // its physics world id_ keeps its value, and attach can be tried again later.
    if (id_ >= 0 || !scene || !scene->physicsWorld()) return;
    eng::ContactHandlers h;
    h.begin = std::move(begin);
    h.separate = [](eng::PhysicsContact&) {};
    id_ = scene->physicsWorld()->addContactListener(owner, h);
}

void ContactListener::detach(eng::Scene* scene) {
    if (id_ >= 0 && scene && scene->physicsWorld())
        scene->physicsWorld()->removeContactListener(id_);
    // Reset even when there is no scene to ask, so a later attach can register anew.
    id_ = -1;
}

// --- game over ----------------------------------------------------------------------

void freeze_ball(eng::Node& ball) {
    eng::PhysicsBody* body = ball.physicsBody();
    if (!body) return;
    // Gravity, motion, the body and its masks are all switched off, so the ball stays where it was
    // when the game ended.
    body->setGravityEnable(false);
    body->setVelocity({0, 0});
    body->setEnabled(false);
    set_bitmasks(*body, 0, 0, 0);
}

}  // namespace play
