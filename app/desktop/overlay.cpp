#include "overlay.h"

#include <cmath>

#include "platform/layer.h"
#include "platform/render.h"
#include "platform/touch.h"
#include "shell/language_manager.h"

namespace host {
namespace {

// The game's own look: its fonts, its dark panels with a grey rim, its rounded buttons.
constexpr const char* kFont = "HelveticaNeue-Medium";
constexpr const char* kBold = "HelveticaNeue-Bold";
constexpr const char* kLight = "HelveticaNeue-Light";
const eng::Color3 kShade{12, 12, 16};
const eng::Color3 kPrimary{0x00, 0xa7, 0xde};    // the play and claim buttons' blue
const eng::Color3 kSecondary{0x66, 0x66, 0x66};  // a button that is not the answer asked for

std::shared_ptr<eng::Label> addLabel(eng::Node& parent, const std::string& text, float size,
                                     eng::Vec2 at, const char* font = kFont) {
    auto label = eng::Label::create(parent.engine(), text, font, size);
    label->setPosition(at);
    parent.addChild(label, 2);
    return label;
}

// A picture scaled to `size` design units at `at`, tinted.
std::shared_ptr<eng::Sprite> addPicture(eng::Node& parent, const char* file, eng::Vec2 at,
                                        eng::Size size, eng::Color3 color, int z = 1) {
    auto s = eng::Sprite::createWithImage(parent.engine(), file);
    eng::Size own = s->contentSize();
    if (own.width > 0 && own.height > 0)
        s->setScale(size.width / own.width, size.height / own.height);
    s->setPosition(at);
    s->setColor(color);
    parent.addChild(s, z);
    return s;
}

// A rounded button with its soft shadow and its word, as on the game's panels.
std::shared_ptr<eng::Sprite> addButton(eng::Node& parent, const std::string& text, eng::Vec2 at,
                                       eng::Size size, eng::Color3 color) {
    auto shadow =
        addPicture(parent, "b_rectangle_rounded.png", {at.x + 1.5f, at.y - 1.5f}, size, {0, 0, 0});
    shadow->setOpacity(32);
    auto b = addPicture(parent, "b_rectangle_rounded.png", at, size, color);
    addLabel(parent, text, 9, at, kBold)->setMaxWidth(size.width - 6);
    return b;
}

// The stand-ins speak the player's language like the rest of the game.
std::string tr(eng::Engine& engine, const char* key) {
    return LanguageManager::getInstance(engine)->getStringForKey(key);
}

// Whether p (the node's parent's space) lies on the node's scaled box.
bool inside(const eng::Node& n, eng::Vec2 p) {
    eng::Vec2 o = n.position();
    float w = n.contentSize().width * n.scaleX(), h = n.contentSize().height * n.scaleY();
    eng::Vec2 a = n.anchor();
    float x0 = o.x - w * a.x, y0 = o.y - h * a.y;
    return p.x >= x0 && p.x <= x0 + w && p.y >= y0 && p.y <= y0 + h;
}

}  // namespace

std::shared_ptr<FilledRect> FilledRect::create(eng::Engine& engine, eng::Size size,
                                               eng::Color3 color, uint8_t opacity) {
    auto r = std::make_shared<FilledRect>(engine);
    r->setContentSize(size);
    r->setColor(color);
    r->setOpacity(opacity);
    return r;
}

void FilledRect::draw(eng::RenderContext& ctx, const eng::Affine& world) {
    ctx.drawRect(world, contentSize().width, contentSize().height, color(), opacity());
}

Overlay::Overlay(eng::Engine& engine, uint8_t shade) : engine_(engine) {
    eng::Director& d = engine.director();
    root_ = FilledRect::create(engine, d.visibleSize(), kShade, shade);
    root_->setAnchor({0, 0});
    root_->setPosition(d.visibleOrigin());
}

// The touch handler holds a bare this, and the scene can keep root_ alive after the overlay is
// gone, so the tree has to leave the scene first.
Overlay::~Overlay() {
    detach();
}

// A root_ still hanging in a replaced scene has a parent but counts as not attached.
bool Overlay::attached() const {
    auto running = engine_.director().runningScene();
    return running && root_->parent() && root_->scene() == running.get();
}

// The early return lets this be called repeatedly: the current touch is cancelled and a listener
// added only when the tree really joins a scene.
bool Overlay::ensureAttached() {
    if (attached()) return true;
    auto running = engine_.director().runningScene();
    if (!running) return false;
    if (root_->parent()) root_->removeFromParent();
    // Whatever finger is down under a full-screen overlay no longer belongs to the game,
    // as on a phone when a video covers the app.
    engine_.touch().cancelCurrent();
    running->addChild(root_, kOverlayZOrder);
    // Removal from a tree drops a node's listeners, so each attachment registers anew.
    root_->removeAllTouchListeners();
    eng::TouchHandlers handlers;
    handlers.began = [](const eng::Touch&) { return true; };
    handlers.moved = [](const eng::Touch&) {};
    handlers.ended = [this](const eng::Touch& t) {
        touchEnded(root_->convertToNodeSpace(t.location));
    };
    handlers.cancelled = [](const eng::Touch&) {};
    root_->addTouchListener(kOverlayTouchPriority, std::move(handlers));
    return true;
}

void Overlay::detach() {
    if (root_->parent()) root_->removeFromParent();
}

VideoStandIn::VideoStandIn(eng::Engine& engine, const std::string& title, float seconds)
    : Overlay(engine, 255), remaining_(seconds) {
    eng::Size s = root_->contentSize();
    addLabel(*root_, title, 14, {s.width / 2, s.height * 0.62f}, kBold)->setMaxWidth(s.width - 20);
    addLabel(*root_, tr(engine, "lb_video_stand_in"), 7, {s.width / 2, s.height * 0.56f}, kLight)
        ->setMaxWidth(s.width - 20);
    // the countdown in the second chance's ring
    auto ring = eng::Sprite::createWithImage(engine, "b_revive.png");
    ring->setScale(0.8f);
    ring->setPosition({s.width / 2, s.height * 0.42f});
    root_->addChild(ring, 1);
    countdown_ = addLabel(*root_, "", 30, {s.width / 2, s.height * 0.42f + 2}, kLight);
    // the game's close button, where every screen has it
    closeButton_ = eng::Sprite::createWithImage(engine, "b_close.png");
    // without its picture (a bare test engine) the button keeps its place to be tapped
    if (closeButton_->contentSize().width <= 0) closeButton_->setContentSize({40, 40});
    closeButton_->setScale(0.5f);
    closeButton_->setPosition({s.width / 2 + 75, s.height - 15});
    root_->addChild(closeButton_, 1);
    updateCountdown();
}

// A close request is checked before time is taken off, so closing with 2.4 seconds left keeps
// remaining_ at 2.4 and watched() false. Running out sets it to exactly 0, which makes watched()
// true.
bool VideoStandIn::tick(float dt) {
    if (closeRequested_) return true;
    remaining_ -= dt;
    if (remaining_ <= 0) {
        remaining_ = 0;
        return true;
    }
    updateCountdown();
    return false;
}

void VideoStandIn::touchEnded(eng::Vec2 local) {
    if (inside(*closeButton_, local)) requestClose();
}

// Rounded up, so 4.2 seconds show as 5 and the last fraction still reads 1, not 0.
void VideoStandIn::updateCountdown() {
    countdown_->setString(std::to_string(static_cast<int>(std::ceil(remaining_))));
}

LeaderboardOverlay::LeaderboardOverlay(eng::Engine& engine, const std::string& board,
                                       const std::vector<long>& scores)
    : Overlay(engine, 235) {
    eng::Size s = root_->contentSize();
    float top = s.height * 0.82f;
    addLabel(*root_, board, 16, {s.width / 2, top});
    if (scores.empty())
        addLabel(*root_, tr(engine, "lb_no_scores_yet"), 10, {s.width / 2, top - 30});
    for (size_t i = 0; i < scores.size() && i < 10; ++i) {
        std::string line = std::to_string(i + 1) + ".   " + std::to_string(scores[i]);
        addLabel(*root_, line, 11, {s.width / 2, top - 30 - 17.0f * i});
    }
    addLabel(*root_, tr(engine, "lb_tap_to_close"), 8, {s.width / 2, s.height * 0.12f});
}

void LeaderboardOverlay::touchEnded(eng::Vec2) {
    detach();
}

QuitPrompt::QuitPrompt(eng::Engine& engine) : Overlay(engine, 160) {
    eng::Size s = root_->contentSize();
    const eng::Vec2 c{s.width / 2, s.height / 2};
    // the daily panel's look: a dark face on a grey rim
    addPicture(*root_, "background_solid.png", c, {143.5f, 73.5f}, {0x44, 0x44, 0x44}, 0);
    panel_ = addPicture(*root_, "background_solid.png", c, {140, 70}, {0x19, 0x19, 0x19});
    addLabel(*root_, tr(engine, "lb_quit_prompt"), 12, {c.x, c.y + 15})->setMaxWidth(132);
    // Quit is the answer asked for (Enter gives it), Cancel the way back
    cancel_ =
        addButton(*root_, tr(engine, "lb_cancel"), {c.x - 34, c.y - 17}, {56, 20}, kSecondary);
    quit_ = addButton(*root_, tr(engine, "lb_quit"), {c.x + 34, c.y - 17}, {56, 20}, kPrimary);
}

void QuitPrompt::touchEnded(eng::Vec2 local) {
    if (inside(*quit_, local)) {
        confirm();
    } else if (inside(*cancel_, local) || !inside(*panel_, local)) {
        detach();
    }
}

}  // namespace host
