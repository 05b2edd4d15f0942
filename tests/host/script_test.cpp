/*
 * Feeds script text to parseScript and checks both things its result can hold: a list of events,
 * or a ScriptError with a line number and a message. Tests of good text go through parseOk, which
 * turns an unexpected error into a test failure. Tests of bad text take the ScriptError out of the
 * result themselves and check the line it names.
 */
#include "app/desktop/script.h"

#include <gtest/gtest.h>

namespace host {
namespace {

std::vector<ScriptEvent> parseOk(const std::string& text) {
    auto result = parseScript(text);
    if (auto* e = std::get_if<ScriptError>(&result)) {
        ADD_FAILURE() << "line " << e->line << ": " << e->message;
        // ADD_FAILURE records the failure without leaving the function, so the caller still gets a
        // list, an empty one.
        return {};
    }
    return std::get<std::vector<ScriptEvent>>(result);
}

TEST(Script, EveryVerbWithItsArguments) {
    auto events = parseOk(
        "0 touch-begin 10 20.5\n"
        "1 touch-move -3 4e1\n"
        "2 touch-end 90 160\n"
        "3 tap 150.25 300\n"
        "4 background\n"
        "5 foreground\n"
        "6 video-ready\n"
        "6 video-complete\n"
        "6 video-close\n"
        "7 plugin-available on\n"
        "7 plugin-available off\n"
        "8 plugin-reward\n"
        "8 plugin-dismiss\n"
        "9 screenshot out/shot one.png\n"
        "9 dump d.json\n"
        "10 quit\n");
    // One entry for each script line above, in the same order; plugin-available stands twice, for
    // its on and off forms.
    const Verb verbs[] = {Verb::TouchBegin,
                          Verb::TouchMove,
                          Verb::TouchEnd,
                          Verb::Tap,
                          Verb::Background,
                          Verb::Foreground,
                          Verb::VideoReady,
                          Verb::VideoComplete,
                          Verb::VideoClose,
                          Verb::PluginAvailable,
                          Verb::PluginAvailable,
                          Verb::PluginReward,
                          Verb::PluginDismiss,
                          Verb::Screenshot,
                          Verb::Dump,
                          Verb::Quit};
    // Must stop the test on a mismatch, because the checks below index the events up to 15.
    ASSERT_EQ(events.size(), std::size(verbs));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].verb, verbs[i]) << i;
        EXPECT_EQ(events[i].line, static_cast<int>(i) + 1);
    }
    EXPECT_FLOAT_EQ(events[0].y, 20.5f);
    EXPECT_FLOAT_EQ(events[1].x, -3);
    // The script wrote this number as 4e1, so exponents are accepted.
    EXPECT_FLOAT_EQ(events[1].y, 40);
    EXPECT_FLOAT_EQ(events[3].x, 150.25f);
    EXPECT_EQ(events[3].frame, 3);
    EXPECT_TRUE(events[9].on);
    EXPECT_FALSE(events[10].on);
    // The space survives: the file name runs on past the first word.
    EXPECT_EQ(events[13].file, "out/shot one.png");
    EXPECT_EQ(events[14].file, "d.json");
    EXPECT_EQ(events[15].frame, 10);
}

TEST(Script, CommentsBlankLinesAndLineEndingsAreSkippedButCounted) {
    auto events = parseOk("# a comment\n\n   \n  # indented comment\r\n90 tap 1 2\r\n\t91  quit  ");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].line, 5);
    EXPECT_EQ(events[1].line, 6);
    EXPECT_EQ(events[1].verb, Verb::Quit);
    EXPECT_TRUE(parseOk("").empty());
    EXPECT_TRUE(parseOk("# only\n").empty());
}

TEST(Script, EqualFramesAreFine) {
    auto events = parseOk("5 tap 1 1\n5 tap 2 2\n6 quit\n");
    EXPECT_EQ(events.size(), 3u);
}

struct BadLine {
    const char* text;
    int line;
    // Looked up as a substring, so the rest of the message may be reworded.
    const char* messagePart;
};

TEST(Script, MalformedLinesNameTheirLine) {
    const BadLine cases[] = {
        {"10 tap 1 1\n9 tap 1 1\n", 2, "must not decrease"},
        {"# c\n\n100 quit\n99 quit\n", 4, "must not decrease"},
        {"1 jump\n", 1, "unknown verb \"jump\""},
        {"1\n", 1, "missing verb"},
        {"x tap 1 1\n", 1, "not a frame number"},
        {"-1 tap 1 1\n", 1, "not a frame number"},
        {"1.5 tap 1 1\n", 1, "not a frame number"},
        {"99999999999999999999 quit\n", 1, "not a frame number"},
        {"1 tap 1\n", 1, "two numbers"},
        {"1 tap 1 2 3\n", 1, "two numbers"},
        {"1 touch-move a b\n", 1, "two numbers"},
        {"1 touch-begin nan 2\n", 1, "two numbers"},
        {"1 touch-end 1 inf\n", 1, "two numbers"},
        {"1 touch-begin 1x 2\n", 1, "two numbers"},
        {"1 plugin-available yes\n", 1, "on or off"},
        {"1 plugin-available\n", 1, "on or off"},
        {"1 plugin-available on off\n", 1, "on or off"},
        {"1 screenshot\n", 1, "needs a FILE"},
        {"1 dump   \n", 1, "needs a FILE"},
        {"1 quit now\n", 1, "no arguments"},
        {"1 background 3\n", 1, "no arguments"},
        {"1 TAP 1 1\n", 1, "unknown verb"},
    };
    for (const BadLine& c : cases) {
        auto result = parseScript(c.text);
        auto* error = std::get_if<ScriptError>(&result);
        // The pointer is dereferenced below, so a text that parses by mistake ends the test here.
        ASSERT_NE(error, nullptr) << c.text;
        EXPECT_EQ(error->line, c.line) << c.text;
        EXPECT_NE(error->message.find(c.messagePart), std::string::npos)
            << c.text << " -> " << error->message;
    }
}

TEST(Script, BinaryGarbageIsAnErrorNotACrash) {
    // The explicit length keeps the zero byte, at which a plain C string would end. It counts 13
    // written bytes and the literal's own terminator.
    std::string text("12 tap \0\xff\xfe 3\n", 14);
    auto result = parseScript(text);
    ASSERT_TRUE(std::holds_alternative<ScriptError>(result));
    EXPECT_EQ(std::get<ScriptError>(result).line, 1);
}

}  // namespace
}  // namespace host
