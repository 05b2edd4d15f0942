// Widgets: a vertical scroll view and a picture button. Both take touches through the
// widget slot of the touch dispatcher (before fixed priorities of 0 and above).
#pragma once

#include <functional>
#include <memory>

#include "platform/node.h"
#include "platform/touch.h"  // TouchPhase

namespace eng {

// A vertical list: a view of viewSize showing part of an inner container of innerSize.
// Children go into inner(); inner coordinates have their origin at the inner area's
// lower-left corner. It starts scrolled to the top. A drag past a few units scrolls the
// list and cancels a button touch that began in it; a tap reaches the button.
class ScrollView : public Node {
public:
    static std::shared_ptr<ScrollView> create(Engine& engine, Size viewSize, Size innerSize);
    explicit ScrollView(Engine& engine);
    void setViewSize(Size s);
    Size viewSize() const;
    void setInnerSize(Size s);
    Size innerSize() const;
    Node* inner() const;
    void setBounceEnabled(bool on);
    void setScrollBarEnabled(bool on);
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const;
    // Offset of the inner container's origin from the view's origin (y ≤ 0 when scrolled
    // to the top of a tall list).
    Vec2 innerPosition() const;
    // Moves the content by dy units at once (a mouse wheel): dy > 0 moves it up, towards
    // the end of the list, as a finger dragging up does. Stays within the list's range and
    // stops a fling; ignored while a finger holds the list.
    void scrollBy(float dy);
    void scrollToTop();
    // True when a touch at this scene point would reach the list (touch on, shown, in view).
    bool acceptsPoint(Vec2 scenePoint) const;

    const char* typeName() const override { return "ScrollView"; }
    void draw(RenderContext& ctx, const Affine& world) override;
    void onEnter() override;
    void onExit() override;

    struct Impl;

private:
    friend class Button;  // a button hands a drag over to the list it sits in
    std::shared_ptr<Impl> impl_;
};

class Button : public Node {
public:
    using Callback = std::function<void(Button*, TouchPhase)>;
    // From a stand-alone picture or an atlas frame (frame names are tried first).
    static std::shared_ptr<Button> create(Engine& engine, const std::string& picture);
    explicit Button(Engine& engine);
    void setCallback(Callback cb);
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const;

    const char* typeName() const override { return "Button"; }
    std::string frameName() const override;
    void draw(RenderContext& ctx, const Affine& world) override;
    void onEnter() override;
    void onExit() override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace eng
