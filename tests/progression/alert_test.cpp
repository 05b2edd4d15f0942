/*
 * Drives the prompt with simulated touches and checks what each answer leaves on the screen, in
 * the settings and on disk. A test shows the prompt in mode 2 or 3, touches a button, then looks
 * the prompt up in the scene again, because an answer can remove or replace it. Where the moment
 * of saving matters, a second store opened on the same profile file shows what has really been
 * written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "harness.h"
#include "progression/alert_layer.h"
#include "progression/ui.h"

using testing_progression::Harness;
using testing_progression::HarnessOptions;

namespace {

// Deletes a file left by an earlier run, so the profile starts empty; tests must not share a name.
std::string tempProfile(const char* name) {
    auto path = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove(path);
    return path.string();
}

// Null once no prompt is in the scene. The cast relies on the class name alone.
AlertLayer* prompt(Harness& h) {
    return static_cast<AlertLayer*>(h.screenNamed("AlertLayer"));
}

TEST(AlertPrompt, SlidingOffAButtonCancelsThePress) {
    Harness h;
    h.show(AlertLayer::create(h.engine(), 2), 900);
    auto* a = prompt(h);
    eng::Vec2 p = a->nowButton()->worldPosition();
    h.begin(p);
    EXPECT_EQ(a->pressed(), "popup_now");
    EXPECT_EQ(a->nowButton()->color(), (eng::Color3{228, 228, 228}));
    h.move({p.x, p.y - 50});
    // Twelve frames, enough for the button to be white again.
    h.run(0.2f);
    EXPECT_EQ(a->pressed(), "");
    EXPECT_EQ(a->nowButton()->color(), eng::Color3::white());
    auto before = h.store().all();
    h.end({p.x, p.y - 50});
    EXPECT_EQ(prompt(h), a);
    EXPECT_EQ(h.store().all(), before);

    h.tap(a->worldPosition() + eng::Vec2{0, 120});  // away from both buttons
    EXPECT_EQ(prompt(h), a);
}

TEST(AlertPrompt, LikingTheGameAsksForTheRatingInItsPlace) {
    Harness h;
    h.show(AlertLayer::create(h.engine(), 2), 900);
    h.tapNode(*prompt(h)->nowButton());
    ASSERT_EQ(h.countNamed("AlertLayer"), 1);
    EXPECT_EQ(prompt(h)->mode(), 3);
    EXPECT_EQ(prompt(h)->localZOrder(), 900);
}

TEST(AlertPrompt, RatingPaysAHundredStarsAndFlushesBeforeTheStoreOpens) {
    HarnessOptions o;
    o.profilePath = tempProfile("rating.db");
    Harness h(o);
    h.set({{"star", 40}});
    // Stays -1 if the link is never opened, which cannot pass for a balance.
    int starOnDiskWhenOpened = -1;
    std::string opened;
    h.engine().device().setLinkOpener([&](const std::string& url) {
        opened = url;
        // Read inside the opener, so 40 + 100 = 140 must be on disk at that very moment.
        eng::SettingsStore disk(o.profilePath);
        starOnDiskWhenOpened = disk.getInt("star");
    });
    h.show(AlertLayer::create(h.engine(), 3), 900);
    h.tapNode(*prompt(h)->nowButton());
    EXPECT_EQ(h.store().getInt("star"), 140);
    EXPECT_EQ(h.store().getInt("reviewed"), 2);
    EXPECT_EQ(starOnDiskWhenOpened, 140);
    EXPECT_EQ(opened, progression::kStoreLink);
    EXPECT_EQ(prompt(h), nullptr);
}

TEST(AlertPrompt, DecliningTheQuestionEndsTheOffersAtTheNextFlush) {
    HarnessOptions o;
    o.profilePath = tempProfile("declined.db");
    Harness h(o);
    h.show(AlertLayer::create(h.engine(), 2), 900);
    h.tapNode(*prompt(h)->laterButton());
    EXPECT_EQ(prompt(h), nullptr);
    EXPECT_EQ(h.store().getInt("reviewed"), 2);
    // Until the flush the answer is held in memory only.
    EXPECT_EQ(eng::SettingsStore(o.profilePath).getInt("reviewed"), 0);
    h.store().flush();
    EXPECT_EQ(eng::SettingsStore(o.profilePath).getInt("reviewed"), 2);
}

TEST(AlertPrompt, PuttingOffTheRatingWritesNothing) {
    Harness h;
    h.set({{"star", 7}});
    auto before = h.store().all();
    h.show(AlertLayer::create(h.engine(), 3), 900);
    h.tapNode(*prompt(h)->laterButton());
    EXPECT_EQ(prompt(h), nullptr);
    EXPECT_EQ(h.store().all(), before);
    EXPECT_TRUE(h.engine().events().links.empty());
}

}  // namespace
