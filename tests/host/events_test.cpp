// The window's event handler, fed synthetic SDL events over the real game (headless
// engine, the window's own session and providers): what each key, focus change and wheel
// turn does in each state.
#include "app/desktop/events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "app/desktop/focus.h"
#include "app/desktop/replay.h"
#include "app/desktop/session.h"
#include "challenge/cha_game_layer.h"
#include "challenge/challenge_layer.h"
#include "endless/phy_game_layer.h"
#include "endless/run_query.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/widgets.h"
#include "progression/alert_layer.h"
#include "progression/store_layer.h"
#include "run_binary.h"
#include "shell/language_manager.h"
#include "shell/screens.h"

namespace {

// A window of 432 x 768 points drawn at twice the density (a high-DPI screen).
class FakeWindow : public host::WindowPort {
public:
    // Toggles are only counted, so a test can tell one press from two or from none; the fake keeps
    // no fullscreen state of its own.
    void toggleFullscreen() override { ++fullscreenToggles; }
    eng::Size pointSize() const override { return points; }
    eng::Size pixelSize() const override { return pixels; }
    // Public and writable, so a test can reshape the window in place, as the test of the bars
    // does. Points and pixels are both 9:16 here, like the 1080 x 1920 render context, so with
    // these defaults the field fills the window and has no bars.
    eng::Size points{432, 768}, pixels{864, 1536};
    void geometryChanged() override { ++geometryChanges; }
    int fullscreenToggles = 0;
    int geometryChanges = 0;
};

// The defaults give a plain first press with no modifier. The event is zeroed before its fields
// are set, so whatever a caller leaves out reads as zero and not as stack garbage.
SDL_Event key(SDL_Keycode k, Uint16 mod = KMOD_NONE, bool repeat = false,
              SDL_Scancode code = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event appEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// The notches go into both wheel fields: y is a whole number and drops any fraction, while
// preciseY keeps it. A half notch would be 0 in y and 0.5 in preciseY. A negative count scrolls
// down the list.
SDL_Event wheelAt(int x, int y, float notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return e;
}

// Starts from a press of the same key so that both halves of a stroke carry the same key code,
// which a held key needs to be recognised on release.
SDL_Event keyUp(SDL_Keycode k) {
    SDL_Event e = key(k);
    e.type = SDL_KEYUP;
    return e;
}

// The position is in window points, not pixels. Clicks aimed at something in the scene get theirs
// from windowPointOf.
SDL_Event mouseButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The fixture holds one whole game: session, fake window and the handler between them. Tests push
// SDL events into the handler, let frames pass and read the result from the scene, so an effect
// that takes time needs a frames() call before it is checked.
class Events : public ::testing::Test {
public:
    // Tests with a table also call this at the top of each round, which gives every row its own
    // game and keeps what one row did from reaching the next.
    void SetUp() override { start({}); }
    // A fresh game with these profile values (--set) on its home screen.
    void start(std::vector<std::pair<std::string, int>> sets, const std::string& lang = "en") {
        events.reset();  // before the engine it points into
        s = host::Session{};
        // Assigning a new value keeps the object's address but sets the counters back to zero and
        // undoes any size a test has given the window.
        window = FakeWindow{};
        host::Options o;
        o.headless = true;
        o.profile = ":memory:";
        // The same seed and clock on each start, so that a test meets the same game every time it
        // runs.
        o.seed = 3;
        o.clock = 1798761600;
        o.lang = lang;
        o.sets = std::move(sets);
        std::string error;
        // A fatal assertion returns from the function it stands in, so this one must return void,
        // and launchGame is not reached without a session.
        ASSERT_TRUE(
            host::createSession(o, true, 1080, 1920, host::ProviderMode::Scripted, s, error))
            << error;
        // The headless render context has to be in place before the launch builds the first
        // screen. The replay test keeps the same order when it sets up a session by hand.
        s.engine->setRenderContext(eng::RenderContext::createHeadless(1080, 1920));
        host::launchGame(o, s);
        events = std::make_unique<host::HostEvents>(s, window);
        frames(70);  // past the launch picture: the home screen is up
    }

    // Moves the engine alone, in steps of a sixtieth of a second: 30 frames are half a second. The
    // handler's own clock stands still meanwhile, so tests of held keys or of the delay after a
    // focus loss must call events->tick as well.
    void frames(int n) {
        for (int i = 0; i < n; ++i) s.engine->frame(1.0f / 60, false);
    }
    // Looked up at each call and not kept, because a key or a click may have changed the running
    // scene since the last one.
    eng::Scene& scene() { return *s.engine->director().runningScene(); }
    // Finds a screen by its type among the scene's direct children, not deeper, and returns the
    // first match. Null means that the screen is not up, which tests use to prove that one has
    // closed.
    template <class T>
    T* screen() {
        for (const auto& child : scene().children())
            if (auto* t = dynamic_cast<T*>(child.get())) return t;
        return nullptr;
    }
    // Null while the store, the upgrades or a challenge screen has taken the game's place, so
    // check it before use after any change of screen.
    PhyGameLayer* game() { return screen<PhyGameLayer>(); }
    // Starts the run by a direct call and not by a key or a tap, so a test of one input does not
    // depend on another input working. The game layer must be up.
    void startRun() {
        game()->start_game();
        frames(30);
    }
    // Puts a screen in place of the game: the child with tag 1 is the game layer, and game() is
    // null afterwards. To lay something over the home screen, add it to the scene without this
    // call, as the daily calendar tests do.
    void open(const std::shared_ptr<eng::Layer>& layer) {
        scene().removeChild(scene().childByTag(1));
        scene().addChild(layer, 800);
        frames(40);
    }
    bool animating() { return s.engine->director().isAnimating(); }

    // Declared before the handler on purpose. Members are destroyed in reverse order, so the
    // handler goes first, while the session and the window it refers to still exist.
    host::Session s;
    FakeWindow window;
    std::unique_ptr<host::HostEvents> events;
};

// A window point (points, y down) over a scene point.
SDL_Point windowPointOf(eng::Engine& engine, eng::Vec2 scenePoint) {
    // Works for the default window only: the pixel size is written out here, and the halving is
    // its two pixels to a point. The result is cut to whole points, so aim well inside a target
    // and not at its edge.
    eng::Affine toPixels = engine.director().designToPixels(864, 1536);
    eng::Vec2 px = toPixels.apply(scenePoint);
    return {static_cast<int>(px.x / 2), static_cast<int>(px.y / 2)};
}

// Each row brings a fresh game into a state, sends one event and names the run state that must
// follow. The state functions get the fixture as an argument because the table's lambdas capture
// nothing.
TEST_F(Events, KeysInARun) {
    struct Case {
        const char* name;
        std::function<void(Events&)> state;
        SDL_Event event;
        RunState follows;
    };
    const Case cases[] = {
        {"Esc pauses", [](Events& t) { t.startRun(); }, key(SDLK_ESCAPE), RunState::Paused},
        {"the back key pauses", [](Events& t) { t.startRun(); },
         key(SDLK_AC_BACK, KMOD_NONE, false, SDL_SCANCODE_AC_BACK), RunState::Paused},
        {"P pauses", [](Events& t) { t.startRun(); }, key(SDLK_p), RunState::Paused},
        {"Space pauses", [](Events& t) { t.startRun(); }, key(SDLK_SPACE), RunState::Paused},
        {"P resumes",
         [](Events& t) {
             // The pause comes from the host's own call and not from a key, so the key under test
             // is the first one this game sees.
             t.startRun();
             t.events->pauseToggle();
             t.frames(20);
         },
         key(SDLK_p), RunState::Playing},
        {"Esc resumes",
         [](Events& t) {
             t.startRun();
             t.events->pauseToggle();
             t.frames(20);
         },
         key(SDLK_ESCAPE), RunState::Playing},
        {"a held key's repeats do not toggle", [](Events& t) { t.startRun(); },
         key(SDLK_p, KMOD_NONE, true), RunState::Playing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.state(*this);
        // A true result means that the program goes on; only quitting gives false. A key that
        // changes nothing, such as a repeat, must return true too.
        EXPECT_TRUE(events->handle(c.event));
        frames(20);
        ASSERT_NE(game(), nullptr);
        EXPECT_EQ(game()->run_state(), c.follows);
        // Back means something else in a run than on the home screen: it pauses or resumes, and
        // must not ask about quitting.
        EXPECT_EQ(events->quitPrompt(), nullptr);
    }
}

TEST_F(Events, BackOnTheHomeScreenAsksBeforeQuitting) {
    EXPECT_TRUE(events->handle(key(SDLK_ESCAPE)));
    ASSERT_NE(events->quitPrompt(), nullptr);
    EXPECT_EQ(game()->run_state(), RunState::Home)
        << "the prompt is the host's; the home screen stays";
    EXPECT_TRUE(events->handle(key(SDLK_p))) << "the pause key does nothing under the prompt";
    // Back again closes the prompt; Enter on a prompt quits.
    EXPECT_TRUE(events->handle(key(SDLK_ESCAPE)));
    EXPECT_EQ(events->quitPrompt(), nullptr);
    EXPECT_FALSE(events->quitting());
    // Opens a second prompt after the first was closed, so this also shows that closing one leaves
    // the handler able to ask again.
    events->handle(key(SDLK_ESCAPE));
    // The false return is the window loop's signal to stop, and quitting() keeps the same answer
    // for later.
    EXPECT_FALSE(events->handle(key(SDLK_RETURN)));
    EXPECT_TRUE(events->quitting());
}

TEST_F(Events, BackDismissesAnUnlockAnnouncementFirst) {
    // Replaces the game from SetUp, since the value must be in the profile before the launch for
    // the home screen to find the goal reached.
    start({{"played_time", 3}});  // a goal reached: the home screen announces a ball
    frames(60);                   // the panel has slid in
    ASSERT_EQ(game()->home_screen().announcing(), 1);
    // One press takes away one thing. The announcement goes and the prompt must not open in the
    // same step; the second press opens it.
    events->handle(key(SDLK_ESCAPE));
    EXPECT_EQ(game()->home_screen().announcing(), 0);
    EXPECT_EQ(events->quitPrompt(), nullptr);
    events->handle(key(SDLK_ESCAPE));
    EXPECT_NE(events->quitPrompt(), nullptr) << "then back asks before quitting";
}

TEST_F(Events, TheQuitPromptsButtonsTakeTheMouse) {
    events->handle(key(SDLK_ESCAPE));
    ASSERT_NE(events->quitPrompt(), nullptr);
    // Cancel sits left of the panel's centre, Quit right of it (design units).
    eng::Vec2 c = game()->setup().center;
    // Scene units count upwards, so 17 less in y is below the panel's centre. The click goes
    // through window points, which tests the handler's conversion as well as the button.
    SDL_Point cancel = windowPointOf(*s.engine, {c.x - 34, c.y - 17});
    events->handle(mouseButton(SDL_MOUSEBUTTONDOWN, cancel.x, cancel.y));
    // The button answers on release, so the press alone settles nothing and both halves must be
    // sent.
    events->handle(mouseButton(SDL_MOUSEBUTTONUP, cancel.x, cancel.y));
    EXPECT_EQ(events->quitPrompt(), nullptr);
    EXPECT_FALSE(events->quitting());
    EXPECT_EQ(game()->run_state(), RunState::Home)
        << "the tap on the prompt did not reach the field";

    events->handle(key(SDLK_ESCAPE));
    SDL_Point quit = windowPointOf(*s.engine, {c.x + 34, c.y - 17});
    events->handle(mouseButton(SDL_MOUSEBUTTONDOWN, quit.x, quit.y));
    // This release is the click that quits, so here it is the mouse and not a key that makes
    // handle return false.
    EXPECT_FALSE(events->handle(mouseButton(SDL_MOUSEBUTTONUP, quit.x, quit.y)));
}

TEST_F(Events, TheQuitPromptSpeaksThePlayersLanguage) {
    for (const char* lang : {"de", "ja"}) {
        SCOPED_TRACE(lang);
        start({}, lang);
        events->handle(key(SDLK_ESCAPE));
        ASSERT_NE(events->quitPrompt(), nullptr);
        std::vector<std::string> texts;
        // A std::function and not an auto lambda, because the body calls itself by name to go down
        // through the children.
        std::function<void(const eng::Node&)> collect = [&](const eng::Node& n) {
            // A node without text gives null here, so it is skipped but its children are still
            // searched.
            if (n.text()) texts.push_back(*n.text());
            for (const auto& c : n.children()) collect(*c);
        };
        collect(*events->quitPrompt()->root());
        for (const char* key : {"lb_quit_prompt", "lb_quit", "lb_cancel"}) {
            // The expected words come from the language table of the prompt's own engine, so the
            // test holds no translations. It checks that the prompt shows what the table says and
            // that the table has an entry for each key.
            std::string text = LanguageManager::getInstance(events->quitPrompt()->root()->engine())
                                   ->getStringForKey(key);
            EXPECT_FALSE(text.empty()) << key;
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << key;
        }
    }
}

TEST_F(Events, WindowKeysAndQuitting) {
    // keepsRunning is what handle must return: false for the two rows that end the program, Ctrl+Q
    // and the closed window. The rows with a key alone show that the modifier is needed, and the
    // repeat that holding F11 does not flip the window back and forth.
    struct Case {
        const char* name;
        SDL_Event event;
        int fullscreenToggles;
        bool keepsRunning;
    };
    SDL_Event close{};
    close.type = SDL_QUIT;
    const Case cases[] = {
        {"F11", key(SDLK_F11), 1, true},
        {"Alt+Enter", key(SDLK_RETURN, KMOD_LALT), 1, true},
        {"Enter alone", key(SDLK_RETURN), 0, true},
        {"a repeated F11", key(SDLK_F11, KMOD_NONE, true), 0, true},
        {"Ctrl+Q", key(SDLK_q, KMOD_LCTRL), 0, false},
        {"Q alone", key(SDLK_q), 0, true},
        {"closing the window", close, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_EQ(events->handle(c.event), c.keepsRunning);
        EXPECT_EQ(window.fullscreenToggles, c.fullscreenToggles);
    }
}

// Focus, minimise and the phone's life-cycle events all take the game to the background
// (no frames, no timers, sound paused) and back.
TEST_F(Events, FocusAndMinimiseGoToTheBackground) {
    // Each row is a pair: the event that takes the game away and the one that brings it back. The
    // steps after that are the same for all rows but focus, which has a delay before the frames
    // stop.
    struct Case {
        const char* name;
        SDL_Event away, back;
    };
    const Case cases[] = {
        {"focus", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
         windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
        {"minimise", windowEvent(SDL_WINDOWEVENT_MINIMIZED), windowEvent(SDL_WINDOWEVENT_RESTORED)},
        {"hidden", windowEvent(SDL_WINDOWEVENT_HIDDEN), windowEvent(SDL_WINDOWEVENT_SHOWN)},
        {"phone", appEvent(SDL_APP_WILLENTERBACKGROUND), appEvent(SDL_APP_DIDENTERFOREGROUND)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        startRun();
        int backgrounds = 0;
        // The hook already set is kept and called from the new one, so the count is added without
        // taking away the session's own reaction.
        auto before = s.engine->onBackground;
        s.engine->onBackground = [&] {
            ++backgrounds;
            if (before) before();
        };
        events->handle(c.away);
        // Counted straight after the event, before any tick. On a focus loss too the engine is
        // told at once; only inBackground, which stops the frames, waits for the settle time.
        EXPECT_EQ(backgrounds, 1);
        EXPECT_EQ(game()->run_state(), RunState::Paused) << "the run paused on the way out";
        if (std::string(c.name) == "focus") {
            // The window is still in sight: the pause screen fades in before the frames stop.
            EXPECT_FALSE(events->inBackground());
            EXPECT_TRUE(animating());
            // 66 steps of a sixtieth are 1.1 seconds. Both clocks must move: the handler's counts
            // towards the background, the engine's fades in the pause screen.
            for (int i = 0; i < 66; ++i) {
                events->tick(1.0f / 60);
                frames(1);
            }
            EXPECT_EQ(game()->hud().paused_label()->opacity(), 255) << "the pause screen shows";
            EXPECT_EQ(game()->hud().restart_button()->opacity(), 255);
            // A single step as long as the whole settle time takes the handler over the limit,
            // however much of it the loop above has already used.
            events->tick(host::HostEvents::kSettleTime);
        }
        EXPECT_TRUE(events->inBackground());
        EXPECT_FALSE(animating());
        // Keys wait for the way back: the pause key does not resume the run meanwhile.
        events->handle(key(SDLK_p));
        EXPECT_EQ(game()->run_state(), RunState::Paused);
        // Real windows often report several losses in a row, such as minimised and then focus
        // lost. The engine must hear of the first only, or its hooks would run twice for one
        // absence.
        events->handle(c.away);
        EXPECT_EQ(backgrounds, 1) << "a second loss is not a second trip";
        events->handle(c.back);
        EXPECT_FALSE(events->inBackground());
        EXPECT_TRUE(animating());
        // Reading the flag clears it: the first call says that the game has just come back, the
        // second that this was already reported.
        EXPECT_TRUE(events->takeReturn());
        EXPECT_FALSE(events->takeReturn());
        frames(30);
        EXPECT_EQ(game()->run_state(), RunState::Paused) << "coming back shows the pause screen";
    }
}

TEST_F(Events, AMinimisedGameTakesNoClicksAndRedrawsOnExpose) {
    events->handle(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    // Two losses follow each other here, yet the one RESTORED below is enough to bring the game
    // back; the losses are not counted against the returns.
    events->handle(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    eng::Vec2 c = game()->setup().center;
    // Sixty units below the centre, a spot on the open field where a tap starts a run on the home
    // screen.
    SDL_Point field = windowPointOf(*s.engine, {c.x, c.y - 60});
    events->handle(mouseButton(SDL_MOUSEBUTTONDOWN, field.x, field.y));
    events->handle(mouseButton(SDL_MOUSEBUTTONUP, field.x, field.y));
    EXPECT_TRUE(events->inBackground());
    // Checked before EXPOSED is sent, so the redraw that follows can only come from that event. It
    // is wanted even in the background, since the window's picture has to be restored although no
    // frames run.
    EXPECT_FALSE(events->takeRedraw());
    events->handle(windowEvent(SDL_WINDOWEVENT_EXPOSED));
    EXPECT_TRUE(events->takeRedraw());
    events->handle(windowEvent(SDL_WINDOWEVENT_RESTORED));
    // Frames after the return would bring out a click that had been stored. The game is still on
    // the home screen, so the clicks made while away were dropped, not delayed.
    frames(5);
    EXPECT_EQ(game()->run_state(), RunState::Home);
    // Once back, the same click reaches the field and starts the run.
    events->handle(mouseButton(SDL_MOUSEBUTTONDOWN, field.x, field.y));
    events->handle(mouseButton(SDL_MOUSEBUTTONUP, field.x, field.y));
    frames(5);
    EXPECT_EQ(game()->run_state(), RunState::Playing);
}

// The click on an unfocused window counts, whether the focus arrives before it or after.
TEST_F(Events, TheClickThatFocusesTheWindowCounts) {
    eng::Vec2 c = game()->setup().center;
    SDL_Point field = windowPointOf(*s.engine, {c.x, c.y - 60});
    for (bool focusFirst : {true, false}) {
        SCOPED_TRACE(focusFirst ? "focus, then the click" : "the click, then the focus");
        SetUp();
        events->handle(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        // The settle time must pass first: right after the loss the game still runs, and the click
        // would not be the one that wakes it.
        events->tick(host::HostEvents::kSettleTime);
        ASSERT_TRUE(events->inBackground());
        // The gain comes either before the press or between press and release. In the second order
        // the press arrives while the game is still in the background, and it must count all the
        // same.
        if (focusFirst) events->handle(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        events->handle(mouseButton(SDL_MOUSEBUTTONDOWN, field.x, field.y));
        if (!focusFirst) events->handle(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        events->handle(mouseButton(SDL_MOUSEBUTTONUP, field.x, field.y));
        EXPECT_FALSE(events->inBackground());
        frames(5);
        EXPECT_EQ(game()->run_state(), RunState::Playing);
    }
}

TEST_F(Events, BackClosesPanels) {
    struct Case {
        const char* name;
        // A function and not a ready layer, because every round makes a new engine and a layer
        // belongs to the engine it was made with.
        std::function<std::shared_ptr<eng::Layer>(eng::Engine&)> make;
    };
    const Case cases[] = {
        {"customize", [](eng::Engine& e) { return screens::makeStore(e); }},
        {"challenges", [](eng::Engine& e) { return screens::makeChallengeSelection(e); }},
        {"upgrades", [](eng::Engine& e) { return screens::makeUpgrade(e, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        open(c.make(*s.engine));
        // Makes sure that the panel really took the game's place; otherwise the check after the
        // key would pass without back having done anything.
        ASSERT_EQ(game(), nullptr);
        events->handle(key(SDLK_ESCAPE));
        frames(40);
        ASSERT_NE(game(), nullptr) << "back leaves for the home screen";
        EXPECT_EQ(game()->run_state(), RunState::Home);
        EXPECT_EQ(events->quitPrompt(), nullptr);
    }
}

// The challenge game answers back itself: before the first touch it goes back to the
// selection screen.
TEST_F(Events, BackInAChallengeGameIsTheGames) {
    open(screens::makeChallengeGame(*s.engine));
    ASSERT_NE(screen<ChaGameLayer>(), nullptr);
    events->handle(key(SDLK_ESCAPE));
    frames(5);
    // Looking for both types tells a return to the selection from a return to the home screen,
    // where neither would be found.
    EXPECT_EQ(screen<ChaGameLayer>(), nullptr);
    EXPECT_NE(screen<ChallengeLayer>(), nullptr);
    EXPECT_EQ(events->quitPrompt(), nullptr);
}

// On the desktop, rating the game opens its project page, not a phone store; a build that
// names no page only records the answer.
TEST_F(Events, TheRatingPromptOpensTheProjectPageOrNone) {
    for (std::string page : {std::string("https://games.test/varnello"), std::string()}) {
        SCOPED_TRACE(page);
        s.engine->device().setStorePageLink(page);
        // Both rounds use the same engine and its list of links keeps growing, so the test
        // compares with the count before the tap and not with a fixed number.
        size_t before = s.engine->events().links.size();
        // Set back in each round, so the 100 checked below was written by this round's tap.
        s.engine->store().setInt("star", 0);
        scene().addChild(AlertLayer::create(*s.engine, 3), 900);
        frames(2);
        eng::Vec2 c = game()->setup().center;
        // Sent straight to the engine's touch input in scene units. The way through the window and
        // the handler is tested elsewhere, so no conversion is needed.
        s.engine->touch().touchBegan({c.x + 32, c.y - 30});
        s.engine->touch().touchEnded({c.x + 32, c.y - 30});
        EXPECT_EQ(s.engine->store().getInt("reviewed"), 2);
        EXPECT_EQ(s.engine->store().getInt("star"), 100);
        if (page.empty()) {
            EXPECT_EQ(s.engine->events().links.size(), before);
        } else {
            ASSERT_EQ(s.engine->events().links.size(), before + 1);
            EXPECT_EQ(s.engine->events().links[before], page);
        }
    }
    EXPECT_EQ(std::string(VARNELLO_PROJECT_URL).find("example"), std::string::npos);
}

TEST_F(Events, BackClosesTheDailyCalendarOverTheHomeScreen) {
    scene().addChild(screens::makeDaily(*s.engine), 800);
    frames(40);
    // Counted with the calendar already on the scene: back must remove exactly one child, the
    // calendar, and leave the game layer below it in place.
    size_t before = scene().children().size();
    events->handle(key(SDLK_ESCAPE));
    frames(5);
    EXPECT_EQ(scene().children().size(), before - 1);
    EXPECT_NE(game(), nullptr);
    EXPECT_EQ(events->quitPrompt(), nullptr);
}

// The wheel scrolls the list under the mouse, and nothing elsewhere.
TEST_F(Events, TheWheelScrollsTheListUnderIt) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<eng::Layer>(eng::Engine&)> make;
    };
    const Case cases[] = {
        {"customize", [](eng::Engine& e) { return screens::makeStore(e); }},
        {"challenges", [](eng::Engine& e) { return screens::makeChallengeSelection(e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        open(c.make(*s.engine));
        eng::ScrollView* list = nullptr;
        // Walks the whole tree, since the lists lie somewhere inside their screens and not
        // directly under the scene.
        std::function<void(eng::Node&)> find = [&](eng::Node& n) {
            for (const auto& child : n.children()) {
                auto* l = dynamic_cast<eng::ScrollView*>(child.get());
                // Takes the first scroll view that accepts a point just inside its own corner. One
                // that would not take a touch there is passed over, since the wheel could not be
                // shown to work on it.
                if (l && l->acceptsPoint(l->convertToWorldSpace({5, 5})) && !list) list = l;
                find(*child);
            }
        };
        find(scene());
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->innerSize().height, list->viewSize().height) << "a list to scroll";
        // The inner position grows while scrolling down and ends at 0, so the start is a negative
        // number. From the top, two notches down give top + 2 steps, one back up gives top + 1
        // step, and both ends hold whatever goes beyond them.
        const float top = list->innerPosition().y;
        eng::Vec2 mid =
            list->convertToWorldSpace({list->viewSize().width / 2, list->viewSize().height / 2});
        SDL_Point over = windowPointOf(*s.engine, mid);
        events->handle(wheelAt(over.x, over.y, -2));  // towards the player: down the list
        EXPECT_FLOAT_EQ(list->innerPosition().y, top + 2 * host::HostEvents::kWheelStep);
        events->handle(wheelAt(over.x, over.y, 1));
        EXPECT_FLOAT_EQ(list->innerPosition().y, top + host::HostEvents::kWheelStep);
        events->handle(wheelAt(over.x, over.y, 50));  // kept at the top
        EXPECT_FLOAT_EQ(list->innerPosition().y, top);
        events->handle(wheelAt(over.x, over.y, -1000));  // kept at the end
        EXPECT_FLOAT_EQ(list->innerPosition().y, 0);
        // Outside the list the wheel does nothing.
        SDL_Point outside = windowPointOf(*s.engine, list->convertToWorldSpace({5, -20}));
        // The list stands at its end, at 0, so the notches go upwards: that is the direction in
        // which a wrongly caught wheel would move it. Another turn downwards would be held at 0
        // and prove nothing.
        events->handle(wheelAt(outside.x, outside.y, 3));
        EXPECT_FLOAT_EQ(list->innerPosition().y, 0);
    }
}

TEST_F(Events, ResizingRedrawsAndIsRemembered) {
    events->handle(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED));
    EXPECT_TRUE(events->takeRedraw());
    events->handle(windowEvent(SDL_WINDOWEVENT_MOVED));
    // Two reports, one for the new size and one for the move, so both reach the window's memory of
    // its geometry.
    EXPECT_EQ(window.geometryChanges, 2);
}

// --- sound keys, the focus ring, the aim keys, gamepads, the bars --------------------

std::string soundPicture(PhyGameLayer& game) {
    // Needs the game layer with its home screen, so callers check game() first where another
    // screen may be up.
    return game.home_screen().sound_button()->frameName();
}

// M and the mute key are the settings panel's sound switch on every screen, saved; the
// volume keys step the effect volume, and stepping it down to nothing is sound off.
TEST_F(Events, SoundKeysOnEachScreen) {
    struct Screen {
        const char* name;
        std::function<void(Events&)> open;
    };
    // The array shares its name with the namespace of the screen makers. That is allowed: a name
    // before :: is looked up among namespaces and types only, so screens::makeStore still means
    // the function.
    const Screen screens[] = {
        {"home", [](Events&) {}},
        {"a run", [](Events& t) { t.startRun(); }},
        {"customize", [](Events& t) { t.open(screens::makeStore(*t.s.engine)); }},
        {"upgrades", [](Events& t) { t.open(screens::makeUpgrade(*t.s.engine, 0)); }},
        {"challenges", [](Events& t) { t.open(screens::makeChallengeSelection(*t.s.engine)); }},
        {"a challenge", [](Events& t) { t.open(screens::makeChallengeGame(*t.s.engine)); }},
        {"daily rewards",
         [](Events& t) {
             t.scene().addChild(screens::makeDaily(*t.s.engine), 800);
             t.frames(40);
         }},
    };
    for (const Screen& screen : screens) {
        for (SDL_Keycode k : {SDLK_m, SDLK_AUDIOMUTE}) {
            SCOPED_TRACE(std::string(screen.name) + (k == SDLK_m ? ", M" : ", mute"));
            SetUp();
            screen.open(*this);
            auto& store = s.engine->store();
            // The starting point of the switch: 1 is on and -1 is off, so a test against zero
            // would not tell them apart.
            ASSERT_EQ(store.getInt("sound"), 1);
            events->handle(key(k));
            EXPECT_EQ(store.getInt("sound"), -1);
            EXPECT_EQ(s.engine->audio().effectsVolume(), 0);
            // The picture can be checked only where the home screen is up. That includes the daily
            // calendar, under which the button must change as well although the key was pressed on
            // another layer.
            if (game() && game()->run_state() == RunState::Home) {
                EXPECT_EQ(soundPicture(*game()), "b_soundoff.png");
            }
            events->handle(key(k));
            EXPECT_EQ(store.getInt("sound"), 1);
            EXPECT_EQ(s.engine->audio().effectsVolume(), 1);
            if (game() && game()->run_state() == RunState::Home) {
                EXPECT_EQ(soundPicture(*game()), "b_soundon.png");
            }
        }
    }
}

TEST_F(Events, VolumeKeysStepTheEffectVolume) {
    auto& store = s.engine->store();
    auto& audio = s.engine->audio();
    events->handle(key(SDLK_VOLUMEDOWN));
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.9f);
    EXPECT_EQ(store.getInt("sound"), 1);
    // The volume is at 0.9, so nine presses reach nothing and three more come at the bottom. Those
    // must neither go below zero nor switch the sound on again. The zero is compared exactly, so
    // no rounding rest of the steps may remain.
    for (int i = 0; i < 12; ++i) events->handle(key(SDLK_VOLUMEDOWN));
    EXPECT_EQ(store.getInt("sound"), -1) << "down to nothing is sound off, saved";
    EXPECT_EQ(audio.effectsVolume(), 0);
    EXPECT_EQ(soundPicture(*game()), "b_soundoff.png");
    // One step up from off also turns the sound on, at 0.1 and not at the volume from before.
    events->handle(key(SDLK_VOLUMEUP));
    EXPECT_EQ(store.getInt("sound"), 1);
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.1f);
    EXPECT_EQ(soundPicture(*game()), "b_soundon.png");
    // Nine presses lead from 0.1 to full, and the other six must not go past it.
    for (int i = 0; i < 15; ++i) events->handle(key(SDLK_VOLUMEUP));
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 1.0f);
}

// The names the ring visits on the top-most screen, one full round of Tab.
std::vector<std::string> ringRound(Events& t) {
    // Collects names until the first one comes round again or nothing is focused; the limit of 40
    // ends the loop on a ring that never closes. Afterwards the focus stands on the first button
    // again, because the Tab that closed the round has already moved it.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        t.events->handle(key(SDLK_TAB));
        auto at = t.events->focus().current();
        if (!at) break;
        if (!names.empty() && at->name == names.front()) break;
        names.push_back(at->name);
    }
    return names;
}

// Focuses `name` with the arrows; false when a round passes without it.
bool focusOn(Events& t, const std::string& name) {
    // Moves before it looks, so a button that already has the focus is found only after a whole
    // round. Use it only where the arrows move the ring; in a run they turn the cannon.
    for (int i = 0; i < 40; ++i) {
        t.events->handle(key(SDLK_DOWN));
        auto at = t.events->focus().current();
        if (at && at->name == name) return true;
    }
    return false;
}

TEST_F(Events, TheFocusRingVisitsEachScreensButtonsInReadingOrder) {
    struct Case {
        const char* name;
        std::function<void(Events&)> open;
        // Names that must be among those visited, not the full list, so a screen may have more
        // buttons without breaking the test.
        std::vector<std::string> includes;
    };
    const Case cases[] = {
        {"home", [](Events&) {}, {"settings", "customize", "upgrade", "challenge"}},
        {"paused",
         [](Events& t) {
             t.startRun();
             t.events->pauseToggle();
             t.frames(70);  // the restart button comes last
         },
         {"restart", "skip"}},
        {"customize",
         [](Events& t) { t.open(screens::makeStore(*t.s.engine)); },
         {"close", "tab_balls", "tab_themes", "cell0"}},
        {"upgrades",
         [](Events& t) { t.open(screens::makeUpgrade(*t.s.engine, 0)); },
         {"close", "balls", "speed", "power"}},
        {"challenges",
         [](Events& t) { t.open(screens::makeChallengeSelection(*t.s.engine)); },
         {"close", "tile0"}},
        {"rating prompt",
         [](Events& t) {
             t.scene().addChild(AlertLayer::create(*t.s.engine, 2), 900);
             t.frames(5);
         },
         {"later", "now"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.open(*this);
        std::vector<std::string> names = ringRound(*this);
        for (const std::string& want : c.includes)
            EXPECT_NE(std::find(names.begin(), names.end(), want), names.end())
                << want << " in " << ::testing::PrintToString(names);
        // Reading order: top to bottom, left to right within a row.
        std::vector<host::FocusTarget> targets = host::focusTargets(scene());
        for (size_t i = 1; i < targets.size(); ++i) {
            const auto &a = targets[i - 1].world, &b = targets[i].world;
            // Buttons within 8 units of height count as one row. With heights 100 and 95 the left
            // one must come first; with 100 and 90 the higher one comes first, wherever they are
            // across.
            EXPECT_TRUE(a.y > b.y + 8 || (std::fabs(a.y - b.y) <= 8 && a.x <= b.x))
                << targets[i - 1].name << " before " << targets[i].name;
        }
        // Shift+Tab goes back.
        auto now = events->focus().current();
        // The ring must be on a button before the step back, or there would be nothing to compare.
        // One back and one forward must end on the same name, which also holds across the join
        // between the last and the first button.
        ASSERT_TRUE(now);
        events->handle(key(SDLK_TAB, KMOD_LSHIFT));
        events->handle(key(SDLK_TAB));
        EXPECT_EQ(events->focus().current()->name, now->name);
    }
}

TEST_F(Events, EnterActsOnTheFocusedButton) {
    // Home: the customize button opens the store.
    ASSERT_TRUE(focusOn(*this, "customize"));
    events->handle(key(SDLK_RETURN));
    frames(40);
    EXPECT_NE(screen<StoreLayer>(), nullptr);
    // The store's close goes home again, with Space.
    ASSERT_TRUE(focusOn(*this, "close"));
    // Space presses here because a button has the focus; with no ring in a run the same key
    // pauses.
    events->handle(key(SDLK_SPACE));
    frames(40);
    ASSERT_NE(game(), nullptr);
    EXPECT_EQ(game()->run_state(), RunState::Home);
    EXPECT_FALSE(events->focus().shown()) << "the ring does not outlive its screen";
    // With nothing focused, Enter starts a run.
    events->handle(key(SDLK_RETURN));
    frames(10);
    EXPECT_EQ(game()->run_state(), RunState::Playing);
    // The pause screen's way back.
    events->handle(key(SDLK_p));
    frames(40);
    ASSERT_TRUE(focusOn(*this, "skip"));
    events->handle(key(SDLK_RETURN));
    frames(10);
    EXPECT_EQ(game()->run_state(), RunState::Playing);
    // A mouse press hides the ring.
    events->handle(key(SDLK_p));
    // Longer than the wait before "skip", because the restart button is the last to appear on the
    // pause screen and cannot take the focus earlier.
    frames(70);
    ASSERT_TRUE(focusOn(*this, "restart"));
    SDL_Point field = windowPointOf(*s.engine, {game()->setup().center.x, 100});
    events->handle(mouseButton(SDL_MOUSEBUTTONDOWN, field.x, field.y));
    events->handle(mouseButton(SDL_MOUSEBUTTONUP, field.x, field.y));
    EXPECT_FALSE(events->focus().shown());
}

// In a run the arrows turn the cannon as a drag does, while they are held.
TEST_F(Events, ArrowsAimInARun) {
    startRun();
    // The angle is read through the run's query interface. The pointer is kept for the whole test,
    // which is fine while the same run stays on the scene.
    auto* run = query::find<RunQuery>(scene());
    float start = run->cannon_angle();
    events->handle(key(SDLK_RIGHT));
    // The key press only marks the direction as held; the turning happens in the handler's ticks.
    // 20 ticks are a third of a second, and 30 degrees in that time make about 90 a second. The
    // check asks for half of that to leave room.
    for (int i = 0; i < 20; ++i) {
        events->tick(1.0f / 60);
        frames(1);
    }
    float right = run->cannon_angle();
    EXPECT_GT(right, start + 15) << "a third of a second turns it about 30 degrees";
    EXPECT_FALSE(events->focus().shown()) << "in a run the arrows aim, the ring stays away";
    events->handle(keyUp(SDLK_RIGHT));
    events->tick(1.0f / 60);
    frames(5);
    EXPECT_FLOAT_EQ(run->cannon_angle(), right) << "released, the cannon stays";
    events->handle(key(SDLK_LEFT));
    // 40 ticks would turn it back by about 60 degrees, well past the 30 asked for. The check after
    // it holds the cannon to its limit of -75 at the same time.
    for (int i = 0; i < 40; ++i) {
        events->tick(1.0f / 60);
        frames(1);
    }
    EXPECT_LT(run->cannon_angle(), right - 30);
    EXPECT_GE(run->cannon_angle(), -75);
    events->handle(keyUp(SDLK_LEFT));
    events->tick(1.0f / 60);
    EXPECT_EQ(game()->run_state(), RunState::Playing) << "aiming never pauses or fires";
}

// A virtual gamepad, attached and detached as a player plugs one in.
class Gamepad {
public:
    // Opens the virtual device itself in order to set its buttons and axes; the handler opens its
    // own when the added event reaches it. No hats are asked for, since the d-pad is sent as
    // buttons. If attaching fails the joystick stays null, so check attached() first.
    Gamepad() {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                           SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    }
    ~Gamepad() { unplug(); }
    bool attached() const { return joystick_ != nullptr; }
    // Press and release are pumped one by one, so the handler gets two separate events. Set
    // together before one update, the button would end as it began and nothing would be reported.
    void press(SDL_GameControllerButton b, host::HostEvents& events) {
        set(b, 1, events);
        set(b, 0, events);
    }
    // Leaves the button as it is set, for things that must be held over several ticks. SDL takes
    // over a virtual device's values at its next update, hence the pump.
    void set(SDL_GameControllerButton b, Uint8 down, host::HostEvents& events) {
        SDL_JoystickSetVirtualButton(joystick_, b, down);
        pump(events);
    }
    void stick(Sint16 x, host::HostEvents& events) {
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, x);
        pump(events);
    }
    // Closes before it detaches and then forgets the pointer, so the destructor can call it again
    // without harm. It does not pump: the handler hears of the loss only when the caller does.
    void unplug() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        SDL_JoystickDetachVirtual(index_);
        joystick_ = nullptr;
    }
    // Updates joysticks before controllers, then hands every waiting event to the handler. Static,
    // because the test needs it before the first press and again once the pad is gone.
    static void pump(host::HostEvents& events) {
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) events.handle(e);
    }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

class Gamepads : public Events {
public:
    void SetUp() override {
        // The subsystem must be up before a test body attaches its virtual pad.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        Events::SetUp();
        SDL_Event e;
        // Empties the queue without handling it, so that what starting the subsystem has queued
        // does not reach the handler with the test's own events and upset the count of pads.
        while (SDL_PollEvent(&e)) {
        }
    }
    void TearDown() override {
        // The handler goes before the subsystem, because it may still hold open controllers. A pad
        // made in a test body is already gone by now, as its destructor ran when the body ended.
        events.reset();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
};

TEST_F(Gamepads, PlugInPlayAndUnplug) {
    Gamepad pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    // The added event waits in the queue until this. Without it the handler has no open pad, and
    // the presses below would do nothing.
    Gamepad::pump(*events);
    ASSERT_EQ(events->gamepads(), 1) << "the hot-plugged pad is opened";

    // Unlike the other tables, these rows share one game: each step starts in the state the one
    // before it left, so their order matters and none can be left out alone.
    struct Step {
        const char* name;
        std::function<void()> act;
        RunState follows;
    };
    auto run = [&] { return query::find<RunQuery>(scene()); };
    float angle = 0;
    const Step steps[] = {
        {"A starts a run", [&] { pad.press(SDL_CONTROLLER_BUTTON_A, *events); }, RunState::Playing},
        {"the stick turns the cannon",
         [&] {
             angle = run()->cannon_angle();
             pad.stick(32767, *events);
             for (int i = 0; i < 20; ++i) {
                 events->tick(1.0f / 60);
                 frames(1);
             }
             EXPECT_GT(run()->cannon_angle(), angle + 15);
             // The stick must go back to the middle, and a tick must pass, or the cannon would go
             // on turning into the next step and spoil its starting angle.
             pad.stick(0, *events);
             events->tick(1.0f / 60);
         },
         RunState::Playing},
        {"the d-pad turns it back",
         [&] {
             angle = run()->cannon_angle();
             // Held with set and not tapped with press, because the cannon turns only during the
             // ticks in which the button is down.
             pad.set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, *events);
             for (int i = 0; i < 20; ++i) {
                 events->tick(1.0f / 60);
                 frames(1);
             }
             pad.set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, *events);
             events->tick(1.0f / 60);
             EXPECT_LT(run()->cannon_angle(), angle - 15);
         },
         RunState::Playing},
        {"Start pauses", [&] { pad.press(SDL_CONTROLLER_BUTTON_START, *events); },
         RunState::Paused},
        {"the d-pad moves the ring on the pause screen",
         [&] {
             frames(40);
             pad.press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, *events);
             EXPECT_TRUE(events->focus().shown());
         },
         RunState::Paused},
        {"B is back: it resumes", [&] { pad.press(SDL_CONTROLLER_BUTTON_B, *events); },
         RunState::Playing},
        {"B pauses again", [&] { pad.press(SDL_CONTROLLER_BUTTON_B, *events); }, RunState::Paused},
        {"A presses the focused button",
         [&] {
             frames(40);
             // The assertion leaves only this lambda, not the test. The A press is then skipped
             // and the check of the run state after the step fails as well.
             ASSERT_TRUE(focusOn(*this, "skip"));
             pad.press(SDL_CONTROLLER_BUTTON_A, *events);
         },
         RunState::Playing},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        frames(10);
        ASSERT_NE(game(), nullptr);
        EXPECT_EQ(game()->run_state(), step.follows);
    }
    pad.unplug();
    // Brings the removed event to the handler, which then closes its side of the pad.
    Gamepad::pump(*events);
    EXPECT_EQ(events->gamepads(), 0) << "unplugged, it is closed";
}

// Only the field takes taps: a press in the bars beside it leaves a paused run paused.
TEST_F(Events, APressInTheBarsIsNoTouch) {
    window.points = {864, 768};  // wider than the field: bars left and right
    // One pixel to a point here, and the handler sees the new size because it was given this same
    // window object. At a height of 768 the 9:16 field is 432 wide, from 216 to 648, so 5 and 200
    // lie in the left bar and 660 and 860 in the right one.
    window.pixels = {864, 768};
    startRun();
    events->pauseToggle();
    frames(40);
    ASSERT_EQ(game()->run_state(), RunState::Paused);
    // The field is 432 points wide in the middle; 0 to 216 is the left bar.
    for (int x : {5, 200, 660, 860}) {
        SCOPED_TRACE(x);
        // Half way down the window, so that only the sideways position keeps the press off the
        // field.
        events->handle(mouseButton(SDL_MOUSEBUTTONDOWN, x, 384));
        events->handle(mouseButton(SDL_MOUSEBUTTONUP, x, 384));
        frames(10);
        EXPECT_EQ(game()->run_state(), RunState::Paused);
    }
    events->handle(mouseButton(SDL_MOUSEBUTTONDOWN, 432, 500));
    events->handle(mouseButton(SDL_MOUSEBUTTONUP, 432, 500));
    frames(10);
    EXPECT_EQ(game()->run_state(), RunState::Playing) << "a tap on the field resumes";
}

// A window session with the sound and volume keys, the arrow aim and a focus loss (its
// moment of frames while away) is recorded so that it replays to the same end state.
TEST_F(Events, TheNewKeysAndAFocusLossReplayExactly) {
    // The session is built by hand, since the recorder has to be attached after the session is
    // made and before the game is launched, and start() does both in one go. The handler goes
    // first because it refers to the old session.
    events.reset();
    s = host::Session{};
    const std::string dir = hosttest::freshDirectory("replay-keys");
    const std::string file = dir + "/w.vrec";
    host::Options o;
    o.headless = true;
    // A file and not memory, unlike in the other tests, in a directory made fresh for this one so
    // that no earlier save is read.
    o.profile = dir + "/p.sqlite";
    o.seed = 3;
    o.clock = 1798761600;
    o.lang = "en";
    std::string error;
    ASSERT_TRUE(host::createSession(o, true, 1080, 1920, host::ProviderMode::Scripted, s, error))
        << error;
    s.engine->setRenderContext(eng::RenderContext::createHeadless(1080, 1920));
    ASSERT_TRUE(host::attachRecorder(o, s, host::ProviderMode::Scripted, file, error)) << error;
    host::launchGame(o, s);
    s.recorder->afterLaunch();
    events = std::make_unique<host::HostEvents>(s, window);
    // As the window's loop: no ticks while away; the host's tick after the game's.
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Skipped rounds still count, so ticks(100) after the focus loss runs until the game
            // has gone to the background and then passes over the rest.
            if (events->inBackground()) continue;
            s.recorder->beforeTick();
            s.engine->tick();
            s.recorder->afterTick();
            events->tick(eng::Engine::kTickSeconds);
        }
    };
    ticks(70);
    events->handle(key(SDLK_m));
    ticks(5);
    events->handle(key(SDLK_m));
    events->handle(key(SDLK_RETURN));  // starts the run
    ticks(30);
    events->handle(key(SDLK_RIGHT));
    ticks(20);
    events->handle(keyUp(SDLK_RIGHT));
    events->handle(key(SDLK_VOLUMEDOWN));
    ticks(5);
    events->handle(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    ticks(100);  // the pause screen fades in, then the game is away
    // The recording holds the end of the settling only if it came about by these ticks, so the
    // test stops here if the game is still in front.
    ASSERT_TRUE(events->inBackground());
    events->handle(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ticks(10);
    events->handle(key(SDLK_p));  // resumes
    ticks(60);
    // The recording must be finished before it is read here and replayed below.
    s.recorder->finish();
    std::string rec = hosttest::readFile(file);
    // One entry each for the sound switch, the volume step, and the start and end of the time
    // between the focus loss and the stop of the frames. Their presence shows that these were
    // recorded as actions of their own.
    for (const char* line : {" sound\n", " volume -1\n", " settle\n", " settled\n"})
        EXPECT_NE(rec.find(line), std::string::npos) << line;

    // Replays in a separate run of the program, which shares no memory with this one, so the
    // recording alone must lead to the same end. Both the exit status and the printed verdict are
    // checked.
    auto replayed = hosttest::runVarnello({"--replay", file});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_NE(replayed.out.find("the end state matches"), std::string::npos) << replayed.out;
    // Reached only at the end: an assertion that stops the test earlier leaves the recording on
    // disk.
    std::filesystem::remove_all(dir);
}

}  // namespace
