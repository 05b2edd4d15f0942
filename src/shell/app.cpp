/*
 * Carries the game from launch to its root scene and handles background, quit and sound requests
 * from the host. launch prepares language, rewards, hooks and view, then runs a scene with the
 * launch picture; after one second that scene's action has MainScene connect the ads, bring the
 * profile up to date and replace it with the scene that holds the game layer. The settings store
 * is the state shared by these steps, and it is flushed after each group of writes.
 */
#include "shell/app.h"

#include "platform/action.h"
#include "platform/layer.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/sprite.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/rewarded_video.h"
#include "shell/root_scene.h"
#include "shell/save_notice.h"
#include "shell/screens.h"
#include "shell/startup.h"

namespace shell {

namespace {

// What start-up leaves behind for the rest of the engine's life: the launch and root
// scene objects and the rewarded-video service whose listener the ad plugin points at.
// Held by the engine's own life-cycle hooks, so it goes away with the engine.
struct Session {
    explicit Session(eng::Engine& e) : engine(e) {}
    eng::Engine& engine;
    std::shared_ptr<rewarded::RewardService> rewards;
    std::shared_ptr<IntroLayer> intro;
};

void flushProfile(eng::Engine& engine) {
    // The store has said why, once.
    if (!engine.store().flush()) eng::logDebug("profile: flush failed; changes kept in memory");
}

// Background and quit flush, so writes left for "the next writer" (a picked-up star, the
// rating prompt's answer) survive the app being killed while it is away.
// A hook the host installed before launch still runs, after the flush.
void installLifeCycleHooks(eng::Engine& engine, std::shared_ptr<Session> session) {
    eng::Engine* e = &engine;
    auto chain = [e, session](std::function<void()> before) {
        // Both hooks capture the session, which keeps the reward service and the intro alive after
        // launch returns. Replacing both hooks would let go of them.
        return [e, session, before = std::move(before)] {
            flushProfile(*e);
            // Calling an empty std::function throws, so a host that set no hook is skipped.
            if (before) before();
        };
    };
    engine.onBackground = chain(std::move(engine.onBackground));
    engine.onQuit = chain(std::move(engine.onQuit));
}

}  // namespace

// --- BackLayer ------------------------------------------------------------------------

std::shared_ptr<BackLayer> BackLayer::create(eng::Engine& engine) {
    return std::make_shared<BackLayer>(engine);
}

// --- IntroLayer -------------------------------------------------------------------------

std::shared_ptr<eng::Scene> IntroLayer::createScene() {
    auto scene = eng::Scene::create(engine_);
    eng::SettingsStore& store = engine_.store();
    // 0 means no choice is stored yet and becomes 1, sound on; -1 is muted. With another value the
    // volume is left as it is.
    int sound = store.getInt(profile::kSound);
    if (sound == 0) {
        store.setInt(profile::kSound, 1);
        engine_.audio().setEffectsVolume(1.0f);
    } else if (sound == -1) {
        engine_.audio().setEffectsVolume(0.0f);
    }
    store.flush();

    eng::Director& director = engine_.director();
    eng::Vec2 origin = director.visibleOrigin();
    eng::Size visible = director.visibleSize();
    cx_ = origin.x + 0.5f * visible.width;
    cy_ = origin.y + 0.5f * visible.height;

    auto picture = eng::Sprite::createWithImage(engine_, "launch-640x1136.png");
    picture->setPosition(cx_, cy_);
    picture->setScale(1.2f);
    scene->addChild(picture, 0);

    // The action holds a shared reference, so this object is still alive when the delay ends.
    std::shared_ptr<IntroLayer> self = shared_from_this();
    scene->runAction(eng::act::sequence(
        {eng::act::delay(1.0f), eng::act::call([self](eng::Node*) { self->makeTransition(); })}));
    return scene;
}

void IntroLayer::makeTransition() {
    main_ = std::make_unique<MainScene>(engine_, hooks_);
    // setup comes first so that the ad listener is in place before createScene asks for a rewarded
    // ad.
    main_->setup();
    engine_.director().replaceScene(main_->createScene());
}

// --- MainScene --------------------------------------------------------------------------

void MainScene::setup() {
    engine_.adPlugin().cache(rewarded::kPlacement);
    // Reuses the service launch installed; a new one is made only if the engine has none.
    auto service = rewarded::serviceFor(engine_);
    if (!service) service = rewarded::install(engine_);
    engine_.adPlugin().setListener(&service->listener());
}

std::shared_ptr<eng::Scene> MainScene::createScene() {
    engine_.seeder().seedWithTime(engine_.clock().now());

    auto scene = eng::Scene::createWithPhysics(engine_);
    // With automatic stepping off, the physics world advances only when it is stepped explicitly.
    scene->physicsWorld()->setAutoStep(false);
    scene->physicsWorld()->setGravity({0, -50});

    eng::Director& director = engine_.director();
    cx_ = director.visibleOrigin().x + 0.5f * director.visibleSize().width;
    cy_ = director.visibleOrigin().y + 0.5f * director.visibleSize().height;

    eng::SettingsStore& store = engine_.store();
    writeProfileDefaults(store);
    store.flush();
    // Reset each time the root scene is built, after the defaults are in. It is flushed before the
    // hook runs, so a value the hook stores is not overwritten by this one.
    store.setInt(profile::kMixpanelCohort, -1);
    store.flush();
    if (hooks_.afterCohortReset) hooks_.afterCohortReset(engine_);

    rewarded::android_load_reward_ad(engine_);
    int64_t now = engine_.clock().now();
    dailyLoginBookkeeping(store, engine_.clock(), now);
    store.flush();

    // Made after the defaults and the daily login entries are written, so the game layer starts
    // from an up-to-date profile.
    std::shared_ptr<eng::Layer> game = screens::makeGameLayer(engine_);
    if (!game) game = std::make_shared<eng::Layer>(engine_);
    scene->addChild(game, kGameLayerZ, kGameLayerTag);
    if (auto back = BackLayer::create(engine_)) scene->addChild(back, kBackLayerZ);
    installSaveNotice(engine_, *scene);
    return scene;
}

// --- host entry points ------------------------------------------------------------------

void launch(eng::Engine& engine, HostHooks hooks) {
    auto session = std::make_shared<Session>(engine);
    LanguageManager::init(engine);
    session->rewards = rewarded::install(engine);
    installLifeCycleHooks(engine, session);

    engine.adPlugin().init();
    // Must precede createScene, which centres the launch picture from the director's visible
    // origin and size.
    configureView(engine.director());
    session->intro = std::make_shared<IntroLayer>(engine, std::move(hooks));
    engine.director().runWithScene(session->intro->createScene());
}

void enterBackground(eng::Engine& engine) {
    flushProfile(engine);
    engine.enterBackground();
}

void enterForeground(eng::Engine& engine) {
    engine.enterForeground();
}

void toggleSound(eng::Engine& engine) {
    // The running scene gets the first chance to handle the toggle; if it does, neither the
    // setting nor the volume is changed here.
    if (auto scene = engine.director().runningScene(); scene && eng::offerSoundToggle(*scene))
        return;
    eng::SettingsStore& store = engine.store();
    // Only a negative value counts as off: -1 turns to 1, while 1 and a still unset 0 turn to -1.
    // These are the values IntroLayer reads at the next start.
    bool on = store.getInt(profile::kSound) < 0;
    store.setInt(profile::kSound, on ? 1 : -1);
    engine.audio().setEffectsVolume(on ? 1.0f : 0.0f);
    store.flush();
}

void quit(eng::Engine& engine) {
    flushProfile(engine);
}

}  // namespace shell
