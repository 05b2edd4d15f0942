// Sound, links, vibration and language through a headless engine.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "engine_fixture.h"

using namespace eng;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied into a string because the buffer
    // getenv returns may change on the next setenv. The name is kept as a bare pointer, so it must
    // outlive this object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that did not exist before is unset again instead of being left empty; the
    // optional keeps the two cases apart.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ServicesTest : public test::EngineFixture {};

}  // namespace

TEST_F(ServicesTest, EveryEffectPlayedHeadlessIsRecorded) {
    Audio& audio = engine().audio();
    audio.setEffectsVolume(0);  // sound off still records what would have played
    audio.playEffect("sound/button.mp3");
    audio.pauseAll();
    audio.playEffect("sound/shoot2.mp3");
    audio.resumeAll();
    // Preloading is not playing, so this name must not appear among the recorded sounds.
    audio.preloadEffect("sound/missing.mp3");
    EXPECT_EQ(engine().events().sounds,
              (std::vector<std::string>{"sound/button.mp3", "sound/shoot2.mp3"}));
    // Volumes are clamped to the range 0 to 1: 3 becomes 1 and -1 becomes 0.
    audio.setEffectsVolume(3);
    EXPECT_EQ(audio.effectsVolume(), 1.0f);
    audio.setEffectsVolume(-1);
    EXPECT_EQ(audio.effectsVolume(), 0.0f);
}

TEST_F(ServicesTest, WithADeviceMp3EffectsPlayAndPauseTogether) {
    // SDL reads this variable when it opens the audio device, so it has to be set before the Audio
    // below is built.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    engine().files().addSearchPath(VARNELLO_RESOURCE_DIR);
    // A second Audio beside the engine's own. Its effects still land in the engine's events, which
    // are counted at the end.
    Audio audio(engine(), true);
    // Mix_QuerySpec returns 0 when no device is open, and the channel counts below would then mean
    // nothing.
    if (!Mix_QuerySpec(nullptr, nullptr, nullptr)) GTEST_SKIP() << "no audio device here";
    // Everything starts paused, so no effect can end before it is counted.
    audio.pauseAll();
    audio.playEffect("sound/button.mp3");
    audio.playEffect("sound/shoot2.mp3");
    // Channel -1 asks about all channels together, so the result is a count and not a flag.
    EXPECT_EQ(Mix_Playing(-1), 2);
    EXPECT_EQ(Mix_Paused(-1), 2);  // an effect started during a pause waits for the resume
    audio.resumeAll();
    EXPECT_EQ(Mix_Paused(-1), 0);
    audio.pauseAll();
    EXPECT_EQ(Mix_Paused(-1), Mix_Playing(-1));
    audio.resumeAll();
    audio.setEffectsVolume(0.5f);
    // A volume of -1 only queries the channel. Half of the mixer's maximum of 128 is 64.
    EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME / 2);
    audio.playEffect("sound/not-there.mp3");  // logged once, nothing plays, no crash
    // Two real effects and the one without a file: a play is recorded even when nothing can be
    // heard.
    EXPECT_EQ(engine().events().sounds.size(), 3u);
    audio.shutdown();
}

TEST_F(ServicesTest, LinksAreRecordedAndHandedToTheOpenerWhole) {
    std::vector<std::string> opened;
    // No opener is set yet, so this link is recorded but not handed on. Only the second one
    // reaches both lists.
    engine().device().openLink("https://example.com/a?b=1&c=$(x)");
    engine().device().setLinkOpener([&](const std::string& url) { opened.push_back(url); });
    engine().device().openLink("market://details?id=x;y");
    EXPECT_EQ(engine().events().links, (std::vector<std::string>{"https://example.com/a?b=1&c=$(x)",
                                                                 "market://details?id=x;y"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"market://details?id=x;y"}));
}

TEST_F(ServicesTest, VibrationIsAlwaysCounted) {
    float lastSeconds = 0;
    engine().device().vibrate(0.4f);
    // The first vibration came before any vibrator was set, yet it counts, so the total below is
    // 2.
    engine().device().setVibrator([&](float s) { lastSeconds = s; });
    engine().device().vibrate(0.4f);
    EXPECT_EQ(engine().events().vibrations, 2);
    EXPECT_FLOAT_EQ(lastSeconds, 0.4f);
}

TEST(DeviceLanguage, CommandLineFirstThenTheLocale) {
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* configured;
        const char* want;
    };
    // The encoding suffix is dropped and the region kept, so fr_FR.UTF-8 gives fr_FR. C, POSIX or
    // no locale at all gives en. An empty configured value leaves the choice to the environment.
    const Case cases[] = {
        {nullptr, "fr_FR.UTF-8", "", "fr_FR"},
        {"pt_BR.UTF-8", "fr_FR.UTF-8", "", "pt_BR"},  // LC_ALL wins over LANG
        {nullptr, "zh_TW.UTF-8", "", "zh_TW"},        // the region tells the Chinese variant
        {nullptr, "de", "", "de"},
        {nullptr, "C.UTF-8", "", "en"},
        {nullptr, "POSIX", "", "en"},
        {nullptr, nullptr, "", "en"},
        {nullptr, "fr_FR.UTF-8", "ja", "ja"},  // --lang
    };
    for (const auto& c : cases) {
        // LC_MESSAGES ranks between LC_ALL and LANG, so a value from the host could hide the LANG
        // under test. All three are set before the engine is built and restored at the end of each
        // round.
        ScopedEnv all("LC_ALL", c.lcAll), messages("LC_MESSAGES", nullptr), lang("LANG", c.lang);
        EngineConfig cfg;
        cfg.language = c.configured;
        Engine e(cfg);
        EXPECT_EQ(e.device().languageCode(), c.want)
            << (c.lcAll ? c.lcAll : "-") << " / " << (c.lang ? c.lang : "-");
    }
}
