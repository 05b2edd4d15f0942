#include "platform/label.h"

#include <SDL_ttf.h>
#include <linebreak.h>
#include <wordbreak.h>

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/phrases.h"
#include "platform/render.h"

namespace eng {

namespace {

// The drawn text: glyph quads in the label's local space (design units) and where their
// pixels are in the glyph atlas, rasterised at `scale` pixels per design unit.
struct Layout {
    struct Quad {
        float x, y, w, h;
        Glyph g;
    };
    std::vector<Quad> quads;
    int generation = -1;
    float scale = 0;
};

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

bool isDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= 0xFF10 && c <= 0xFF19);
}

// A word that reads as a number: digits, with the signs and separators numbers carry.
bool isNumber(const std::u32string& s, size_t from, size_t to) {
    bool digit = false;
    for (size_t i = from; i < to; ++i) {
        char32_t c = s[i];
        if (isDigit(c)) {
            digit = true;
        } else if (!(c == U',' || c == U'.' || c == U'%' || c == U'+' || c == U'-' || c == U'/' ||
                     c == U':' || c == 0x2212 || c == 0xA0 || c == 0x202F)) {
            return false;
        }
    }
    return digit;
}

bool isHyphen(char32_t c) {
    return c == U'-' || c == 0x2010;
}

}  // namespace

// Where a line may end after each character of a paragraph: 2 where the line-breaking
// rules allow it at a word boundary, 1 where they allow it inside a word (between the
// letters of a katakana word, say), 0 where they do not. On top of the line-breaking
// rules: Chinese and Japanese break only between phrases when a phrase model is given; a
// number stays with the word after it and never ends a paragraph alone on its line; a
// hyphenated word breaks at its hyphen only when both parts are long ("thank-you" stays
// whole).
std::vector<char> lineBreaks(const std::u32string& s, const PhraseModel* phrases) {
    static const bool ready = (init_linebreak(), init_wordbreak(), true);
    (void)ready;
    size_t n = s.size();
    std::vector<char> line(n), word(n), out(n);
    if (s.empty()) return out;
    static_assert(sizeof(utf32_t) == sizeof(char32_t));
    const auto* text = reinterpret_cast<const utf32_t*>(s.data());
    set_linebreaks_utf32(text, n, nullptr, line.data());
    set_wordbreaks_utf32(text, n, nullptr, word.data());
    for (size_t i = 0; i < n; ++i) {
        if (line[i] != LINEBREAK_ALLOWBREAK) continue;
        out[i] = word[i] == WORDBREAK_BREAK ? 2 : 1;
    }
    if (phrases && std::any_of(s.begin(), s.end(), isPhraseScript)) {
        std::vector<bool> b = phrases->boundaries(s);
        for (size_t i = 0; i + 1 < n; ++i) {
            if (isSpace(s[i]) || isSpace(s[i + 1])) continue;
            if (!isPhraseScript(s[i]) && !isPhraseScript(s[i + 1])) continue;
            out[i] = out[i] && b[i + 1] ? 2 : 0;
        }
    }
    // Words: [start, end) of each run of non-spaces.
    std::vector<std::pair<size_t, size_t>> words;
    for (size_t i = 0; i < n;) {
        while (i < n && isSpace(s[i])) ++i;
        size_t from = i;
        while (i < n && !isSpace(s[i])) ++i;
        if (i > from) words.push_back({from, i});
    }
    for (size_t w = 0; w < words.size(); ++w) {
        auto [from, to] = words[w];
        bool number = isNumber(s, from, to);
        // the spaces after a number, and its end when the next word touches it ("100個")
        if (number && w + 1 < words.size())
            for (size_t i = to - 1; i < words[w + 1].first; ++i) out[i] = 0;
        if (number && w + 1 == words.size() && w > 0)
            for (size_t i = words[w - 1].second - 1; i < from; ++i) out[i] = 0;
        for (size_t i = from; i + 1 < to; ++i) {
            if (isDigit(s[i]) && !isSpace(s[i + 1])) out[i] = 0;  // "100/個"
            if (isHyphen(s[i]) && out[i]) {
                size_t before = i - from, after = to - i - 1;
                if (before < 5 || after < 5) out[i] = 0;
            }
        }
    }
    return out;
}

namespace {

// Widths from the glyphs' advances: a size tried and given up puts nothing in the glyph
// atlas; only the lines kept are rasterised (Label::rasterise).
class Measurer {
public:
    Measurer(Resources& r, const FontFace& f) : res_(r), face_(f) {}
    float width(const std::u32string& s) {
        float w = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (i > 0) w += res_.kerning(face_, s[i - 1], s[i]);
            w += res_.advance(face_, s[i]);
        }
        return w;
    }
    // Wraps at `limit` pixels at the break opportunities. A line with no opportunity
    // breaks between two characters, and `midWord` says so. Lines are balanced: of the
    // widths that give as few lines as `limit` does, the narrowest is taken, so a last line
    // does not hold one short word when a more even split fits.
    std::vector<std::u32string> wrap(const std::u32string& para, float limit, bool& midWord) {
        std::vector<char> brk = lineBreaks(para, res_.phraseModel());
        int inWord = 0;
        std::vector<std::u32string> best = greedy(para, brk, limit, midWord, inWord);
        if (best.size() < 2 || midWord) return best;
        float lo = 0, hi = limit;
        for (int step = 0; step < 12 && hi - lo > 0.5f; ++step) {
            float mid = (lo + hi) / 2;
            bool mw = false;
            int iw = 0;
            std::vector<std::u32string> lines = greedy(para, brk, mid, mw, iw);
            if (!mw && lines.size() <= best.size() && iw <= inWord) {
                hi = mid;
                best = std::move(lines);
            } else {
                lo = mid;
            }
        }
        return best;
    }

    // Greedy wrap at `limit` pixels, the last word boundary of a line first; `inWord`
    // counts the lines that end inside a word.
    std::vector<std::u32string> greedy(const std::u32string& para, const std::vector<char>& brk,
                                       float limit, bool& midWord, int& inWord) {
        std::vector<std::u32string> out;
        size_t n = para.size(), start = 0;
        while (start < n) {
            float w = 0;
            long atWord = -1, atLine = -1;
            size_t i = start, cut = n;
            for (; i < n; ++i) {
                if (i > start) w += res_.kerning(face_, para[i - 1], para[i]);
                w += res_.advance(face_, para[i]);
                // spaces at the end of a line take no room
                if (!isSpace(para[i]) && w > limit && i > start) {
                    if (atWord >= 0) {
                        cut = size_t(atWord) + 1;
                    } else if (atLine >= 0) {
                        cut = size_t(atLine) + 1;
                        ++inWord;
                    } else {
                        cut = i;
                        midWord = true;
                    }
                    break;
                }
                if (brk[i] == 2) atWord = long(i);
                if (brk[i] >= 1) atLine = long(i);
            }
            size_t end = cut;
            while (end > start && isSpace(para[end - 1])) --end;
            out.push_back(para.substr(start, end - start));
            start = cut;
            while (start < n && isSpace(para[start])) ++start;
        }
        if (out.empty()) out.emplace_back();
        return out;
    }

private:
    Resources& res_;
    const FontFace& face_;
};

std::vector<std::u32string> paragraphs(const std::u32string& all) {
    std::vector<std::u32string> out;
    size_t from = 0;
    while (true) {
        size_t nl = all.find(U'\n', from);
        out.push_back(all.substr(from, nl == std::u32string::npos ? nl : nl - from));
        if (nl == std::u32string::npos) break;
        from = nl + 1;
    }
    return out;
}

}  // namespace

Label::Label(Engine& engine) : Node(engine) {
    setAnchor({0.5f, 0.5f});
}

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

void Label::setMaxWidth(float width, float minFit) {
    width = std::max(0.0f, width);
    minFit = std::clamp(minFit, 0.1f, 1.0f);
    if (width == maxWidth_ && minFit == minFit_) return;
    maxWidth_ = width;
    minFit_ = minFit;
    remeasure();
}

// Lays the text out at the screen's pixel density: where the lines break, how much it
// shrinks to fit, and from that the content size. Drawing keeps all of it.
void Label::remeasure() {
    Resources& res = engine().resources();
    float scale = engine().director().screenScale();
    if (scale <= 0) scale = 1;
    cache_.reset();
    lines_.clear();
    fit_ = 1;
    missing_ = 0;
    std::u32string all = decodeUtf8(text_);
    std::vector<std::u32string> paras = paragraphs(all);
    float limit = box_.width > 0 ? box_.width : maxWidth_;  // design units; 0: none
    const FontFace* face = nullptr;
    float maxW = 0, textH = 0;  // pixels
    for (float fit = 1;; fit = std::max(minFit_, fit - 0.05f)) {
        bool floor = fit <= minFit_ + 1e-4f;
        int px = std::max(1, int(std::lround(fontSize_ * fit * scale)));
        face = res.face(font_, text_, px);
        if (!face) break;
        Measurer m(res, *face);
        // A box wraps at every size; a width limit only once the text is as small as it
        // may get.
        bool wrap = limit > 0 && (box_.width > 0 || floor);
        bool midWord = false;
        std::vector<std::u32string> lines;
        for (const auto& p : paras) {
            if (wrap) {
                for (auto& l : m.wrap(p, limit * scale, midWord)) lines.push_back(std::move(l));
            } else {
                lines.push_back(p);
            }
        }
        maxW = 0;
        for (const auto& l : lines) maxW = std::max(maxW, m.width(l));
        textH = (lines.size() - 1) * face->lineSkip + face->height;
        lines_ = std::move(lines);
        fit_ = fit;
        bool fits = true;
        if (limit > 0 && !wrap && maxW > limit * scale + 0.5f) fits = false;
        if (box_.width > 0 && midWord) fits = false;
        if (box_.width > 0 && box_.height > 0 && textH > box_.height * scale + 0.5f) fits = false;
        if (fits || floor) break;
    }
    if (!face) {
        textSize_ = {};
        setContentSize(box_);
        return;
    }
    for (char32_t c : all) {
        if (c < 0x20 || isSpace(c)) continue;
        if (!TTF_GlyphIsProvided32(face->font, c)) ++missing_;
    }
    textSize_ = {maxW / scale, textH / scale};
    setContentSize({box_.width > 0 ? box_.width : textSize_.width,
                    box_.height > 0 ? box_.height : textSize_.height});
    rasterise(scale, face);  // the last size tried is the one kept
}

// Places the measured lines' glyphs, rasterised at `scale` pixels per design unit, in the
// content box. The lines and the content size are the measurement's, whatever the scale.
void Label::rasterise(float scale, const FontFace* known) {
    Resources& res = engine().resources();
    auto layout = std::make_shared<Layout>();
    layout->scale = scale;
    layout->generation = res.glyphGeneration();
    cache_ = layout;
    int px = std::max(1, int(std::lround(fontSize_ * fit_ * scale)));
    drawnPx_ = px;
    const FontFace* face = known ? known : res.face(font_, text_, px);
    if (!face || lines_.empty()) return;
    Measurer m(res, *face);
    Size size = contentSize();
    float textH = ((lines_.size() - 1) * face->lineSkip + face->height) / scale;
    float top = 0;  // from the content's top, design units
    if (v_ == VAlign::Center) top = (size.height - textH) / 2;
    if (v_ == VAlign::Bottom) top = size.height - textH;
    Glyph white = res.whitePatch();
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::u32string& line = lines_[i];
        float lineW = m.width(line) / scale;
        float lineTop = size.height - top - i * face->lineSkip / scale;
        float x = 0;
        if (h_ == HAlign::Center) x = (size.width - lineW) / 2;
        if (h_ == HAlign::Right) x = size.width - lineW;
        float startX = x;
        for (size_t k = 0; k < line.size(); ++k) {
            if (k > 0) x += res.kerning(*face, line[k - 1], line[k]) / scale;
            const Glyph& g = res.glyph(*face, line[k]);
            if (g.w > 0)
                layout->quads.push_back({x, lineTop - g.h / scale, g.w / scale, g.h / scale, g});
            x += g.advance / scale;
        }
        if (underline_ && lineW > 0) {
            float thick = std::max(1.0f, std::round(px / 16.0f)) / scale;
            float y = lineTop - (face->ascent + std::max(1.0f, px / 10.0f)) / scale;
            layout->quads.push_back({startX, y - thick, lineW, thick, white});
        }
    }
    // Laying out may have filled and cleared the atlas: glyph rectangles from before that
    // point would be stale.
    if (res.glyphGeneration() != layout->generation) layout->generation = -1;
}

std::vector<std::string> Label::lines() const {
    std::vector<std::string> out;
    for (const auto& line : lines_) {
        std::string s;
        for (char32_t c : line) {
            if (c < 0x80) {
                s += char(c);
            } else if (c < 0x800) {
                s += char(0xC0 | (c >> 6));
                s += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                s += char(0xE0 | (c >> 12));
                s += char(0x80 | ((c >> 6) & 0x3F));
                s += char(0x80 | (c & 0x3F));
            } else {
                s += char(0xF0 | (c >> 18));
                s += char(0x80 | ((c >> 12) & 0x3F));
                s += char(0x80 | ((c >> 6) & 0x3F));
                s += char(0x80 | (c & 0x3F));
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

Rect Label::textRect() const {
    Size box = contentSize();
    float x = 0, y = 0;
    if (h_ == HAlign::Center) x = (box.width - textSize_.width) / 2;
    if (h_ == HAlign::Right) x = box.width - textSize_.width;
    if (v_ == VAlign::Center) y = (box.height - textSize_.height) / 2;
    if (v_ == VAlign::Top) y = box.height - textSize_.height;
    return {{x, y}, textSize_};
}

uint8_t Label::drawnOpacity() const {
    if (!followParent_ || !parent()) return opacity();
    return uint8_t(opacity() * parent()->opacity() / 255);
}

void Label::draw(RenderContext& ctx, const Affine& world) {
    Resources& res = engine().resources();
    // Pixels per design unit of the target: the glyphs are made for this size.
    const Affine& v = ctx.view();
    float scale = std::sqrt(std::fabs(v.a * v.d - v.b * v.c));
    if (!(scale > 0)) scale = engine().director().screenScale();
    auto layout = std::static_pointer_cast<Layout>(cache_);
    if (!layout || layout->generation != res.glyphGeneration() ||
        std::fabs(layout->scale - scale) > 1e-3f) {
        rasterise(scale);
        layout = std::static_pointer_cast<Layout>(cache_);
    }
    if (layout->quads.empty()) return;
    const Image* atlas = res.glyphImage();
    if (!atlas) return;
    for (const auto& q : layout->quads) {
        Affine at = world * Affine{1, 0, 0, 1, q.x, q.y};
        ctx.drawQuad(atlas, at, q.w, q.h, float(q.g.x), float(q.g.y), float(q.g.x + q.g.w),
                     float(q.g.y + q.g.h), color(), drawnOpacity());
    }
}

}  // namespace eng
