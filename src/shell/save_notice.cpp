/*
 * Keeps one warning strip on a scene in step with the store's save state. installSaveNotice() runs
 * update() at once and then on a timer; each run asks the store for its problem, builds the text,
 * and adds, rewords or removes the strip. No pointer to the strip is kept: its tag on the scene is
 * the record that it is up.
 */
#include "shell/save_notice.h"

#include "platform/label.h"
#include "platform/sprite.h"
#include "shell/language_manager.h"

namespace shell {
namespace {

const char* reasonKey(eng::SaveProblem p) {
    switch (p) {
        case eng::SaveProblem::DiskFull:
            return "lb_not_saved_full";
        case eng::SaveProblem::ReadOnly:
            return "lb_not_saved_read_only";
        case eng::SaveProblem::InUse:
            return "lb_not_saved_in_use";
        case eng::SaveProblem::NoLock:
            return "lb_not_saved_no_lock";
        case eng::SaveProblem::Unreadable:
            return "lb_not_saved_unreadable";
        // None would land here too, but saveNoticeText() returns before asking for its key.
        default:
            return "lb_not_saved_error";
    }
}

std::string translated(eng::Engine& engine, const char* key, const char* english) {
    auto* lm = LanguageManager::getInstance(engine);
    std::string text = lm ? lm->getStringForKey(key) : std::string();
    return text.empty() ? english : text;
}

void update(eng::Engine& engine, eng::Node& scene) {
    eng::SaveProblem problem = engine.store().saveProblem();
    eng::NodePtr shown = scene.childByTag(kSaveNoticeTag);
    std::string text = saveNoticeText(engine, problem);
    if (text.empty()) {
        if (shown) shown->removeFromParent();
        return;
    }
    if (shown) {
        auto* label = dynamic_cast<eng::Label*>(shown->childByTag(1).get());
        // The problem can change while the strip is up, so the label is found by its tag and set
        // only when the words differ.
        if (label && label->string() != text) label->setString(text);
        return;
    }
    eng::Director& d = engine.director();
    const float w = d.visibleSize().width;
    const float top = d.visibleOrigin().y + d.visibleSize().height;
    auto strip = eng::Node::create(engine);
    strip->setTag(kSaveNoticeTag);
    strip->setPosition(d.visibleOrigin().x + w / 2, top - 7);
    auto back = eng::Sprite::createWithImage(engine, "background_solid.png");
    eng::Size size = back->contentSize();
    // Stretches the picture to the visible width by 14 units; one without a size keeps its scale,
    // which avoids a division by zero.
    if (size.width > 0 && size.height > 0) back->setScale(w / size.width, 14 / size.height);
    back->setColor({0x19, 0x19, 0x19});
    back->setOpacity(220);
    strip->addChild(back, 0);
    auto label = eng::Label::create(engine, text, "HelveticaNeue-Light", 8);
    label->setMaxWidth(w - 8);
    label->setColor({0xff, 0xd3, 0x00});
    label->setTag(1);
    strip->addChild(label, 1);
    scene.addChild(strip, kSaveNoticeZ);
}

}  // namespace

std::string saveNoticeText(eng::Engine& engine, eng::SaveProblem problem) {
    if (problem == eng::SaveProblem::None) return "";
    std::string text = translated(engine, "lb_not_saved", "Progress is not being saved: %s");
    std::string reason = translated(engine, reasonKey(problem), eng::saveProblemText(problem));
    size_t at = text.find("%s");
    // The reason is inserted as plain text, not through a format call; a translation without %s
    // gets it appended after a space.
    return at == std::string::npos ? text + " " + reason : text.replace(at, 2, reason);
}

void installSaveNotice(eng::Engine& engine, eng::Node& scene) {
    // The timer's lambda holds bare pointers, so the engine must outlive the scene's schedule.
    eng::Engine* e = &engine;
    eng::Node* s = &scene;
    update(engine, scene);
    scene.schedule(
        "save_notice", [e, s](float) { update(*e, *s); }, 0.5f);
}

}  // namespace shell
