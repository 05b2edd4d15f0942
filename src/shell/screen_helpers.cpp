/*
 * Small building blocks for screens: nodes made and placed in one call, a hit test, colour
 * parsing, sounds, and messages that remove themselves. The factories return nodes without a
 * parent, which the caller must add, while show_message() and MessageSlot add theirs at once.
 * Messages leave through sp_clean(), either at the end of their own actions or when a newer one
 * replaces them.
 */
#include "shell/screen_helpers.h"

#include "platform/action.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"

namespace screen {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One bad digit spoils the whole byte: "1g" gives 0, not 16. Text too short for both digits gives
// 0 too, so "19191" reads as 0x19, 0x19, 0.
uint8_t hexByte(const std::string& text, size_t at) {
    if (text.size() < at + 2) return 0;
    int hi = hexDigit(text[at]), lo = hexDigit(text[at + 1]);
    if (hi < 0 || lo < 0) return 0;
    return static_cast<uint8_t>(hi * 16 + lo);
}

}  // namespace

eng::Color3 hx(const std::string& text) {
    return {hexByte(text, 0), hexByte(text, 2), hexByte(text, 4)};
}

// The edges follow from the anchor: a box 40 wide at x 100 with anchor 0.5 spans 80 to 120, and a
// tap at exactly 80 misses. With a zero or negative scale the range is empty, so no tap can hit.
bool check_button_click(const eng::Node& node, eng::Vec2 p) {
    eng::Vec2 pos = node.position(), anchor = node.anchor();
    eng::Size size = node.contentSize();
    float w = size.width * node.scaleX(), h = size.height * node.scaleY();
    return pos.x - w * anchor.x < p.x && p.x < pos.x + w * (1 - anchor.x) &&
           pos.y - h * anchor.y < p.y && p.y < pos.y + h * (1 - anchor.y);
}

void sp_clean(eng::Node* node, int) {
    if (!node) return;
    // The parent may hold the last reference; keep the node alive until we are done.
    std::shared_ptr<eng::Node> keep = node->weak_from_this().lock();
    node->stopAllActions();
    node->removeFromParent();
}

// Starts the sound at once, with no wait of its own.
void delay_sound(eng::Engine& engine, const std::string& name) {
    engine.audio().playEffect("sound/" + name);
}

void vibrate(eng::Engine& engine) {
    if (engine.store().getInt(profile::kVibe) >= 0) engine.device().vibrate(0.4f);
}

void play_button_sound(eng::Engine& engine) {
    delay_sound(engine, "button.mp3");
}

std::shared_ptr<eng::Label> show_message(eng::Node& parent, const std::string& text,
                                         const std::string& font, float size, eng::Vec2 pos, int z,
                                         eng::Color3 color) {
    auto label = eng::Label::create(parent.engine(), text, font, size);
    label->setPosition(pos);
    label->setColor(color);
    label->setOpacity(255);
    parent.addChild(label, z);
    // The last step is handed the node it runs on, so the action needs no pointer to its own
    // label.
    label->runAction(eng::act::sequence({eng::act::delay(1.0f), eng::act::fadeTo(0.2f, 0),
                                         eng::act::call([](eng::Node* n) { sp_clean(n); })}));
    return label;
}

std::shared_ptr<eng::Label> MessageSlot::show(eng::Node& parent, const std::string& text,
                                              const std::string& font, float size, eng::Vec2 pos,
                                              int z, eng::Color3 color) {
    // The parent owns the label, so a message that has removed itself may already be gone; the
    // weak pointer then locks to null and there is nothing to clean.
    if (auto old = current_.lock()) sp_clean(old.get());
    auto label = show_message(parent, text, font, size, pos, z, color);
    current_ = label;
    return label;
}

std::shared_ptr<eng::Sprite> new_badge(eng::Engine& engine, eng::Vec2 at, float scale) {
    std::string word = text_of(engine, "lb_new");
    if (word.empty() || !engine.resources().hasFrame("badge.png"))
        return frame(engine, "new.png", at, scale);  // the English word drawn in
    auto badge = frame(engine, "badge.png", at, scale);
    eng::Size s = badge->contentSize();
    // Placed in the badge's own unscaled space, so the badge's scale applies to word and pill
    // together.
    auto text = label(engine, word, "HelveticaNeue-Bold", 9, {s.width / 2, s.height / 2});
    text->setMaxWidth(s.width - 6);
    text->setFollowsParentOpacity(true);
    badge->addChild(text, 1);
    return badge;
}

// Integer division rounds down: 999999 gives "999k" and 1234567 gives "1.2m", its decimal being 12
// % 10. Negative numbers take the first branch and print in full; the longest int has 11
// characters and fits the buffer.
std::string short_count(int n) {
    char text[16];
    if (n < 100000)
        std::snprintf(text, sizeof text, "%d", n);
    else if (n < 1000000)
        std::snprintf(text, sizeof text, "%dk", n / 1000);
    else if (n < 10000000)
        std::snprintf(text, sizeof text, "%d.%dm", n / 1000000, n / 100000 % 10);
    else
        std::snprintf(text, sizeof text, "%dm", n / 1000000);
    return text;
}

std::shared_ptr<eng::Sprite> frame(eng::Engine& engine, const std::string& name, eng::Vec2 at,
                                   float scale) {
    auto s = eng::Sprite::createWithFrame(engine, name);
    s->setPosition(at);
    s->setScale(scale);
    return s;
}

std::shared_ptr<eng::Sprite> image(eng::Engine& engine, const std::string& file, eng::Vec2 at,
                                   float scale) {
    auto s = eng::Sprite::createWithImage(engine, file);
    s->setPosition(at);
    s->setScale(scale);
    return s;
}

std::shared_ptr<eng::Label> label(eng::Engine& engine, const std::string& text,
                                  const std::string& font, float size, eng::Vec2 at,
                                  eng::Size box) {
    auto l = eng::Label::create(engine, text, font, size, box);
    l->setPosition(at);
    return l;
}

eng::Vec2 middle_of(const eng::Node& node) {
    return {node.contentSize().width / 2, node.contentSize().height / 2};
}

std::string text_of(eng::Engine& engine, const char* key) {
    return LanguageManager::getInstance(engine)->getStringForKey(key);
}

}  // namespace screen
