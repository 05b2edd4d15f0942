// Every key of the player profile, named once. Values are 32-bit integers in the
// settings store; a key never written reads 0. Keys made from data (a ball's picture
// name, a goal type from the catalogue) are formed by the helpers at the end.
#pragma once

#include <string>

namespace profile {

// Settings
inline constexpr const char* kSound = "sound";  // 1 on, -1 off
inline constexpr const char* kVibe = "vibe";    // 1 on, -1 off

// Economy and upgrades
inline constexpr const char* kStar = "star";
inline constexpr const char* kStarMultiplier = "star_multiplier";
inline constexpr const char* kStarMultiplierTime = "star_multiplier_time";
inline constexpr const char* kBalls = "balls";
inline constexpr const char* kPower = "power";
inline constexpr const char* kSpeed = "speed";
inline constexpr const char* kBoostTime = "boost_time";

// Balls and themes
// The starter ball's owned flag: ball entries are owned under their picture name, and
// entry 0 is always "ball0.png".
inline constexpr const char* kStarterBallOwned = "ball0.png";
inline constexpr const char* kSelectedBall = "selected_ball";    // 1-based
inline constexpr const char* kSelectedTheme = "selected_theme";  // 1-based
inline constexpr const char* kOverideBall = "overide_ball";      // 0-based when >= 1
inline constexpr const char* kOverideTheme = "overide_theme";

// Scores and statistics
inline constexpr const char* kBest = "best";
inline constexpr const char* kLast = "last";
inline constexpr const char* kPlayedTime = "played_time";
inline constexpr const char* kTrackBall = "track_ball";
inline constexpr const char* kTrackBall1 = "track_ball1";
inline constexpr const char* kTrackBlock = "track_block";
inline constexpr const char* kTrackBlock1 = "track_block1";
inline constexpr const char* kTrackPower = "track_power";
inline constexpr const char* kTrackAgain = "track_again";
inline constexpr const char* kTrackChallenge = "track_challenge";
inline constexpr const char* kConsecutiveLogin = "consecutive_login";
// Local calendar day (days since 1 January 1970) of the last launch that "consecutive_login"
// counted, as the device's zone dated it then: a later launch in another zone compares
// its own local date with it. 0 in a profile from before it was kept.
inline constexpr const char* kConsecutiveLoginDay = "consecutive_login_day";
inline constexpr const char* kTrackNew = "track_new";

// Challenges
inline constexpr const char* kChallengeLevel = "challenge_level";
inline constexpr const char* kChallengeOpened = "challenge_v1.4.1";

// Daily rewards
inline constexpr const char* kDailyBasetime = "daily_basetime";
inline constexpr const char* kDailyDaysCollected = "daily_days_collected";
// Local calendar day (days since 1 January 1970) on which the calendar's run of claims
// began; "daily_basetime" stays the login run's midnight.
inline constexpr const char* kDailyRunStartDay = "daily_run_start_day";

// Feedback prompt
inline constexpr const char* kReviewed = "reviewed";

// Platform mailbox and host state
inline constexpr const char* kVideoContinue = "video_continue";
inline constexpr const char* kVideoContinueStar = "video_continue_star";
inline constexpr const char* kAndroidVideoReady = "android_video_ready";
inline constexpr const char* kMixpanelCohort = "mixpanel_cohort";

// Keys formed from numbers and data.
inline std::string usedBall(int oneBased) {
    return "used" + std::to_string(oneBased);
}
inline std::string unlockedTheme(int oneBased) {
    return "unlockedtheme" + std::to_string(oneBased);
}
inline std::string usedTheme(int oneBased) {
    return "usedtheme" + std::to_string(oneBased);
}
// Older form of theme ownership, "theme1.png" ... "theme5.png".
inline std::string oldThemeKey(int oneBased) {
    return "theme" + std::to_string(oneBased) + ".png";
}
inline std::string challengeTier(int zeroBased) {
    return "challenge" + std::to_string(zeroBased);
}
inline std::string challengePremiumUnlocked(int n) {
    return "challenge_premium_unlocked" + std::to_string(n);
}

// Reward mailbox values ("video_continue").
namespace mailbox {
inline constexpr int kIdle = 0;
inline constexpr int kContinueCompleted = 1;
inline constexpr int kContinueClosed = 2;
inline constexpr int kClosedNoReward = 3;
inline constexpr int kStarVideo = 100;
inline constexpr int kTrialAsked = 200;
inline constexpr int kTrialCompleted = 201;
inline constexpr int kTrialClosed = 202;
inline constexpr int kDoubleStarAsked = 300;
inline constexpr int kDoubleStarGranted = 301;
inline constexpr int kDoubleStarClosed = 302;
}  // namespace mailbox

// Experiment groups ("mixpanel_cohort").
namespace cohort {
inline constexpr int kDailyRewards = 5;
inline constexpr int kPremiumChallenges = 21;
inline constexpr int kShootSound = 22;
}  // namespace cohort

}  // namespace profile
