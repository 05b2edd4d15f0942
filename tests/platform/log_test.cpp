#include "platform/log.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(NameSequence, KeepsEveryEntryInOrderAndEachNameOnce) {
    eng::NameSequence seq;
    const std::vector<std::string> played{
        "sound/button.mp3", "sound/bounce.mp3",
        "sound/button.mp3", "",
        "sound/bounce.mp3", "sound/a-name-well-past-the-short-string-size.mp3",
        "sound/button.mp3"};
    for (const auto& s : played) seq.push_back(s);
    EXPECT_EQ(seq, played);
    EXPECT_EQ(seq.toVector(), played);
    EXPECT_EQ(seq.size(), played.size());
    EXPECT_EQ(seq.distinct(), 4u);
    EXPECT_EQ(seq[3], "");
    EXPECT_EQ(seq.back(), "sound/button.mp3");
    EXPECT_EQ(std::vector<std::string>(seq.begin(), seq.end()), played);
    EXPECT_FALSE(seq == std::vector<std::string>(played.begin(), played.end() - 1));

    std::ostringstream out;
    out << seq;
    EXPECT_NE(out.str().find("\"sound/bounce.mp3\""), std::string::npos);

    seq.clear();
    EXPECT_TRUE(seq.empty());
    seq.push_back("sound/star.mp3");
    EXPECT_EQ(seq, std::vector<std::string>{"sound/star.mp3"});
    EXPECT_EQ(seq.distinct(), 1u);
}

// A long session: the firing sound thousands of times in a row, now and then another.
// Every entry reads back in order, and storage follows the changes of name.
TEST(NameSequence, StoresRepeatsAsRunsAndReadsEveryEntryBack) {
    eng::NameSequence seq;
    std::vector<std::string> played;
    auto play = [&](const std::string& s) {
        seq.push_back(s);
        played.push_back(s);
    };
    for (int block = 0; block < 20; ++block) {
        for (int i = 0; i < 1000 + block; ++i) play("sound/bounce.mp3");
        play(block % 2 ? "sound/star.mp3" : "sound/levelup.mp3");
        if (block == 7) play("sound/levelup.mp3");  // two short runs back to back
    }
    EXPECT_EQ(seq, played);
    EXPECT_EQ(seq.size(), played.size());
    EXPECT_EQ(seq.runs(), 41u);
    for (size_t i : {size_t{0}, size_t{999}, size_t{1000}, size_t{1001}, played.size() - 1})
        EXPECT_EQ(seq[i], played[i]) << i;
    EXPECT_EQ(*(seq.end() - 1), played.back());
}

}  // namespace

namespace {

// A session that outgrows its bound keeps the latest entries, in order, and counts the rest:
// both the runs of names and the plain lists.
TEST(BoundedLogs, KeepTheLatestEntriesAndCountTheDropped) {
    eng::NameSequence seq(8);
    std::vector<std::string> played;
    for (int i = 0; i < 40; ++i) {
        std::string name = i % 3 ? "sound/bounce.mp3" : "sound/star.mp3";
        for (int k = 0; k <= i % 4; ++k) {
            seq.push_back(name);
            played.push_back(name);
        }
    }
    EXPECT_LE(seq.runs(), 8u);
    EXPECT_EQ(seq.dropped() + seq.size(), played.size());
    EXPECT_GT(seq.dropped(), 0u);
    EXPECT_EQ(seq.toVector(), std::vector<std::string>(played.end() - seq.size(), played.end()));
    EXPECT_EQ(seq.distinct(), 2u);

    eng::LatestEntries<int> list(6);
    std::vector<int> all;
    for (int i = 0; i < 20; ++i) {
        list.push_back(i);
        all.push_back(i);
    }
    EXPECT_LE(list.size(), 6u);
    EXPECT_EQ(list.dropped() + list.size(), all.size());
    EXPECT_EQ(list, std::vector<int>(all.end() - list.size(), all.end()));
    EXPECT_EQ(list.back(), 19);
}

}  // namespace
