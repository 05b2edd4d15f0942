#include <gtest/gtest.h>

#include <sstream>

#include "platform/log.h"

namespace {

TEST(NameSequence, KeepsEveryEntryInOrderAndEachNameOnce) {
    eng::NameSequence seq;
    const std::vector<std::string> played{"sound/button.mp3", "sound/bounce.mp3",
                                          "sound/button.mp3", "", "sound/bounce.mp3",
                                          "sound/a-name-well-past-the-short-string-size.mp3",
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

}  // namespace
