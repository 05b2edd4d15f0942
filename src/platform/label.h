// Labels: text in a system font, drawn with SDL2_ttf. The content size is measured in
// design units at the screen's pixel density: the text's extent, or the text box when one
// is given. Glyphs are rasterised for the pixel size at which they are drawn (the render
// target's own scale, a smaller window or a high-density one included), so thin strokes
// never vanish by scaling a larger picture down; the layout in design units stays as
// measured. Font names are the system names the game asks for ("HelveticaNeue-Light",
// "Arial", "KohinoorTelugu-Light"); they resolve through fontconfig to installed faces,
// with a fallback that covers the text's characters (Cyrillic, Chinese, Japanese).
// Lines break where the Unicode line-breaking rules allow it (libunibreak), preferring word
// boundaries, so a katakana word is not split while the line has another place to break;
// Chinese and Japanese break between phrases (the resources' phrase model), a number
// stays with the word after it, and wrapped lines are balanced.
// The anchor defaults to (0.5, 0.5).
#pragma once

#include "platform/node.h"

namespace eng {

struct FontFace;    // resources.h
class PhraseModel;  // phrases.h

// Where a line of `text` may end after each character: 2 at a word or phrase boundary, 1
// inside a word where nothing better is at hand, 0 nowhere. `phrases` (may be null) is
// the model Chinese and Japanese break by.
std::vector<char> lineBreaks(const std::u32string& text, const PhraseModel* phrases);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

class Label : public Node {
public:
    // The smallest share of its font size a text shrinks to when it does not fit.
    static constexpr float kMinFit = 0.6f;

    // size is the font size in design units. A box of (0, 0) means no box: one line per
    // "\n", content size = the text's extent. With a box the text wraps at the box width;
    // when the box has a height too and the lines overflow it (or one word is wider than
    // the box), the text shrinks until it fits, down to kMinFit of its size.
    static std::shared_ptr<Label> create(Engine& engine, const std::string& text,
                                         const std::string& font, float size, Size box = {},
                                         HAlign h = HAlign::Center, VAlign v = VAlign::Center);
    explicit Label(Engine& engine);

    void setString(const std::string& text);
    const std::string& string() const { return text_; }
    void setUnderline(bool on);
    void setAlignment(HAlign h, VAlign v);
    void setBox(Size box);
    // A width limit for a label without a box (0: none): a wider text shrinks, down to
    // minFit of its size, and below that wraps at the limit.
    void setMaxWidth(float width, float minFit = kMinFit);
    float maxWidth() const { return maxWidth_; }
    float fontSize() const { return fontSize_; }
    const std::string& fontName() const { return font_; }

    // What the layout made of the text: its extent in design units (at most the box or the
    // limit unless one character alone is wider), the share of the font size it is drawn
    // at (1 unless shrunk to fit), its lines, and how many of its characters no installed
    // face can draw.
    Size textSize() const { return textSize_; }
    // Where the text lies in the content box (design units, before the node's scale).
    Rect textRect() const;
    float fitScale() const { return fit_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }
    std::vector<std::string> lines() const;  // UTF-8
    int missingGlyphs() const { return missing_; }
    // Pixel size of the glyphs of the last drawing (0 before the first).
    int drawnPixelSize() const { return drawnPx_; }
    // A word written on a picture (a badge) fades with it: the label is drawn at its own
    // opacity times its parent's.
    void setFollowsParentOpacity(bool on) { followParent_ = on; }
    // The opacity the label is drawn at.
    uint8_t drawnOpacity() const;

    const char* typeName() const override { return "Label"; }
    const std::string* text() const override { return &text_; }
    void draw(RenderContext& ctx, const Affine& world) override;

private:
    void remeasure();
    // Glyph quads for the measured lines at `scale` pixels per design unit.
    // `face`: the face at the size the text is drawn, when the caller has it at hand.
    void rasterise(float scale, const FontFace* face = nullptr);
    std::string text_, font_;
    float fontSize_ = 12;
    Size box_;
    float maxWidth_ = 0;
    float minFit_ = kMinFit;
    HAlign h_ = HAlign::Center;
    VAlign v_ = VAlign::Center;
    bool underline_ = false;
    bool followParent_ = false;
    // The measurement: lines as laid out, the fit and the extent.
    std::vector<std::u32string> lines_;
    float fit_ = 1;
    Size textSize_;
    int missing_ = 0;
    int drawnPx_ = 0;
    std::shared_ptr<void> cache_;  // rendered text, owned by the label
};

}  // namespace eng
