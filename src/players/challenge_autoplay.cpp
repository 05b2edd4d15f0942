#include "players/challenge_autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "challenge/cha_game_query.h"
#include "challenge/challenge_query.h"
#include "endless/run_query.h"
#include "platform/layer.h"
#include "progression/alert_query.h"
#include "progression/daily_query.h"
#include "progression/upgrade_query.h"
#include "shell/catalogue.h"

namespace host {
namespace {

// The cannon turns at most 75 degrees; a little less keeps the finger off the limit.
constexpr float kMaxAim = 72;
// How far from the launch point the aiming finger goes down (clear of every button).
constexpr float kFingerRadius = 40;
// Frames a screen is left alone before it is touched: its entrance animations (fades of
// up to 0.5 s, panels sliding in) must be over for its controls to take a tap.
constexpr int kSettle = 40;
// A screen that does not move the player on in this many frames means something is
// wrong (a tap that never lands); the player then gives up rather than spin for ever.
constexpr int kMenuPatience = 1200;
// A game with no descent and no countdown could last for ever; after this many frames
// the player leaves it by the back button.
constexpr int kGamePatience = 60 * 240;
// Frames between two choices of aim. A choice simulates every candidate angle.
constexpr int kAimInterval = 8;

// Field geometry of the challenge game, relative to the visible centre.
constexpr float kWallX = 90, kCeilingY = 130, kFloorY = -120;
constexpr float kGravity = -50;
constexpr float kStep = 1.0f / 60;
constexpr int kMaxSteps = 60 * 4;

// The game measures finger angles with 3.14 for pi; the same constant here makes a drag
// land on the angle it was meant for.
eng::Vec2 pointAt(eng::Vec2 origin, float angle) {
    double t = std::tan(angle / 180.0 * 3.14);
    double s = std::sqrt(1 + t * t);
    return {static_cast<float>(origin.x + kFingerRadius * t / s),
            static_cast<float>(origin.y + kFingerRadius / s)};
}

float angleTowards(eng::Vec2 from, eng::Vec2 to) {
    float dx = to.x - from.x, dy = to.y - from.y;
    if (dy <= 0) return dx > 0 ? kMaxAim : -kMaxAim;
    return std::clamp(static_cast<float>(std::atan(double(dx) / dy) / 3.14 * 180), -kMaxAim,
                      kMaxAim);
}

// Something a ball can hit, in the game layer's space at the moment of the choice.
struct Target {
    eng::Vec2 at;
    float halfW = 0, halfH = 0;  // squares: the box grown by the ball's radius
    float radius = 0;            // circles, hexagons, cherries: grown by the ball's radius
    bool box = false;
    bool cherry = false;
    int hits = 0;
};

}  // namespace

ChallengeAutoplay::ChallengeAutoplay(int challenge, int maxTries, uint64_t seed)
    : challenge_(challenge), maxTries_(std::max(1, maxTries)), rng_(seed) {}

std::string ChallengeAutoplay::report() const {
    char line[160];
    if (won_)
        std::snprintf(line, sizeof line, "challenge %d: won on try %d at frame %ld", challenge_,
                      tries_, wonFrame_);
    else if (!trouble_.empty())
        std::snprintf(line, sizeof line, "challenge %d: not won (%s) after %d %s", challenge_,
                      trouble_.c_str(), tries_, tries_ == 1 ? "try" : "tries");
    else
        std::snprintf(line, sizeof line, "challenge %d: lost %d %s", challenge_, tries_,
                      tries_ == 1 ? "try" : "tries");
    return line;
}

void ChallengeAutoplay::touchDown(eng::Engine& engine, eng::Vec2 p) {
    if (fingerDown_) touchUp(engine);
    engine.touch().touchBegan(p);
    fingerDown_ = true;
    finger_ = p;
}

void ChallengeAutoplay::touchUp(eng::Engine& engine) {
    if (!fingerDown_) return;
    engine.touch().touchEnded(finger_);
    fingerDown_ = false;
    liftAt_ = -1;
}

void ChallengeAutoplay::tap(eng::Engine& engine, eng::Vec2 p, int pause) {
    touchDown(engine, p);
    liftAt_ = frame_ + 1;
    nextAction_ = frame_ + pause;
}

void ChallengeAutoplay::giveUp(const std::string& why) {
    if (trouble_.empty()) trouble_ = why;
}

void ChallengeAutoplay::beforeTick(eng::Engine& engine) {
    const int64_t f = frame_++;
    if (fingerDown_ && liftAt_ >= 0 && liftAt_ <= f) touchUp(engine);
    if (phase_ == Phase::Done) return;
    auto scene = engine.director().runningScene();
    if (!scene) return;
    const auto* game = query::find<ChaGameQuery>(*scene);
    const auto* sel = game ? nullptr : query::find<ChallengeQuery>(*scene);
    const auto* home = game || sel ? nullptr : query::find<RunQuery>(*scene);
    const eng::Node* now = game   ? &game->screen_node()
                           : sel  ? &sel->screen_node()
                           : home ? &home->screen_node()
                                  : nullptr;
    if (now && screen_.lock().get() != now) {
        screen_ = now->weak_from_this();
        phaseFrames_ = 0;
        lastProgress_ = f;
        if (game) {
            ++tries_;
            phase_ = Phase::Play;
            resultSeen_ = false;
            nextAim_ = 0;
            if (game->challenge_number() != challenge_) giveUp("the wrong challenge started");
        }
    } else {
        ++phaseFrames_;
    }
    if (f < nextAction_) return;
    if (handleOverlays(engine, *scene)) return;
    if (!now) return;
    if (f - lastProgress_ > (game ? kGamePatience : kMenuPatience)) {
        giveUp("stuck");
        if (!game) {
            phase_ = Phase::Done;
            return;
        }
    }
    if (game)
        onGame(engine, *game);
    else if (sel)
        onSelection(engine, *sel);
    else
        onHome(engine, *home);
}

// Screens that may come up over the home screen and wait for their close control.
bool ChallengeAutoplay::handleOverlays(eng::Engine& engine, eng::Scene& scene) {
    query::Control button;
    if (auto* up = query::find<UpgradeQuery>(scene))
        button = up->control("close");
    else if (auto* daily = query::find<DailyQuery>(scene))
        button = daily->control("close");
    else if (auto* alert = query::find<AlertQuery>(scene))
        button = alert->control("later");
    else
        return false;
    tap(engine, button.world, kSettle);
    return true;
}

void ChallengeAutoplay::onHome(eng::Engine& engine, const RunQuery& home) {
    if (phase_ == Phase::Leave) {
        phase_ = Phase::Done;
        return;
    }
    if (phaseFrames_ < kSettle) return;
    if (const query::Control popUp = home.control("pop_up"); popUp.live) {
        tap(engine, popUp.world, kSettle);
        return;
    }
    if (home.run_state() != RunState::Home) {
        giveUp("an endless run is in progress");
        phase_ = Phase::Done;
        return;
    }
    // A tap on the button before it shows would land on the field and start a run.
    const query::Control button = home.control("challenge");
    if (!button.live) return;
    tap(engine, button.world, kSettle);
}

void ChallengeAutoplay::onSelection(eng::Engine& engine, const ChallengeQuery& sel) {
    if (phaseFrames_ < kSettle) return;
    const eng::Vec2 c = sel.center();
    const bool panelOpen = sel.panel_open();
    // A tap on the panel off its play button closes it.
    const eng::Vec2 offPanel = sel.to_world({c.x, c.y + 40});
    if (phase_ == Phase::ToSelection) phase_ = Phase::Select;
    if (phase_ == Phase::Leave || !trouble_.empty()) {
        phase_ = Phase::Leave;
        if (panelOpen) {
            tap(engine, offPanel, kSettle);
            return;
        }
        const query::Control close = sel.control("close");
        if (!close.live) return;
        tap(engine, close.world, kSettle);
        return;
    }
    if (challenge_ < 0 || challenge_ >= sel.challenge_count()) {
        giveUp("not in the catalogue");
        return;
    }
    if (panelOpen) {
        if (sel.selected() != challenge_) {
            tap(engine, offPanel, kSettle);
            return;
        }
        const eng::Vec2 play = sel.control("play").world;
        if (sel.locked(challenge_)) {
            if (unlockTried_) {
                giveUp("locked, not enough stars to unlock it");
                return;
            }
            unlockTried_ = true;
            lastProgress_ = frame_;
            tap(engine, play, kSettle);
            return;
        }
        tap(engine, play, 2);
        return;
    }
    const std::optional<eng::Vec2> tile = sel.tile(challenge_);
    if (!tile) {
        giveUp("its tile is missing");
        return;
    }
    scrollTo(engine, sel, *tile);
}

// Taps the tile when it lies well inside the list's window, else drags the list towards
// it, slowly enough that the list does not fling past.
void ChallengeAutoplay::scrollTo(eng::Engine& engine, const ChallengeQuery& sel, eng::Vec2 tile) {
    const eng::Vec2 middle = sel.to_world({sel.center().x, sel.center().y - 10});
    const float off = tile.y - middle.y;
    if (std::fabs(off) < sel.list_height() / 2 - 40) {
        tap(engine, tile, kSettle);
        return;
    }
    if (++scrollSteps_ > 40) {
        giveUp("its tile cannot be scrolled into view");
        return;
    }
    // Finger up moves the list up, bringing lower tiles into view.
    const float want = std::clamp(-off, -150.0f, 150.0f);
    const float startY = middle.y - want / 2;
    touchDown(engine, {middle.x, startY});
    const int moves = 15;
    for (int i = 1; i <= moves; ++i)
        engine.touch().touchMoved({middle.x, startY + want * i / moves});
    // The moves all come in one tick, a very fast finger: it rests a third of a second
    // before the lift, so the list does not fly on.
    finger_ = {middle.x, startY + want};
    liftAt_ = frame_ + 20;
    nextAction_ = frame_ + 30;
    lastProgress_ = frame_;
}

void ChallengeAutoplay::onGame(eng::Engine& engine, const ChaGameQuery& game) {
    if (game.over()) {
        onResult(engine, game);
        return;
    }
    if (!trouble_.empty()) {
        // Given up: the back button works once play has started.
        if (const query::Control back = game.control("back"); back.live) {
            phase_ = Phase::Leave;
            tap(engine, back.world, kSettle);
        } else {
            aimAt(engine, game, 0);
        }
        return;
    }
    // The countdown of types 4 and 6 runs from set-up: the first touch comes at once.
    if (phaseFrames_ < 2) return;
    if (frame_ < nextAim_) return;
    nextAim_ = frame_ + kAimInterval;
    float angle = chooseAim(game);
    float current = game.cannon_angle();
    if (game.started() && std::fabs(angle - current) < 0.75f) return;
    aimAt(engine, game, angle);
}

// One drag: the finger goes down on the cannon's current line (so the cannon does not
// jump), slides to the wanted line and lifts on the next frame.
void ChallengeAutoplay::aimAt(eng::Engine& engine, const ChaGameQuery& game, float angle) {
    float current = std::clamp(game.cannon_angle(), -kMaxAim, kMaxAim);
    angle = std::clamp(angle, -kMaxAim, kMaxAim);
    eng::Vec2 from = game.to_world(pointAt(game.launch_point(), current));
    eng::Vec2 to = game.to_world(pointAt(game.launch_point(), angle));
    touchDown(engine, from);
    engine.touch().touchMoved(to);
    finger_ = to;
    liftAt_ = frame_ + 1;
    nextAction_ = frame_ + 2;
}

void ChallengeAutoplay::onResult(eng::Engine& engine, const ChaGameQuery& game) {
    // The panel takes touches once its close mark is fully shown.
    if (!game.control("close").live) return;
    const query::Control retry = game.control("retry");
    const bool lost = retry.live;
    if (!resultSeen_) {
        resultSeen_ = true;
        won_ = !lost;
        if (won_) wonFrame_ = engine.director().frameCount();
    }
    lastProgress_ = frame_;
    const eng::Vec2 c = game.center();
    if (lost && tries_ < maxTries_ && trouble_.empty()) {
        tap(engine, retry.world, kSettle);
        return;
    }
    phase_ = Phase::Leave;
    tap(engine, game.to_world({c.x, c.y + 40}), kSettle);
}

// Simulates one ball fired at each candidate angle for a few seconds (gravity, walls,
// ceiling, bounces off the blocks and the descent of the rows) and picks the angle whose
// flight does the most for the goal: while the lowest block is far from the bottom line,
// the most hits per second of flight (a ball that finds a way behind the rows or into a
// hole between them bounces there and deals many); once it comes close, hits on the
// lowest row; for the cherry challenge, a flight through a cherry.
float ChallengeAutoplay::chooseAim(const ChaGameQuery& game) {
    using Shape = ChaGameQuery::Block::Shape;
    const eng::Vec2 c = game.center(), L = game.launch_point();
    float ballR = 4;
    if (const std::optional<float> r = game.ball_radius()) ballR = *r;
    std::vector<Target> targets;
    float lowestHidden = 1e9f;
    eng::Vec2 lowestHiddenAt{};
    for (const ChaGameQuery::Block& b : game.blocks()) {
        Target t;
        t.at = b.at;
        const float w = b.size.width, h = b.size.height;
        t.box = b.shape == Shape::Square;
        t.cherry = b.shape == Shape::Cherry;
        t.halfW = w / 2 + ballR;
        t.halfH = h / 2 + ballR;
        t.radius = 0.5f * std::max(w, h) + ballR;
        t.hits = b.hits;
        // Behind the ceiling nothing can be hit yet.
        if (t.at.y - h / 2 >= c.y + kCeilingY) {
            if (!t.cherry && t.at.y < lowestHidden) {
                lowestHidden = t.at.y;
                lowestHiddenAt = t.at;
            }
            continue;
        }
        targets.push_back(t);
    }
    if (targets.empty()) return lowestHidden < 1e9f ? angleTowards(L, lowestHiddenAt) * 0.3f : 0;

    const int type = game.type();
    const bool cherries = type == 6;
    const bool deadly = type != 4 && type != 6;
    float lowest = 1e9f;
    int lowestCherry = -1;
    for (int i = 0; i < static_cast<int>(targets.size()); ++i) {
        const Target& t = targets[i];
        if (!t.cherry) lowest = std::min(lowest, t.at.y);
        if (t.cherry && (lowestCherry < 0 || t.at.y < targets[lowestCherry].at.y)) lowestCherry = i;
    }
    const bool urgent = deadly && lowest < c.y + urgentLine_;
    const float lowRow = lowest + 12;  // blocks of the lowest row

    const float descent =
        game.started() ? 25.0f * game.descent_speed() / game.descent_interval() : 0;
    const float right = c.x + kWallX - ballR, left = c.x - kWallX + ballR;
    const float top = c.y + kCeilingY - ballR, floor = c.y + kFloorY + ballR;

    // What one flight is worth for the goal, per second of flight.
    auto flight = [&](float angle) -> float {
        const ChaGameQuery::Shot shot = game.shot(angle);
        eng::Vec2 p = shot.from;
        eng::Vec2 v = shot.velocity;
        float value = 0;
        int s = 1;
        for (; s <= kMaxSteps; ++s) {
            v.y += kGravity * kStep;
            p += v * kStep;
            if (p.x > right) {
                p.x = 2 * right - p.x;
                v.x = -v.x;
            }
            if (p.x < left) {
                p.x = 2 * left - p.x;
                v.x = -v.x;
            }
            if (p.y > top) {
                p.y = 2 * top - p.y;
                v.y = -v.y;
            }
            if (p.y < floor) break;
            const float drop = descent * kStep * s;
            for (const Target& t : targets) {
                const float ty = t.at.y - drop;
                const float dx = p.x - t.at.x, dy = p.y - ty;
                if (t.box) {
                    float px = t.halfW - std::fabs(dx), py = t.halfH - std::fabs(dy);
                    if (px <= 0 || py <= 0) continue;
                    if (px < py) {
                        p.x += dx > 0 ? px : -px;
                        v.x = dx > 0 ? std::fabs(v.x) : -std::fabs(v.x);
                    } else {
                        p.y += dy > 0 ? py : -py;
                        v.y = dy > 0 ? std::fabs(v.y) : -std::fabs(v.y);
                    }
                } else {
                    float d2 = dx * dx + dy * dy;
                    if (d2 >= t.radius * t.radius) continue;
                    if (t.cherry) {
                        // Passing a cherry is the point of the cherry challenge.
                        if (cherries) return 1000.0f + 100.0f / s;
                        continue;
                    }
                    float d = std::sqrt(std::max(d2, 1e-6f));
                    eng::Vec2 n{dx / d, dy / d};
                    float vn = v.x * n.x + v.y * n.y;
                    if (vn < 0) v = v - n * (2 * vn);
                    p = eng::Vec2{t.at.x, ty} + n * t.radius;
                }
                if (urgent)
                    value += t.at.y < lowRow ? 1.0f : 0.05f;
                else if (type == 5)
                    value += 1.0f / std::max(1, t.hits);
                else
                    value += 1.0f;
                break;
            }
        }
        return value / (std::max(s, 30) * kStep);
    };

    const int n = static_cast<int>(2 * kMaxAim) + 1;
    std::vector<float> worth(n);
    for (int a = 0; a < n; ++a) worth[a] = flight(static_cast<float>(a) - kMaxAim);
    // Neighbours count too: an angle is only as good as the ones a little off it.
    int best = -1;
    float bestWorth = 0;
    for (int a = 0; a < n; ++a) {
        float w = worth[a] * 2 + (a > 0 ? worth[a - 1] : 0) + (a + 1 < n ? worth[a + 1] : 0);
        if (w > bestWorth) {
            bestWorth = w;
            best = a;
        }
    }
    if (cherries && bestWorth < 1000 && lowestCherry >= 0) {
        // No cherry in reach: clear the way to the lowest one.
        return angleTowards(L, targets[lowestCherry].at);
    }
    if (best < 0) return std::uniform_real_distribution<float>(-40, 40)(rng_);
    return static_cast<float>(best) - kMaxAim +
           std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng_);
}

// --- a list of challenges -----------------------------------------------------------------

ChallengeAutoplayRun::ChallengeAutoplayRun(std::vector<int> challenges, int maxTries, uint64_t seed)
    : challenges_(std::move(challenges)), maxTries_(maxTries), seed_(seed) {}

void ChallengeAutoplayRun::beforeTick(eng::Engine& engine) {
    if (!current_ && next_ < challenges_.size()) {
        current_ =
            std::make_unique<ChallengeAutoplay>(challenges_[next_], maxTries_, seed_ + next_);
        ++next_;
    }
    if (!current_) return;
    current_->beforeTick(engine);
    if (!current_->finished()) return;
    ++played_;
    if (current_->won()) ++wins_;
    std::printf("%s\n", current_->report().c_str());
    std::fflush(stdout);
    current_.reset();
}

void ChallengeAutoplayRun::printSummary() const {
    if (current_)
        std::printf("challenge %d: not finished when the run stopped\n", current_->challenge());
    std::printf("challenge autoplay: %zu of %zu challenges won\n", wins_, challenges_.size());
    std::fflush(stdout);
}

std::vector<int> challengesToPlay(eng::Engine& engine, int which, std::string& error) {
    const int count = static_cast<int>(catalogue::read(engine).challenges.asVector().size());
    if (which < 0) {
        std::vector<int> all(count);
        for (int k = 0; k < count; ++k) all[k] = k;
        if (all.empty()) error = "the catalogue lists no challenge";
        return all;
    }
    if (which >= count) {
        error = "challenge " + std::to_string(which) + " is not in the catalogue (it lists " +
                std::to_string(count) + ")";
        return {};
    }
    return {which};
}

int finishChallengeRun(const ChallengeAutoplayRun& run) {
    run.printSummary();
    if (run.allWon()) return 0;
    std::fprintf(stderr, "varnello: challenge autoplay: not every challenge was won\n");
    return 1;
}

}  // namespace host
