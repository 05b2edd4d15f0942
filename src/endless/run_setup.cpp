// The profile's part in a run.
#include "endless/run_setup.h"

#include "platform/log.h"
#include "shell/catalogue.h"
#include "shell/profile_keys.h"
#include "shell/profile_read.h"

// Reading has side effects: a lent item is used up here, so a second call would return the
// selected ball and theme with trying at 0.
RunSetup read_run_setup(eng::Engine& e, eng::Vec2 center, eng::Size visible) {
    RunSetup s;
    auto& st = e.store();
    s.center = center;
    s.visible = visible;
    s.launch_point = {center.x, center.y - 120};
    s.best = st.getInt(profile::kBest);
    s.last = st.getInt(profile::kLast);
    s.star_count = st.getInt(profile::kStar);

    // A lent ball or theme is used for one run and starts it at once.
    auto chosen = [&](const char* lentKey, const char* selectedKey) {
        // A stored 0 means nothing is lent, so index 0 can never be lent. The key is cleared and
        // flushed before the run begins, so the loan is spent even if the run is cut short.
        if (int o = st.getInt(lentKey); o >= 1) {
            st.setInt(lentKey, 0);
            st.flush();
            s.trying = 1;
            return o;
        }
        return profile::selectedIndex(st, selectedKey);
    };
    // Both keys are checked, so a lent ball and a lent theme can be used up in the same run;
    // either one sets trying.
    s.ball_index = chosen(profile::kOverideBall, profile::kSelectedBall);
    s.theme_index = chosen(profile::kOverideTheme, profile::kSelectedTheme);

    catalogue::Catalogue cat = catalogue::read(e);
    s.palette.themeIndex = s.theme_index;
    // An index outside the catalogue is only logged: the palette keeps that index, while colours,
    // deco and particle frame stay at their defaults.
    if (s.theme_index >= 0 && s.theme_index < static_cast<int>(cat.themes.size())) {
        const auto& t = cat.themes[s.theme_index];
        s.particle_frame = t.anim_img;
        s.deco = t.deco;
        s.palette.colors = t.colors;
    } else {
        eng::logLine("theme %d is not in the catalogue", s.theme_index);
    }

    s.power = profile::upgradeLevel(st, profile::kPower);
    s.balls_level = profile::upgradeLevel(st, profile::kBalls);
    int speed = profile::upgradeLevel(st, profile::kSpeed);
    s.speed_factor = static_cast<float>(1 + 0.03 * speed);
    // With power 10, balls 4 and speed 10 the factor is 1.3 and the strength (8.2 - 0.08 - 0.2 -
    // 0.05) * 10 * 1.3, about 102.3.
    s.base_strength = static_cast<float>(
        (8.2 - 0.02 * s.balls_level - 0.02 * speed - 0.005 * s.power) * s.power * s.speed_factor);
    // Upgrade levels in the thousands turn the formula negative; a floor of 1 keeps every
    // block's number positive so such a profile still plays.
    if (!(s.base_strength >= 1.0f)) {
        // Logged before the floor is applied, so the line shows the computed value, such as -3760
        // for power 2000, balls 4, speed 0.
        eng::logLine("base strength %.1f from power %d, balls %d, speed %d: using 1",
                     s.base_strength, s.power, s.balls_level, speed);
        s.base_strength = 1.0f;
    }

    s.star_multiplier = st.getInt(profile::kStarMultiplier);
    // The bonus has already run out at the exact end time. The 1 goes to both the store and the
    // setup, so this run and later reads agree.
    if (s.star_multiplier > 1 && e.clock().now() >= st.getInt(profile::kStarMultiplierTime)) {
        st.setInt(profile::kStarMultiplier, 1);
        st.flush();
        s.star_multiplier = 1;
    }
    return s;
}
