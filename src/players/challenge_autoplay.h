// The built-in challenge player behind --autoplay-challenge. From the home screen it taps
// the challenge button, scrolls the selection list to the tile of its challenge, opens the
// detail panel (unlocking a premium challenge with stars when it is locked), plays the
// challenge, reads the result panel, retries a lost game a bounded number of times and
// finally walks back to the home screen with the selection screen's close button.
//
// Like the endless player it reads the screens only through their queries
// (shell/screen_query.h) and answers with touches on the engine's touch path (design
// units); it never writes into the game's state.
//
// Call beforeTick() once per game tick, before engine.tick(), until finished(); its
// "frames" are ticks. Main thread only. The endless player may own one between its runs:
// hand it the ticks while it is not finished, then take over again on the home screen.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine.h"

class ChaGameQuery;
class ChallengeQuery;
class RunQuery;

namespace host {

class ChallengeAutoplay {
public:
    // challenge: the challenge number (0 = the first entry of the catalogue).
    // maxTries: games played at most; a lost game is retried from the result panel
    // until this many have been played. seed: the player's own randomness.
    ChallengeAutoplay(int challenge, int maxTries = 3, uint64_t seed = 1);

    void beforeTick(eng::Engine& engine);

    // Back on the home screen (or given up): nothing more will be touched.
    bool finished() const { return phase_ == Phase::Done; }
    // The last game played was won (a won game is never replayed).
    bool won() const { return won_; }
    int challenge() const { return challenge_; }
    int tries() const { return tries_; }
    // Engine frame at which the winning game ended, -1 if none.
    long wonAtFrame() const { return wonFrame_; }
    // Why the player gave up without finishing its games ("" when it did not).
    const std::string& trouble() const { return trouble_; }
    // "challenge 12: won on try 1 at frame 5400", "challenge 12: lost 3 tries", ...
    std::string report() const;

private:
    enum class Phase { ToSelection, Select, Play, Leave, Done };

    void touchDown(eng::Engine& engine, eng::Vec2 p);
    void touchUp(eng::Engine& engine);
    void tap(eng::Engine& engine, eng::Vec2 p, int pause = 20);
    void giveUp(const std::string& why);

    bool handleOverlays(eng::Engine& engine, eng::Scene& scene);
    void onHome(eng::Engine& engine, const RunQuery& home);
    void onSelection(eng::Engine& engine, const ChallengeQuery& sel);
    void scrollTo(eng::Engine& engine, const ChallengeQuery& sel, eng::Vec2 tile);
    void onGame(eng::Engine& engine, const ChaGameQuery& game);
    void onResult(eng::Engine& engine, const ChaGameQuery& game);

    // Aiming: the angle (degrees) whose predicted path best serves the challenge's goal.
    float chooseAim(const ChaGameQuery& game);
    void aimAt(eng::Engine& engine, const ChaGameQuery& game, float angle);

    int challenge_, maxTries_;
    std::mt19937_64 rng_;
    Phase phase_ = Phase::ToSelection;
    bool won_ = false;
    int tries_ = 0;
    long wonFrame_ = -1;
    std::string trouble_;

    int64_t frame_ = 0;                      // frames handed to this player
    int64_t nextAction_ = 0;                 // no new gesture before this frame
    int64_t phaseFrames_ = 0;                // frames spent in the current screen
    int64_t lastProgress_ = 0;               // last frame something moved the player on
    std::weak_ptr<const eng::Node> screen_;  // the screen seen last; weak: addresses are reused
    bool fingerDown_ = false;
    eng::Vec2 finger_{};
    int64_t liftAt_ = -1;
    bool unlockTried_ = false;
    bool resultSeen_ = false;
    int64_t nextAim_ = 0;
    int scrollSteps_ = 0;
    // Below this height (units above the visible centre; the bottom line is at -88)
    // the lowest block is attacked directly, whatever else the aim could reach.
    float urgentLine_ = 50;
};

// Plays a list of challenges one after another, each from the home screen, and prints a
// line per challenge and a summary.
class ChallengeAutoplayRun {
public:
    ChallengeAutoplayRun(std::vector<int> challenges, int maxTries, uint64_t seed);
    void beforeTick(eng::Engine& engine);
    bool finished() const { return next_ >= challenges_.size() && !current_; }
    // Every challenge played was won.
    bool allWon() const { return played_ == challenges_.size() && wins_ == played_; }
    // Prints the summary line, after a line naming the challenge still being played
    // when the run was cut short.
    void printSummary() const;

private:
    std::vector<int> challenges_;
    int maxTries_;
    uint64_t seed_;
    size_t next_ = 0, played_ = 0, wins_ = 0;
    std::unique_ptr<ChallengeAutoplay> current_;
};

// The challenges --autoplay-challenge names: one, or (-1) every entry of the catalogue.
// Empty with `error` set when the catalogue has no such challenge.
std::vector<int> challengesToPlay(eng::Engine& engine, int which, std::string& error);

// After the last frame: prints the summary and returns the exit status, 0 when every
// challenge was won, else 1 with one line on standard error.
int finishChallengeRun(const ChallengeAutoplayRun& run);

}  // namespace host
