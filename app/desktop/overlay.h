// Host-drawn overlays above the running scene: the stand-in for a rewarded video and the
// local leaderboard. They are plain node trees at the top of the scene with a swallowing
// touch listener served before anything of the game's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/label.h"
#include "platform/node.h"
#include "platform/sprite.h"

namespace host {

// Served before every listener of the game (theirs are small numbers).
constexpr int kOverlayTouchPriority = -1000000;
// Drawn above every screen of the game (theirs reach 900).
constexpr int kOverlayZOrder = 1000000;

// A filled rectangle of its content size, in its colour and opacity.
class FilledRect : public eng::Node {
public:
    static std::shared_ptr<FilledRect> create(eng::Engine& engine, eng::Size size,
                                              eng::Color3 color, uint8_t opacity);
    explicit FilledRect(eng::Engine& engine) : eng::Node(engine) {}
    void draw(eng::RenderContext& ctx, const eng::Affine& world) override;
};

// A full-screen overlay node tree. It attaches itself to whatever scene is running and
// follows scene replacements through ensureAttached().
class Overlay {
public:
    // shade: the opacity of the dark backdrop (255 hides the game entirely).
    Overlay(eng::Engine& engine, uint8_t shade);
    virtual ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Adds the tree to the running scene if it is not in it (false: no scene runs).
    bool ensureAttached();
    void detach();
    bool attached() const;
    eng::Node* root() const { return root_.get(); }

protected:
    // Touches in the overlay's own space (origin at the visible origin). The overlay
    // takes every touch while it is up.
    virtual void touchEnded(eng::Vec2 local) {}
    eng::Engine& engine_;
    std::shared_ptr<FilledRect> root_;
    eng::Scene* scene_ = nullptr;
};

// The stand-in for a rewarded video: a countdown of `seconds` and a close button.
class VideoStandIn : public Overlay {
public:
    VideoStandIn(eng::Engine& engine, const std::string& title, float seconds);
    // Real seconds of showing. True once the video ended: watched to the end, or closed
    // early by the player (see watched()).
    bool tick(float dt);
    bool watched() const { return remaining_ <= 0; }
    // The close button's tap, for tests as for the mouse.
    void requestClose() { closeRequested_ = true; }
    float remaining() const { return remaining_; }
    const eng::Node* closeButton() const { return closeButton_.get(); }

private:
    void touchEnded(eng::Vec2 local) override;
    void updateCountdown();
    float remaining_;
    bool closeRequested_ = false;
    std::shared_ptr<eng::Label> countdown_;
    std::shared_ptr<eng::Sprite> closeButton_;
};

// The top ten of one board; any tap closes it.
class LeaderboardOverlay : public Overlay {
public:
    // scores: best first, at most ten are shown.
    LeaderboardOverlay(eng::Engine& engine, const std::string& board,
                       const std::vector<long>& scores);

private:
    void touchEnded(eng::Vec2 local) override;
};

// "Quit Varnello?" with Quit and Cancel, asked when back is pressed on the home screen.
// A tap on Quit answers yes; Cancel or a tap outside the panel closes it.
class QuitPrompt : public Overlay {
public:
    explicit QuitPrompt(eng::Engine& engine);
    bool confirmed() const { return confirmed_; }
    // The Quit button's tap (and the confirming key), for tests as for the mouse.
    void confirm() { confirmed_ = true; }

private:
    void touchEnded(eng::Vec2 local) override;
    bool confirmed_ = false;
    std::shared_ptr<eng::Sprite> panel_, quit_, cancel_;
};

}  // namespace host
