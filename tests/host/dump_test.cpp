// The state dump of a small scene, read back with RapidJSON.
#include "app/desktop/dump.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "platform/action.h"
#include "platform/engine.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "platform/sprite.h"

namespace host {
namespace {

// Each test gets its own engine, so the store and the event log start fresh and a count such as
// 100 sounds is that test's alone.
class Dump : public ::testing::Test {
protected:
    Dump() : engine_(config()) {}
    static eng::EngineConfig config() {
        eng::EngineConfig c;
        c.profilePath = "";
        // A fixed clock makes the dumped time predictable; the whole-state test expects this very
        // number back.
        c.clock = 1798761600;
        return c;
    }
    // The parser copies the strings it reads, so the document stays valid after the temporary dump
    // text is gone. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    rapidjson::Document parse(const std::string& text) {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }
    eng::Engine engine_;
};

TEST_F(Dump, NodeFieldsAndChildrenInDrawingOrder) {
    auto root = eng::Node::create(engine_);
    root->setPosition(10, 20);
    auto back = eng::Node::create(engine_);
    back->setTag(7);
    back->setPosition(5, 5);
    // The dump writes a colour as two lower-case hex digits per channel. The 0x0a checks the
    // padding: without the leading zero the result would be 44aff instead of 440aff.
    back->setColor({0x44, 0x0a, 0xff});
    back->setOpacity(128);
    back->setScale(2, 0.5f);
    back->setRotation(-30);
    back->setAnchor({0.25f, 1});
    back->setContentSize({32, 16});
    back->setVisible(false);
    auto label = eng::Label::create(engine_, "12", "Arial", 10);
    auto sprite = eng::Sprite::createWithFrame(engine_, "no-such-frame.png");
    // Insertion order is label, back, sprite with z 5, -1, 5, so the dump must list back, label,
    // sprite. The two equal z values show that ties keep their insertion order.
    root->addChild(label, 5);
    root->addChild(back, -1);
    root->addChild(sprite, 5);
    back->runAction(eng::act::delay(3));

    auto doc = parse(dumpNode(*root));
    EXPECT_STREQ(doc["type"].GetString(), "Node");
    EXPECT_FALSE(doc.HasMember("class"));  // only screens name a class
    const auto& kids = doc["children"];
    ASSERT_EQ(kids.Size(), 3u);
    const auto& b = kids[0];  // z -1 first, then by insertion
    EXPECT_EQ(b["tag"].GetInt(), 7);
    EXPECT_EQ(b["z"].GetInt(), -1);
    EXPECT_EQ(b["pos"][0].GetDouble(), 5);
    // The world position adds the root's: 10 + 5 = 15 and 20 + 5 = 25. The node's own scale,
    // rotation and anchor must not shift it.
    EXPECT_EQ(b["world"][0].GetDouble(), 15);
    EXPECT_EQ(b["world"][1].GetDouble(), 25);
    // Exact comparison works here because 0.25 and 0.5 have exact binary forms; a value like 0.1
    // set as a float would not compare equal to the double.
    EXPECT_EQ(b["anchor"][0].GetDouble(), 0.25);
    EXPECT_EQ(b["size"][0].GetDouble(), 32);
    EXPECT_EQ(b["scale"][1].GetDouble(), 0.5);
    EXPECT_EQ(b["rotation"].GetDouble(), -30);
    EXPECT_EQ(b["opacity"].GetInt(), 128);
    EXPECT_STREQ(b["color"].GetString(), "440aff");
    EXPECT_FALSE(b["visible"].GetBool());
    // Fields that don't apply to a node are left out altogether, not written as null.
    EXPECT_FALSE(b.HasMember("frame"));
    EXPECT_FALSE(b.HasMember("text"));
    EXPECT_FALSE(b.HasMember("body"));
    EXPECT_STREQ(kids[1]["type"].GetString(), "Label");
    EXPECT_STREQ(kids[1]["text"].GetString(), "12");
    EXPECT_STREQ(kids[2]["type"].GetString(), "Sprite");
    EXPECT_TRUE(kids[2].HasMember("frame"));
}

TEST_F(Dump, BodiesAndTheWholeState) {
    auto scene = eng::Scene::createWithPhysics(engine_);
    auto ball = eng::Node::create(engine_);
    ball->setContentSize({10, 10});
    auto body = eng::PhysicsBody::createCircle(engine_, 5);
    // The category differs from the other two masks, so a dump that mixed it up with either of
    // them would fail.
    body->setCategoryBitmask(1);
    body->setCollisionBitmask(16);
    body->setContactTestBitmask(16);
    body->setGravityEnable(false);
    ball->setPhysicsBody(body);
    scene->addChild(ball);
    // dumpState receives only the engine, so the scene has to be running in its director to show
    // up in the dump.
    engine_.director().runWithScene(scene);
    engine_.store().setInt("star", 12);
    engine_.events().addVideoRequest("host-load");
    engine_.events().addSound("sound/button.mp3");

    auto doc = parse(dumpState(engine_, 42));
    // The frame number is simply the caller's argument: no frame has been stepped here, yet 42
    // comes back.
    EXPECT_EQ(doc["frame"].GetInt(), 42);
    EXPECT_EQ(doc["time"].GetInt64(), 1798761600);
    EXPECT_EQ(doc["profile"]["star"].GetInt(), 12);
    EXPECT_STREQ(doc["scene"]["type"].GetString(), "Scene");
    const auto& b = doc["scene"]["children"][0]["body"];
    EXPECT_FALSE(b["gravity"].GetBool());
    EXPECT_EQ(b["category"].GetInt(), 1);
    EXPECT_EQ(b["collision"].GetInt(), 16);
    EXPECT_EQ(b["contact"].GetInt(), 16);
    EXPECT_EQ(b["velocity"].Size(), 2u);
    EXPECT_STREQ(doc["log"]["video_requests"][0].GetString(), "host-load");
    EXPECT_STREQ(doc["log"]["sounds"][0].GetString(), "sound/button.mp3");
    EXPECT_EQ(doc["log"]["vibrations"].GetInt(), 0);
    EXPECT_EQ(doc["design"].Size(), 2u);
    EXPECT_TRUE(doc["visible"]["origin"].IsArray());
}

// A long session's effects: the latest ones expanded, the whole log as runs, and a dump
// of a few megabytes rather than one line per effect ever played.
TEST_F(Dump, ALongSoundLogIsWrittenAsRuns) {
    eng::EventLog& log = engine_.events();
    // Even rounds play fire and odd ones hit, so neighbouring rounds never merge: 40 runs of
    // 25000, a million sounds in all, ending with hit.
    for (int run = 0; run < 40; ++run)
        for (int i = 0; i < 25000; ++i) log.addSound(run % 2 ? "sound/hit.mp3" : "sound/fire.mp3");
    std::string text = dumpState(engine_, 1);
    // The limit is 4194304 bytes. Written one by one, a million names of at least 13 characters
    // would take over 13 million.
    EXPECT_LT(text.size(), 4u << 20);
    auto doc = parse(text);
    const auto& l = doc["log"];
    ASSERT_EQ(l["sounds"].Size(), kMaxDumpedSounds);
    EXPECT_STREQ(l["sounds"][kMaxDumpedSounds - 1].GetString(), "sound/hit.mp3");
    // Dropped here means left out of the expanded list; the runs below still account for those
    // sounds.
    EXPECT_EQ(l["dropped"]["sounds"].GetUint64(), 1000000 - kMaxDumpedSounds);
    const auto& runs = l["sound_runs"]["runs"];
    ASSERT_EQ(runs.Size(), 40u);
    // Each run is a pair of name and count. Starting from the dropped count keeps the sum
    // complete: listed and dropped sounds together must equal everything played.
    uint64_t total = l["sound_runs"]["dropped"].GetUint64();
    for (const auto& r : runs.GetArray()) total += r[1].GetUint64();
    EXPECT_EQ(total, 1000000u);
    EXPECT_STREQ(runs[0][0].GetString(), "sound/fire.mp3");
}

// A short one is written exactly as ever: no runs, nothing dropped.
TEST_F(Dump, AShortSoundLogHasNoRuns) {
    for (int i = 0; i < 100; ++i) engine_.events().addSound("sound/fire.mp3");
    auto doc = parse(dumpState(engine_, 1));
    EXPECT_EQ(doc["log"]["sounds"].Size(), 100u);
    EXPECT_FALSE(doc["log"].HasMember("sound_runs"));
    EXPECT_FALSE(doc["log"].HasMember("dropped"));
}

TEST_F(Dump, TextThatIsNotUtf8StillGivesValidJson) {
    // The explicit length takes all four bytes. Neither 0xff nor 0xc0 can occur in valid UTF-8,
    // and each becomes its own replacement character (EF BF BD), hence two after "ok".
    auto label = eng::Label::create(engine_, std::string("ok\xff\xc0", 4), "Arial", 10);
    auto doc = parse(dumpNode(*label));
    EXPECT_STREQ(doc["text"].GetString(), "ok\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace host
