#include "shell/startup.h"

#include "platform/log.h"
#include "shell/profile_keys.h"

namespace shell {

namespace {

constexpr float kDesignWidth = 480, kDesignHeight = 320;
constexpr int kSecondsPerDay = 86400;

// The profile holds 32-bit integers; time arithmetic on them wraps the way the stored
// values do, rather than overflowing into undefined behaviour.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

void setIfUnset(eng::SettingsStore& store, const char* key, int value) {
    if (store.getInt(key) == 0) store.setInt(key, value);
}

}  // namespace

double aspectFactor(double frameWidth, double frameHeight) {
    if (frameHeight <= 0) return 1;
    double r = frameWidth / frameHeight;
    return r < 0.5622 ? 0.5625 / r : 1.0;
}

float contentScaleForFrameHeight(double frameHeight) {
    struct ResourceSize { float w, h; };
    ResourceSize res = frameHeight > 768 ? ResourceSize{2048, 1536}
                       : frameHeight > 320 ? ResourceSize{1024, 768}
                                           : ResourceSize{480, 320};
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
    store.setInt(profile::kVideoContinue, profile::mailbox::kIdle);
    store.setInt(profile::kAndroidVideoReady, 0);
}

void dailyLoginBookkeeping(eng::SettingsStore& store, int64_t now, const eng::LocalTime& local) {
    int32_t now32 = wrap32(now);
    int32_t base = store.getInt(profile::kDailyBasetime);
    int32_t c = store.getInt(profile::kConsecutiveLogin);
    int32_t d = wrap32(int64_t{now32} - base - int64_t{c} * kSecondsPerDay);
    if (d <= 0) return;
    if (d > kSecondsPerDay) {
        int32_t sinceMidnight = local.hour * 3600 + local.minute * 60 + local.second;
        store.setInt(profile::kDailyBasetime, wrap32(int64_t{now32} - sinceMidnight));
        store.setInt(profile::kConsecutiveLogin, 0);
        c = 0;
    }
    store.setInt(profile::kConsecutiveLogin, wrap32(int64_t{c} + 1));
}

}  // namespace shell
