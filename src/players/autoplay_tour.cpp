// The built-in player's tour of the screens around the endless game. It works like the
// rest of the player: it looks at the running screens and taps or drags where a player
// would, then looks again to see what the screen made of it. Every step has a deadline,
// so a screen that does not answer costs a log line, never a stuck player.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "challenge/cha_game_query.h"
#include "challenge/challenge_query.h"
#include "endless/run_query.h"
#include "players/autoplay.h"
#include "players/autoplay_scene.h"
#include "players/challenge_autoplay.h"
#include "progression/alert_query.h"
#include "progression/daily_query.h"
#include "progression/store_query.h"
#include "progression/upgrade_query.h"

namespace host {
namespace {

using autoplay::kOverlaySettle;
using query::find;
using Entry = StoreQuery::Entry;
using List = StoreQuery::List;

// Frames a stage may take before the tour gives up on it and moves on.
constexpr int64_t kCustomizeLimit = 2400, kDailyLimit = 1200, kChallengeLimit = 9000;
// Frames to wait for a screen that a tap should have opened or closed before tapping again.
constexpr int64_t kRetry = 90;
// How far the list is dragged, in design units, and over how many frames.
constexpr float kScrollDistance = 150;
constexpr int kScrollFrames = 12;
// Tour n plays challenge 7n (modulo the catalogue): every section of the list in turn.
constexpr int kChallengeStride = 7;
// One game a visit: a lost challenge is not retried.
constexpr int kChallengeTries = 1;

// The home screen, ready for a tap on its buttons.
const RunQuery* homeScreen(eng::Scene& scene) {
    auto* run = find<RunQuery>(scene);
    if (!run || run->run_state() != RunState::Home) return nullptr;
    return run->control("customize").live ? run : nullptr;
}

bool popUpShowing(const RunQuery& home) {
    return home.control("pop_up").live;
}

// A list cell can be tapped only inside the list's view, clear of its clipped edges.
bool inView(const eng::ScrollView& list, eng::Vec2 cell) {
    constexpr float kMargin = 22;
    eng::Vec2 p = list.convertToNodeSpace(cell);
    eng::Size v = list.viewSize();
    return p.x >= 0 && p.x <= v.width && p.y >= kMargin && p.y <= v.height - kMargin;
}

eng::Vec2 listCentre(const eng::ScrollView& list) {
    eng::Size v = list.viewSize();
    return list.convertToWorldSpace({v.width / 2, v.height / 2});
}

// The first entry in list order that is on view and satisfies `want`, or -1.
template <class Want>
int firstEntry(const std::vector<Entry>& entries, const eng::ScrollView& list, Want want) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& r = entries[i];
        if (r.cell && inView(list, *r.cell) && want(r)) return static_cast<int>(i);
    }
    return -1;
}

// What to try to buy: a ball the balance pays for, else the one closest to being
// affordable, else any locked ball (its hint panel explains the goal).
int purchaseTarget(const StoreQuery& store) {
    const std::vector<Entry> balls = store.entries(List::Balls);
    const eng::ScrollView& list = store.list(List::Balls);
    int stars = store.stars();
    int best = firstEntry(balls, list, [stars](const Entry& r) {
        return !r.owned && r.priced_in_stars && stars >= r.unlock_value;
    });
    if (best >= 0) return best;
    for (size_t i = 0; i < balls.size(); ++i) {
        const Entry& r = balls[i];
        if (r.owned || !r.priced_in_stars || !r.cell || !inView(list, *r.cell)) continue;
        if (best < 0 || r.unlock_value < balls[size_t(best)].unlock_value) best = int(i);
    }
    if (best >= 0) return best;
    return firstEntry(balls, list, [](const Entry& r) { return !r.owned; });
}

// Where entry `index` of a list is, for a tap. The entry was chosen by firstEntry() or
// purchaseTarget(), so its cell is there.
eng::Vec2 cellOf(const StoreQuery& store, List list, int index) {
    return *store.entries(list)[size_t(index)].cell;
}

}  // namespace

void Autoplay::wait(int frames) {
    stepStart_ = frame_;
    nextAction_ = std::max(nextAction_, frame_ + frames);
}

void Autoplay::note(const std::string& what) {
    if (!notes_.empty()) notes_ += ", ";
    notes_ += what;
}

void Autoplay::nextStage(const char* visited) {
    if (visited) {
        std::printf("autoplay: visited %s at frame %lld: %s\n", visited,
                    static_cast<long long>(frame_), notes_.empty() ? "-" : notes_.c_str());
        std::fflush(stdout);
    }
    switch (stage_) {
        case Stage::Customize:
            stage_ = Stage::Daily;
            break;
        case Stage::Daily:
            stage_ = Stage::Challenge;
            break;
        default:
            stage_ = Stage::Off;
            ++toursDone_;
            break;
    }
    step_ = 0;
    stageStart_ = stepStart_ = frame_;
    notes_.clear();
    target_ = -1;
    screenSeen_.reset();
    challenger_.reset();
}

// The endless game's own screens are visited by playing: the upgrade screen after every
// run, the continue whenever a run is saved by it.
void Autoplay::noteScreens(eng::Scene& scene) {
    if (auto* up = find<UpgradeQuery>(scene);
        up && upgradeSeen_.lock().get() != &up->screen_node()) {
        upgradeSeen_ = up->screen_node().weak_from_this();
        std::printf("autoplay: visited upgrade at frame %lld\n", static_cast<long long>(frame_));
        std::fflush(stdout);
    }
    auto* game = find<RunQuery>(scene);
    if (game && game->second_chance_state() == 2 &&
        continueSeen_.lock().get() != &game->screen_node()) {
        continueSeen_ = game->screen_node().weak_from_this();
        std::printf("autoplay: visited continue at frame %lld: run %d saved by its video\n",
                    static_cast<long long>(frame_), done_.runs + 1);
        std::fflush(stdout);
    }
}

bool Autoplay::tourFrame(eng::Engine& engine, eng::Scene& scene) {
    // The rating prompt and the upgrade screen come from the run and are the run's to close.
    if (find<UpgradeQuery>(scene) || find<AlertQuery>(scene)) return false;
    // A daily panel the tour did not open is closed like any other overlay.
    if (stage_ != Stage::Daily && find<DailyQuery>(scene)) return false;
    if (leaveStrayScreen(engine, scene)) return true;
    const RunQuery* home = homeScreen(scene);
    if (stage_ == Stage::Off) {
        if (!home || toursDone_ > done_.runs) return false;
        stage_ = Stage::Customize;
        step_ = 0;
        stageStart_ = stepStart_ = frame_;
        notes_.clear();
        std::printf("autoplay: tour %d at frame %lld\n", toursDone_ + 1,
                    static_cast<long long>(frame_));
    }
    const int64_t limit = stage_ == Stage::Customize ? kCustomizeLimit
                          : stage_ == Stage::Daily   ? kDailyLimit
                                                     : kChallengeLimit;
    const char* name = stage_ == Stage::Customize ? "customize"
                       : stage_ == Stage::Daily   ? "daily"
                                                  : "challenge";
    if (frame_ - stageStart_ > limit) {
        std::printf("autoplay: tour gave up on %s at frame %lld (step %d)\n", name,
                    static_cast<long long>(frame_), step_);
        std::fflush(stdout);
        nextStage(nullptr);
        return true;
    }
    if (home && popUpShowing(*home) && !challenger_) {
        // An unlock pop-up takes every tap on the home screen until it is dismissed.
        tap(engine, home->control("pop_up").world);
        wait(kOverlaySettle);
        return true;
    }
    switch (stage_) {
        case Stage::Customize:
            return customizeStep(engine, scene, home);
        case Stage::Daily:
            return dailyStep(engine, scene, home);
        default:
            return challengeStep(engine, scene, home);
    }
}

// A screen of the tour open outside its stage (a stage that gave up, say) is left the way
// a player leaves it, so the player always finds its way home.
bool Autoplay::leaveStrayScreen(eng::Engine& engine, eng::Scene& scene) {
    eng::Vec2 target;
    if (auto* store = find<StoreQuery>(scene); store && stage_ != Stage::Customize) {
        eng::Vec2 c = store->center();
        target = store->hint_open() ? store->to_world({c.x - 60, c.y + 140})
                                    : store->control("close").world;
    } else if (auto* sel = find<ChallengeQuery>(scene); sel && stage_ != Stage::Challenge) {
        eng::Vec2 c = sel->center();
        target =
            sel->selected() >= 0 ? sel->to_world({c.x, c.y + 100}) : sel->control("close").world;
    } else if (auto* game = find<ChaGameQuery>(scene); game && stage_ != Stage::Challenge) {
        eng::Vec2 c = game->center();
        if (game->over())
            target = game->to_world({c.x, c.y + 100});
        else if (const query::Control back = game->control("back"); back.live)
            target = back.world;
        else
            target = game->to_world(game->launch_point());  // starts it: back appears
    } else {
        return false;
    }
    tap(engine, target);
    wait(kOverlaySettle);
    return true;
}

// --- customize ------------------------------------------------------------------------

bool Autoplay::customizeStep(eng::Engine& engine, eng::Scene& scene, const RunQuery* home) {
    auto* store = find<StoreQuery>(scene);
    if (step_ == 0) {
        if (store) {
            step_ = 1;
        } else if (home) {
            tap(engine, home->control("customize").world);
            step_ = 1;
            wait(5);
        }
        return true;
    }
    if (step_ == 9 && !store) {
        note("left by unlock now");
        step_ = 13;
    }
    if (step_ == 13) {
        if (!store && home)
            nextStage("customize");
        else if (store && frame_ - stepStart_ > kRetry)
            step_ = 12;
        return true;
    }
    if (!store) {
        if (frame_ - stepStart_ > kRetry) step_ = 0;  // the tap did not open it: try again
        return true;
    }
    if (screenSeen_.lock().get() != &store->screen_node()) {
        screenSeen_ = store->screen_node().weak_from_this();
        screenSince_ = frame_;
    }
    if (frame_ - screenSince_ < kOverlaySettle) return true;
    return storeAction(engine, *store);
}

bool Autoplay::storeAction(eng::Engine& engine, const StoreQuery& store) {
    const eng::ScrollView& balls = store.list(List::Balls);
    eng::Vec2 c = store.center();
    auto go = [this](int step, int frames) {
        step_ = step;
        wait(frames);
    };
    switch (step_) {
        case 1: {  // scroll down the balls list, let it settle, and back up
            scrolledFrom_ = balls.innerPosition().y;
            eng::Vec2 from = listCentre(balls);
            drag(from, {from.x, from.y + kScrollDistance}, kScrollFrames);
            go(2, kScrollFrames + 60);
            break;
        }
        case 2: {
            if (std::abs(balls.innerPosition().y - scrolledFrom_) > 1) note("scrolled");
            eng::Vec2 from = listCentre(balls);
            drag(from, {from.x, from.y - kScrollDistance}, kScrollFrames);
            go(3, kScrollFrames + 60);
            break;
        }
        case 3:
            tap(engine, store.control("tab_themes").world);
            go(4, kOverlaySettle);
            break;
        case 4: {
            const eng::ScrollView& themes = store.list(List::Themes);
            if (std::abs(themes.worldPosition().x - store.to_world(c).x) < 1) note("themes tab");
            target_ = firstEntry(store.entries(List::Themes), themes,
                                 [](const Entry& r) { return r.owned && !r.selected; });
            if (target_ >= 0) {
                tap(engine, cellOf(store, List::Themes, target_));
                go(5, 30);
            } else {
                go(6, 0);
            }
            break;
        }
        case 5:
            if (store.entries(List::Themes)[size_t(target_)].selected)
                note("equipped theme " + std::to_string(target_));
            go(6, 0);
            break;
        case 6:
            tap(engine, store.control("tab_balls").world);
            go(7, kOverlaySettle);
            break;
        case 7:
            target_ = purchaseTarget(store);
            if (target_ < 0) {
                note("nothing left to buy");
                go(10, 0);
            } else {
                starsBefore_ = store.stars();
                tap(engine, cellOf(store, List::Balls, target_));
                go(8, 40);
            }
            break;
        case 8: {
            const Entry r = store.entries(List::Balls)[size_t(target_)];
            if (r.owned) {
                note("bought ball " + std::to_string(target_) + " for " +
                     std::to_string(starsBefore_ - store.stars()) + " stars");
                go(10, 0);
            } else if (store.hint_open()) {
                note("hint panel of ball " + std::to_string(target_) + " (" +
                     std::to_string(store.stars()) + " stars)");
                tap(engine, store.control("unlock").world);
                go(9, 40);
            } else {
                note("ball " + std::to_string(target_) + " did not answer");
                go(10, 0);
            }
            break;
        }
        case 9:  // still here, so the balance did not cover unlock-now
            note("not enough stars to unlock now");
            if (driveVideo_ && store.control("video").live) {
                // The refusal offers stars for a video; headless, the player plays the provider.
                if (auto& ready = engine.videoCallbacks().ready) ready();
                go(14, 2);
            } else {
                go(16, 0);
            }
            break;
        case 14:
            starsBefore_ = store.stars();
            tap(engine, store.control("video").world);
            videoStep_ = 3;
            go(15, 90);  // the balance on screen follows within a second
            break;
        case 15:
            note(store.stars() > starsBefore_
                     ? "watched a video for " + std::to_string(store.stars() - starsBefore_) +
                           " stars"
                     : std::string("the star video paid nothing"));
            go(16, 0);
            break;
        case 16:  // close the hint panel
            tap(engine, store.to_world({c.x - 60, c.y + 140}));
            go(10, kOverlaySettle);
            break;
        case 10:
            if (store.hint_open()) {  // the panel did not close: the tap again
                go(16, 0);
                break;
            }
            target_ = firstEntry(store.entries(List::Balls), balls,
                                 [](const Entry& r) { return r.owned && !r.selected; });
            if (target_ >= 0) {
                tap(engine, cellOf(store, List::Balls, target_));
                go(11, 30);
            } else {
                note("no other ball owned");
                go(12, 0);
            }
            break;
        case 11:
            if (store.entries(List::Balls)[size_t(target_)].selected)
                note("equipped ball " + std::to_string(target_));
            go(12, 0);
            break;
        case 12:
            tap(engine, store.control("close").world);
            go(13, 10);
            break;
        default:
            break;
    }
    return true;
}

// --- daily rewards ----------------------------------------------------------------------

bool Autoplay::dailyStep(eng::Engine& engine, eng::Scene& scene, const RunQuery* home) {
    auto* daily = find<DailyQuery>(scene);
    auto go = [this](int step, int frames) {
        step_ = step;
        wait(frames);
    };
    switch (step_) {
        case 0:
            if (daily) {
                go(1, 0);
            } else if (home) {
                const query::Control gift = home->control("gift");
                if (!gift.live) {
                    std::printf(
                        "autoplay: no daily rewards: the gift button is hidden "
                        "(the cohort is not 5)\n");
                    nextStage(nullptr);
                } else {
                    tap(engine, gift.world);
                    go(1, 5);
                }
            }
            break;
        case 1:
            if (!daily) {
                if (frame_ - stepStart_ > kRetry) go(0, 0);
                break;
            }
            if (screenSeen_.lock().get() != &daily->screen_node()) {
                screenSeen_ = daily->screen_node().weak_from_this();
                screenSince_ = frame_;
            }
            if (frame_ - screenSince_ < kOverlaySettle) break;
            if (daily->collected_today()) {
                note("already collected today");
                go(3, 0);
            } else {
                tap(engine, daily->control("claim").world);
                go(2, 10);
            }
            break;
        case 2:
            if (!daily) break;
            if (daily->collected_today() && !daily->input_locked()) {
                int day = 0;
                for (int d = 1; d <= daily->days(); ++d)
                    if (daily->checked(d)) day = d;
                note("claimed day " + std::to_string(day));
                go(3, 0);
            } else if (!daily->collected_today() && frame_ - stepStart_ > kRetry) {
                note("the claim did not answer");
                go(3, 0);
            }
            break;
        case 3:
            if (daily) {
                tap(engine, daily->control("close").world);
                go(4, 10);
            } else {
                go(4, 0);
            }
            break;
        default:
            if (!daily)
                nextStage("daily");
            else if (frame_ - stepStart_ > kRetry)
                go(3, 0);
            break;
    }
    return true;
}

// --- challenge ----------------------------------------------------------------------------

// The challenge player does the whole visit: from the home screen to the selection, the
// tile, one game, and back home by the selection's close button.
bool Autoplay::challengeStep(eng::Engine& engine, eng::Scene&, const RunQuery* home) {
    if (!challenger_) {
        if (!home) return true;
        std::string error;
        int count = static_cast<int>(challengesToPlay(engine, -1, error).size());
        if (count == 0) {
            std::printf("autoplay: tour gave up on challenge: %s\n", error.c_str());
            nextStage(nullptr);
            return true;
        }
        challenger_ = std::make_unique<ChallengeAutoplay>((toursDone_ * kChallengeStride) % count,
                                                          kChallengeTries, rng_());
    }
    challenger_->beforeTick(engine);
    if (!challenger_->finished()) return true;
    note(challenger_->report());
    if (challenger_->tries() > 0) {
        nextStage("challenge");
    } else {
        std::printf("autoplay: tour gave up on challenge: %s\n", notes_.c_str());
        nextStage(nullptr);
    }
    return true;
}

}  // namespace host
