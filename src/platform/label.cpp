#include "platform/label.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace eng {

namespace {

// The laid-out text: glyph quads in the label's local space (design units) and where
// their pixels are in the glyph atlas.
struct Layout {
    struct Quad {
        float x, y, w, h;
        Glyph g;
    };
    std::vector<Quad> quads;
    int generation = -1;
    float scale = 0;
};

// Scripts written without spaces may break between any two characters.
bool breaksAnywhere(char32_t c) { return c >= 0x2E80; }

struct Line {
    std::u32string text;
    float width = 0;  // pixels
};

class Measurer {
public:
    Measurer(Resources& r, const FontFace& f) : res_(r), face_(f) {}
    float width(const std::u32string& s) {
        float w = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (i > 0) w += res_.kerning(face_, s[i - 1], s[i]);
            w += res_.glyph(face_, s[i]).advance;
        }
        return w;
    }
    // Greedy wrap at `limit` pixels: at spaces, or anywhere in scripts without spaces, or
    // mid-word when a single word is wider than the box.
    std::vector<Line> wrap(const std::u32string& para, float limit) {
        std::vector<Line> out;
        std::u32string cur;
        size_t lastBreak = std::u32string::npos;
        for (char32_t c : para) {
            cur.push_back(c);
            if (c == U' ' || breaksAnywhere(c)) lastBreak = cur.size() - (c == U' ' ? 1 : 0);
            if (cur.size() > 1 && width(cur) > limit) {
                std::u32string rest;
                if (lastBreak != std::u32string::npos && lastBreak > 0 && lastBreak < cur.size()) {
                    rest = cur.substr(lastBreak);
                    cur.resize(lastBreak);
                } else {
                    rest = cur.substr(cur.size() - 1);
                    cur.pop_back();
                }
                while (!rest.empty() && rest.front() == U' ') rest.erase(rest.begin());
                while (!cur.empty() && cur.back() == U' ') cur.pop_back();
                out.push_back({cur, width(cur)});
                cur = rest;
                lastBreak = std::u32string::npos;
            }
        }
        out.push_back({cur, width(cur)});
        return out;
    }

private:
    Resources& res_;
    const FontFace& face_;
};

}  // namespace

Label::Label(Engine& engine) : Node(engine) { setAnchor({0.5f, 0.5f}); }

std::shared_ptr<Label> Label::create(Engine& engine, const std::string& text,
                                     const std::string& font, float size, Size box, HAlign h,
                                     VAlign v) {
    auto l = std::make_shared<Label>(engine);
    l->text_ = text;
    l->font_ = font;
    l->fontSize_ = size > 0 ? size : 12;
    l->box_ = box;
    l->h_ = h;
    l->v_ = v;
    l->remeasure();
    return l;
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    remeasure();
}

void Label::setUnderline(bool on) {
    if (underline_ == on) return;
    underline_ = on;
    remeasure();
}

void Label::setAlignment(HAlign h, VAlign v) {
    h_ = h;
    v_ = v;
    remeasure();
}

void Label::setBox(Size box) {
    box_ = box;
    remeasure();
}

// Lays the text out at the screen's pixel density and sets the content size from it.
void Label::remeasure() {
    Resources& res = engine().resources();
    float scale = engine().director().screenScale();
    if (scale <= 0) scale = 1;
    auto layout = std::make_shared<Layout>();
    layout->scale = scale;
    layout->generation = res.glyphGeneration();
    cache_ = layout;
    textureDirty_ = false;
    int px = std::max(1, int(std::lround(fontSize_ * scale)));
    const FontFace* face = res.face(font_, text_, px);
    if (!face) {
        setContentSize(box_);
        return;
    }
    Measurer m(res, *face);
    std::vector<Line> lines;
    std::u32string all = decodeUtf8(text_);
    size_t from = 0;
    while (true) {
        size_t nl = all.find(U'\n', from);
        std::u32string para = all.substr(from, nl == std::u32string::npos ? nl : nl - from);
        if (box_.width > 0) {
            for (auto& l : m.wrap(para, box_.width * scale)) lines.push_back(std::move(l));
        } else {
            lines.push_back({para, m.width(para)});
        }
        if (nl == std::u32string::npos) break;
        from = nl + 1;
    }
    float maxW = 0;
    for (auto& l : lines) maxW = std::max(maxW, l.width);
    float textH = (lines.size() - 1) * face->lineSkip + face->height;  // pixels
    Size size{box_.width > 0 ? box_.width : maxW / scale,
              box_.height > 0 ? box_.height : textH / scale};
    setContentSize(size);

    float top = 0;  // from the content's top, design units
    if (v_ == VAlign::Center) top = (size.height - textH / scale) / 2;
    if (v_ == VAlign::Bottom) top = size.height - textH / scale;
    Glyph white = res.whitePatch();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        float lineTop = size.height - top - i * face->lineSkip / scale;
        float x = 0;
        if (h_ == HAlign::Center) x = (size.width - line.width / scale) / 2;
        if (h_ == HAlign::Right) x = size.width - line.width / scale;
        float startX = x;
        for (size_t k = 0; k < line.text.size(); ++k) {
            if (k > 0) x += res.kerning(*face, line.text[k - 1], line.text[k]) / scale;
            const Glyph& g = res.glyph(*face, line.text[k]);
            if (g.w > 0)
                layout->quads.push_back({x, lineTop - g.h / scale, g.w / scale, g.h / scale, g});
            x += g.advance / scale;
        }
        if (underline_ && line.width > 0) {
            float thick = std::max(1.0f, std::round(px / 16.0f)) / scale;
            float y = lineTop - (face->ascent + std::max(1.0f, px / 10.0f)) / scale;
            layout->quads.push_back({startX, y - thick, line.width / scale, thick, white});
        }
    }
    // Laying out may have filled and cleared the atlas: glyph rectangles from before that
    // point would be stale.
    if (res.glyphGeneration() != layout->generation) {
        layout->generation = -1;
        textureDirty_ = true;
    }
}

void Label::draw(RenderContext& ctx, const Affine& world) {
    auto layout = std::static_pointer_cast<Layout>(cache_);
    Resources& res = engine().resources();
    if (!layout || textureDirty_ || layout->generation != res.glyphGeneration() ||
        layout->scale != engine().director().screenScale()) {
        Size keep = contentSize();
        remeasure();
        setContentSize(keep);  // drawing never moves the layout of the game
        layout = std::static_pointer_cast<Layout>(cache_);
    }
    if (layout->quads.empty()) return;
    SDL_Texture* tex = res.glyphTexture(ctx.sdl());
    if (!tex) return;
    float aw = float(res.glyphAtlasWidth()), ah = float(res.glyphAtlasHeight());
    for (const auto& q : layout->quads) {
        Affine at = world * Affine{1, 0, 0, 1, q.x, q.y};
        ctx.drawQuad(tex, at, q.w, q.h, q.g.x / aw, q.g.y / ah, (q.g.x + q.g.w) / aw,
                     (q.g.y + q.g.h) / ah, color(), opacity());
    }
}

}  // namespace eng
