// The profile against the end of the process: a kill in the middle of a star video's
// mailbox writes, a disk that fills up, and a kill right after going to the background.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include "common/headless_game.h"
#include "common/profile_file.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "shell/app.h"
#include "shell/profile_keys.h"
#include "shell/rewarded_video.h"

namespace {

constexpr int kPay = 20;

using DurableProfile = test_common::ProfileFileTest;

// A child plays star videos without end: each one is asked for (mailbox 100, the amount,
// and a count of videos asked for, in one flush) and then completed. Killed at random
// moments, the file must always show the credit and the mailbox reset together: the
// balance is the pay of every video asked for, less the one still waiting in the mailbox.
TEST_F(DurableProfile, KillDuringTheStarVideoMailboxPaysOnceOrNotAtAll) {
    std::mt19937 rng(99);
    for (int round = 0; round < 60; ++round) {
        auto playVideos = [this](auto ready) {
            eng::SettingsStore s(path_);
            for (;;) {
                if (s.getInt(profile::kVideoContinue) != profile::mailbox::kStarVideo) {
                    s.setInt(profile::kVideoContinue, profile::mailbox::kStarVideo);
                    s.setInt(profile::kVideoContinueStar, kPay);
                    s.setInt("videos_asked", s.getInt("videos_asked") + 1);
                    s.flush();
                }
                rewarded::applyCompletion(s, test_common::kTestEpoch);
                ready();
            }
        };
        const auto delay = std::uniform_int_distribution<int>(0, 4000)(rng);
        ASSERT_TRUE(test_common::kill_while_working(playVideos, delay)) << "round " << round;

        eng::SettingsStore after(path_);
        const int asked = after.getInt("videos_asked");
        const bool waiting = after.getInt(profile::kVideoContinue) == profile::mailbox::kStarVideo;
        ASSERT_GE(asked, 1) << "round " << round;
        ASSERT_EQ(after.getInt(profile::kStar), kPay * (asked - (waiting ? 1 : 0)))
            << "round " << round << ": a star video paid twice or not at all";
        ASSERT_EQ(after.getInt(profile::kVideoContinueStar), waiting ? kPay : 0)
            << "round " << round;
    }
}

// A full disk while a star video pays: the file keeps the profile of the last good flush,
// and the session goes on from memory with the stars paid.
TEST_F(DurableProfile, DiskFullKeepsTheOldProfileAndTheSessionGoesOn) {
    {
        eng::SettingsStore s(path_);
        s.setInt(profile::kStar, 50);
        ASSERT_TRUE(s.flush());
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        eng::SettingsStore s(path_);
        test_common::ignore_file_size_signal();  // as the host does
        test_common::limit_file_size(1);         // any growth of any file fails
        for (int i = 0; i < 3000; ++i) s.setInt("filler_" + std::to_string(i), i);
        s.setInt(profile::kVideoContinue, profile::mailbox::kStarVideo);
        s.setInt(profile::kVideoContinueStar, kPay);
        rewarded::applyCompletion(s, test_common::kTestEpoch);
        bool goesOn = s.getInt(profile::kStar) == 50 + kPay &&
                      s.getInt(profile::kVideoContinue) == profile::mailbox::kIdle;
        s.setInt(profile::kStar, s.getInt(profile::kStar) + 1);
        goesOn = goesOn && !s.flush() && s.getInt(profile::kStar) == 50 + kPay + 1;
        _exit(goesOn ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the session died on a full disk";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    eng::SettingsStore after(path_);
    EXPECT_EQ(after.all(), (std::map<std::string, int>{{profile::kStar, 50}}));
}

// The game going to the background flushes what was left for a later flush; a kill right
// after that loses nothing.
TEST_F(DurableProfile, BackgroundThenKillLosesNothing) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        eng::EngineConfig c = test_common::headless_config(1);
        c.profilePath = path_;
        c.timeZone = "UTC";
        eng::Engine e(c);
        shell::launch(e);
        e.store().setInt(profile::kStar, 1234);  // a pickup waits for the next writer
        e.store().setInt(profile::kBest, 77);
        shell::enterBackground(e);
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    eng::SettingsStore after(path_);
    EXPECT_EQ(after.getInt(profile::kStar), 1234);
    EXPECT_EQ(after.getInt(profile::kBest), 77);
}

}  // namespace
