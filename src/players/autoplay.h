// The built-in player behind --autoplay: it reads the running screens each tick through
// their queries (shell/screen_query.h) and answers with touches on the engine's touch path, exactly
// as a finger would (design units), so soak runs, benchmarks and the demo exercise the code a
// player runs. It never writes into the game's state.
//
// With the tour on (--autoplay-tour), every home screen between endless runs is first
// used to visit the other screens: the customize store (scroll, themes tab, a purchase
// attempt, equip an owned ball, leave), the daily rewards (claim when due, close) and one
// challenge game (through the challenge player, challenge_autoplay.h). Each screen visited prints
// one "autoplay: visited NAME" line, so a soak can check that nothing was skipped.
//
// Call beforeTick() once per game tick, before engine.tick(): the player decides once a
// tick, whatever the display rate; its "frames" below are ticks. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>

#include "platform/engine.h"
#include "players/challenge_autoplay.h"

class RunQuery;
class StoreQuery;

namespace host {

struct AutoplayStats {
    int runs = 0;             // runs that reached their game over
    int bestScore = 0;        // highest score of a finished or running run
    int balls = 0;            // most balls seen in one run
    long blocksBroken = 0;    // over every run, the running one included
    bool runGoingOn = false;  // a started run has not reached its game over yet
};

class Autoplay {
public:
    // seed: the player's own randomness (aim jitter), independent of the engine's.
    // takeContinue: tap the revive button when the continue is offered, else decline it.
    // driveVideo: no real video provider runs (headless), so the player itself makes the
    // video ready and watches it to the end through the host's video callbacks.
    // tour: visit the other screens between runs (see above).
    Autoplay(uint64_t seed, bool takeContinue, bool driveVideo, bool tour = false);

    void beforeTick(eng::Engine& engine);
    AutoplayStats stats() const;

private:
    void touchDown(eng::Engine& engine, eng::Vec2 p);
    void touchUp(eng::Engine& engine);
    void tap(eng::Engine& engine, eng::Vec2 p);
    bool handleOverlays(eng::Engine& engine, eng::Scene& scene);
    void playGame(eng::Engine& engine, const RunQuery& run);
    void handleOffer(eng::Engine& engine, const RunQuery& run);
    void aim(eng::Engine& engine, const RunQuery& run);
    bool lowestBlock(const RunQuery& run, eng::Vec2& block) const;
    void countRun(const RunQuery& run);

    // A gesture spread over frames: each touch is delivered at the start of its frame.
    struct TimedTouch {
        enum Kind { Began, Moved, Ended } kind;
        int64_t frame;
        eng::Vec2 p;
    };
    void drag(eng::Vec2 from, eng::Vec2 to, int steps);
    void deliverGesture(eng::Engine& engine);

    // The tour (autoplay_tour.cpp). Each returns true when it used this frame.
    enum class Stage { Off, Customize, Daily, Challenge };
    bool tourFrame(eng::Engine& engine, eng::Scene& scene);
    bool leaveStrayScreen(eng::Engine& engine, eng::Scene& scene);
    void noteScreens(eng::Scene& scene);
    void nextStage(const char* visited);
    void wait(int frames);
    void note(const std::string& what);
    bool customizeStep(eng::Engine& engine, eng::Scene& scene, const RunQuery* home);
    bool dailyStep(eng::Engine& engine, eng::Scene& scene, const RunQuery* home);
    bool challengeStep(eng::Engine& engine, eng::Scene& scene, const RunQuery* home);
    bool storeAction(eng::Engine& engine, const StoreQuery& store);

    std::mt19937_64 rng_;
    bool takeContinue_, driveVideo_;
    int64_t frame_ = 0;
    bool fingerDown_ = false;
    eng::Vec2 finger_{};
    int64_t liftAt_ = -1;                     // frame at which the finger comes up
    int64_t nextAction_ = 0;                  // no new gesture before this frame
    int64_t overlaySeen_ = -1;                // first frame the current overlay was seen
    std::weak_ptr<const eng::Node> overlay_;  // weak: a new screen may reuse a freed address
    int videoStep_ = 0;                       // 0 idle; 1..3: ready, complete, close still to send
    std::weak_ptr<const eng::Node> layerSeen_;
    bool layerCounted_ = false;
    bool readySent_ = false;
    int runningScore_ = 0, runningBalls_ = 0, runningBlocks_ = 0;
    bool runningStarted_ = false;
    AutoplayStats done_;
    std::deque<TimedTouch> gesture_;

    // Tour state.
    bool tour_ = false;
    int toursDone_ = 0;
    Stage stage_ = Stage::Off;
    int step_ = 0;
    int64_t stageStart_ = 0;
    int64_t stepStart_ = 0;
    std::string notes_;  // what was done on the screen, for its visit line
    int target_ = -1;    // the list entry or challenge being worked on
    int starsBefore_ = 0;
    float scrolledFrom_ = 0;
    std::weak_ptr<const eng::Node> screenSeen_;  // the tour's screen, to time its settling
    int64_t screenSince_ = 0;
    std::weak_ptr<const eng::Node> upgradeSeen_, continueSeen_;
    std::unique_ptr<ChallengeAutoplay> challenger_;  // the challenge being visited
};

}  // namespace host

namespace host {
// One line on standard output: runs, best score, balls, blocks broken and the simulated
// frames per second of `frames` frames run in `seconds` of wall time.
void printAutoplaySummary(const AutoplayStats& s, int64_t frames, double seconds);
}  // namespace host
