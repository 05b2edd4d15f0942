/*
 * Gathers what one attempt needs from the profile, the catalogue and the level file in a single
 * pass. Order matters: the stored number picks the entry and the tier, and both must be known
 * before strength and reward are scaled.
 */
#include "challenge/cha_setup.h"

#include "platform/log.h"
#include "shell/catalogue.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/profile_read.h"

ChallengeSetup ChallengeSetup::read(eng::Engine& e, eng::Vec2 center, eng::Size visible) {
    ChallengeSetup s;
    s.center = center;
    s.visible = visible;
    s.launch_point = {center.x, center.y - 120};

    auto& st = e.store();
    catalogue::Catalogue cat = catalogue::read(e);
    s.challenge_number = st.getInt(profile::kChallengeLevel);
    const auto& entries = cat.challenges.asVector();
    // The number comes from the store, so both ends are checked. Outside the list, the default
    // definition feeds the steps below.
    if (s.challenge_number >= 0 && s.challenge_number < static_cast<int>(entries.size()))
        s.def = challenge::definition_from(entries[s.challenge_number]);
    else
        eng::logLine("challenge %d is not in the catalogue", s.challenge_number);
    s.type = s.def.challenge_type;
    s.goal_amount = s.def.amount;
    s.seconds = static_cast<float>(s.def.time);
    // One unit of y_adjust is 25, the same step the descent uses: 2 gives 50.
    s.row_shift = 25 * s.def.y_adjust;
    s.descent_speed = s.def.speed_adjust;
    s.starting_balls = s.def.starting_balls();
    s.goal_text = LanguageManager::getInstance(e)->getStringForKey(s.def.desc);
    s.tier = profile::challengeTierOf(st, s.challenge_number);

    s.ball_index = profile::selectedIndex(st, profile::kSelectedBall);
    s.theme_index = profile::selectedIndex(st, profile::kSelectedTheme);
    s.palette.themeIndex = s.theme_index;
    // With an unknown theme the palette still carries its index, but colours, deco and particle
    // frame keep their defaults.
    if (s.theme_index >= 0 && s.theme_index < static_cast<int>(cat.themes.size())) {
        const auto& t = cat.themes[s.theme_index];
        s.deco = t.deco;
        s.palette.colors = t.colors;
        s.particle_frame = t.anim_img;
    } else {
        eng::logLine("theme %d is not in the catalogue", s.theme_index);
    }

    s.rows = challenge::load_level(e.files(), s.challenge_number);
    challenge::Scaled scaled =
        challenge::scale_for_tier(s.def.difficulty_adjust, s.def.reward, s.tier);
    s.multiplier = scaled.multiplier;
    s.strength_hundredths = scaled.hundredths;
    s.reward = scaled.reward;
    return s;
}
