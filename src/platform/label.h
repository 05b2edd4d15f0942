// Labels: text in a system font, drawn with SDL2_ttf sharp at the screen's pixel density.
// The content size is measured in design units: the text's extent, or the text box when
// one is given. Font names are the system names the game asks for ("HelveticaNeue-Light",
// "Arial", "KohinoorTelugu-Light"); they resolve through fontconfig to installed faces,
// with a fallback that covers the text's characters (Cyrillic, Chinese, Japanese).
// The anchor defaults to (0.5, 0.5).
#pragma once

#include "platform/node.h"

namespace eng {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

class Label : public Node {
public:
    // size is the font size in design units. A box of (0, 0) means no box: one line per
    // "\n", content size = the text's extent. With a box the text wraps at the box width.
    static std::shared_ptr<Label> create(Engine& engine, const std::string& text,
                                         const std::string& font, float size,
                                         Size box = {}, HAlign h = HAlign::Center,
                                         VAlign v = VAlign::Center);
    explicit Label(Engine& engine);

    void setString(const std::string& text);
    const std::string& string() const { return text_; }
    void setUnderline(bool on);
    void setAlignment(HAlign h, VAlign v);
    void setBox(Size box);
    float fontSize() const { return fontSize_; }
    const std::string& fontName() const { return font_; }

    const char* typeName() const override { return "Label"; }
    const std::string* text() const override { return &text_; }
    void draw(RenderContext& ctx, const Affine& world) override;

private:
    void remeasure();
    std::string text_, font_;
    float fontSize_ = 12;
    Size box_;
    HAlign h_ = HAlign::Center;
    VAlign v_ = VAlign::Center;
    bool underline_ = false;
    bool textureDirty_ = true;
    std::shared_ptr<void> cache_;  // rendered text, owned by the label
};

}  // namespace eng
