#include "overlay.h"

#include <cmath>

#include "platform/layer.h"
#include "platform/render.h"
#include "platform/touch.h"
#include "shell/language_manager.h"

namespace host {
namespace {

constexpr const char* kFont = "Arial";
const eng::Color3 kShade{12, 12, 16};
const eng::Color3 kButton{70, 70, 80};

std::shared_ptr<eng::Label> addLabel(eng::Node& parent, const std::string& text, float size,
                                     eng::Vec2 at) {
    auto label = eng::Label::create(parent.engine(), text, kFont, size);
    label->setPosition(at);
    parent.addChild(label, 1);
    return label;
}

// The stand-ins speak the player's language like the rest of the game.
std::string tr(eng::Engine& engine, const char* key) {
    return LanguageManager::getInstance(engine)->getStringForKey(key);
}

bool inside(const eng::Node& n, eng::Vec2 p) {
    eng::Vec2 o = n.position();
    eng::Size s = n.contentSize();
    eng::Vec2 a = n.anchor();
    float x0 = o.x - s.width * a.x, y0 = o.y - s.height * a.y;
    return p.x >= x0 && p.x <= x0 + s.width && p.y >= y0 && p.y <= y0 + s.height;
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

Overlay::~Overlay() {
    detach();
}

bool Overlay::attached() const {
    auto running = engine_.director().runningScene();
    return running && root_->parent() && root_->scene() == running.get();
}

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
    addLabel(*root_, title, 14, {s.width / 2, s.height * 0.62f});
    addLabel(*root_, tr(engine, "lb_video_stand_in"), 7, {s.width / 2, s.height * 0.56f});
    countdown_ = addLabel(*root_, "", 30, {s.width / 2, s.height * 0.42f});
    closeButton_ = FilledRect::create(engine, {44, 20}, kButton, 255);
    closeButton_->setAnchor({1, 1});
    closeButton_->setPosition({s.width - 6, s.height - 6});
    root_->addChild(closeButton_, 1);
    addLabel(*closeButton_, tr(engine, "lb_close"), 9, {22, 10})->setMaxWidth(38);
    updateCountdown();
}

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
    panel_ = FilledRect::create(engine, {140, 70}, {40, 40, 48}, 255);
    panel_->setAnchor({0.5f, 0.5f});
    panel_->setPosition({s.width / 2, s.height / 2});
    root_->addChild(panel_, 1);
    addLabel(*panel_, tr(engine, "lb_quit_prompt"), 12, {70, 50})->setMaxWidth(132);
    auto button = [&](const char* key, float x) {
        auto b = FilledRect::create(engine, {56, 20}, kButton, 255);
        b->setAnchor({0.5f, 0.5f});
        b->setPosition({x, 18});
        panel_->addChild(b, 1);
        addLabel(*b, tr(engine, key), 9, {28, 10})->setMaxWidth(50);
        return b;
    };
    cancel_ = button("lb_cancel", 36);
    quit_ = button("lb_quit", 104);
}

void QuitPrompt::touchEnded(eng::Vec2 local) {
    eng::Vec2 inPanel = panel_->convertToNodeSpace(root_->convertToWorldSpace(local));
    if (inside(*quit_, inPanel)) {
        confirm();
    } else if (inside(*cancel_, inPanel) || !inside(*panel_, local)) {
        detach();
    }
}

}  // namespace host
