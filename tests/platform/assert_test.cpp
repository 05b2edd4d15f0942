// Misused engine calls: debug and sanitizer builds stop at the call with the advice;
// release builds log the advice once per call site and leave the scene as it was.
#include "platform/assert.h"

#include <functional>
#include <string>

#include "fixture.h"
#include "platform/scheduler.h"
#include "platform/touch.h"

using namespace eng;
using enginetest::EngineFixture;

namespace {

struct Misuse {
    const char* name;
    const char* advice;  // part of the message the call must print
    std::function<void(Engine&, Scene&)> call;
};

class EngineMisuse : public EngineFixture, public ::testing::WithParamInterface<Misuse> {};

const Misuse kMisuses[] = {
    {"NullChild", "pass the node to add", [](Engine&, Scene& s) { s.addChild(nullptr); }},
    {"NodeAddedToItself", "cannot be its own child",
     [](Engine& e, Scene& s) {
         auto n = Node::create(e);
         s.addChild(n);
         n->addChild(n);
     }},
    {"NodeAddedTwice", "already has a parent",
     [](Engine& e, Scene& s) {
         // A fresh node each time keeps the first addChild valid, so only the second one is the
         // misuse.
         auto n = Node::create(e);
         s.addChild(n);
         s.addChild(n);
     }},
    {"RemovalOfANodeNotAChild", "not a child of this one",
     [](Engine& e, Scene& s) {
         auto n = Node::create(e);
         s.removeChild(n);
     }},
    {"NullTouchOwner", "through the node that owns it",
     [](Engine& e, Scene&) { e.touch().add(nullptr, 0, {}); }},
    {"TimerOnNullTarget", "through the node it belongs to",
     [](Engine& e, Scene&) {
         e.scheduler().schedule(
             nullptr, "tick", [](float) {}, 1, 0, false);
     }},
};

TEST_P(EngineMisuse, StopsInDebugAndLogsOnceInRelease) {
    const Misuse& m = GetParam();
    if (assertionsAbort()) {
        // The advice is a regular expression here and plain text below, so it must hold no
        // characters special to a pattern. The call runs in a child process, so this process lives
        // on.
        EXPECT_DEATH(m.call(*engine, *scene), m.advice);
        return;
    }
    testing::internal::CaptureStderr();
    // Three passes through one lambda reach the same call site, so a message printed on each pass
    // would show up three times.
    for (int i = 0; i < 3; ++i) m.call(*engine, *scene);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(m.advice), std::string::npos) << log;
    // The first and last match coincide when the text occurs once, but also when both are npos, so
    // the check above is needed too.
    EXPECT_EQ(log.find(m.advice), log.rfind(m.advice)) << "logged more than once: " << log;
}

// The names become part of the test names, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Calls, EngineMisuse, ::testing::ValuesIn(kMisuses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
