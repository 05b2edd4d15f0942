/*
 * Applies the launch rules: sizes the view from the frame, fills in the profile and counts the
 * login. configureView passes one frame size through both scale calculations, while the profile
 * functions touch only the store they are given. The daily record is migrated before the login is
 * counted, since the count works on the same store.
 */
#include "shell/startup.h"

#include "platform/log.h"
#include "shell/daily_calendar.h"
#include "shell/profile_keys.h"

namespace shell {

namespace {

constexpr float kDesignWidth = 480, kDesignHeight = 320;

// A stored 0 counts as unset and is replaced at each launch, so a setting that must stay off needs
// another value, such as -1 for vibration.
void setIfUnset(eng::SettingsStore& store, const char* key, int value) {
    if (store.getInt(key) == 0) store.setInt(key, value);
}

}  // namespace

double aspectFactor(double frameWidth, double frameHeight) {
    if (frameHeight <= 0) return 1;
    double r = frameWidth / frameHeight;
    // A 1080 x 2340 frame has r of about 0.4615, giving 1.21875 and a design area of 585 x 390;
    // 1080 x 1920 is exactly 0.5625 and stays at 1.
    return r < 0.5622 ? 0.5625 / r : 1.0;
}

float contentScaleForFrameHeight(double frameHeight) {
    struct ResourceSize {
        float w, h;
    };
    ResourceSize res = frameHeight > 768   ? ResourceSize{2048, 1536}
                       : frameHeight > 320 ? ResourceSize{1024, 768}
                                           : ResourceSize{480, 320};
    // The smaller ratio wins: 2048 x 1536 gives 4.8 by height but about 4.27 by width, so 4.27 is
    // returned.
    float byHeight = res.h / kDesignHeight, byWidth = res.w / kDesignWidth;
    return byHeight < byWidth ? byHeight : byWidth;
}

void configureView(eng::Director& director) {
    director.setAnimationInterval(1.0 / 60);
    eng::Size frame = director.frameSize();
    eng::logDebug("FRAME SIZE: x: %f, y: %f", frame.width, frame.height);
    double f = aspectFactor(frame.width, frame.height);
    director.setDesignResolution(static_cast<float>(kDesignWidth * f),
                                 static_cast<float>(kDesignHeight * f),
                                 eng::ResolutionPolicy::NoBorder);
    director.setContentScaleFactor(contentScaleForFrameHeight(frame.height));
}

void writeProfileDefaults(eng::SettingsStore& store) {
    store.setInt(profile::kStarterBallOwned, 1);
    store.setInt(profile::usedBall(1), 1);
    store.setInt(profile::unlockedTheme(1), 1);
    store.setInt(profile::usedTheme(1), 1);
    for (int i = 1; i <= 5; ++i) {
        if (store.getInt(profile::oldThemeKey(i)) == 1) store.setInt(profile::unlockedTheme(i), 1);
    }
    setIfUnset(store, profile::kSound, 1);
    setIfUnset(store, profile::kVibe, 1);
    setIfUnset(store, profile::kBalls, 4);
    setIfUnset(store, profile::kPower, 1);
    setIfUnset(store, profile::kSpeed, 1);
    setIfUnset(store, profile::kSelectedBall, 1);
    setIfUnset(store, profile::kSelectedTheme, 1);
    setIfUnset(store, profile::kStarMultiplier, 1);
    // Written without a check, unlike the defaults above, so a mailbox state left by an earlier
    // run does not outlive the launch.
    store.setInt(profile::kVideoContinue, profile::mailbox::kIdle);
    store.setInt(profile::kAndroidVideoReady, 0);
}

void dailyLoginBookkeeping(eng::SettingsStore& store, const eng::Clock& clock, int64_t now) {
    daily::migrate(store, clock, now);
    daily::count_login(store, clock, now);
}

}  // namespace shell
