// Labels: where lines break, how a text shrinks to fit, what no font can draw, the pixel
// size glyphs are made at, and the glyph atlas they go in.
#include "platform/label.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/layer.h"
#include "platform/render.h"

using namespace eng;

namespace {

class Labels : public ::testing::Test {
protected:
    void SetUp() override {
        EngineConfig cfg;
        cfg.headless = true;
        engine = std::make_unique<Engine>(cfg);
        engine->director().setDesignResolution(480, 320, ResolutionPolicy::NoBorder);
        engine->setRenderContext(RenderContext::createHeadless(1080, 1920));
        scene = Scene::create(*engine);
        engine->director().runWithScene(scene);
    }
    std::shared_ptr<Label> make(const std::string& text, float size, Size box = {}) {
        auto l = Label::create(*engine, text, "HelveticaNeue-Medium", size, box);
        if (!l->lineCount() || l->textSize().width <= 0) ADD_FAILURE() << "no font for labels";
        return l;
    }
    static std::string joined(const std::vector<std::string>& lines, const char* sep) {
        std::string s;
        for (size_t i = 0; i < lines.size(); ++i) s += (i ? sep : "") + lines[i];
        return s;
    }
    std::unique_ptr<Engine> engine;
    std::shared_ptr<Scene> scene;
};

// At every box width, lines end only where the Unicode rules let them: between words in
// a Latin text, and never inside a katakana word while the line has another place.
TEST_F(Labels, LinesBreakByTheUnicodeRules) {
    const std::string latin = "Break all the blocks. Every circle gives you an extra ball!";
    const std::string ja =
        "気に入ってくれてうれしい！ストアで評価すると、お礼に星100個をプレゼント。";
    for (float w = 40; w <= 140; w += 3) {
        SCOPED_TRACE(w);
        auto l = make(latin, 8, {w, 0});
        EXPECT_EQ(joined(l->lines(), " "), latin);
        EXPECT_GT(l->lineCount(), 1);
        for (const auto& line : l->lines()) EXPECT_LE(make(line, 8)->textSize().width, w + 0.5f);
        auto j = make(ja, 8, {w, 0});
        EXPECT_EQ(joined(j->lines(), ""), ja);
        for (const auto& line : j->lines()) {
            EXPECT_NE(line.substr(line.size() - 3), "ス") << line;
            EXPECT_FALSE(line.size() >= 6 && line.substr(line.size() - 6) == "スト") << line;
        }
    }
    // A word alone wider than its box still goes on, broken where it must.
    auto one = make("Unbreakablewordthatgoeson", 8, {30, 0});
    EXPECT_EQ(joined(one->lines(), ""), "Unbreakablewordthatgoeson");
}

TEST_F(Labels, ATextShrinksToItsBoxDownToAFloor) {
    auto fits = make("Tap here", 8, {80, 27});
    EXPECT_FLOAT_EQ(fits->fitScale(), 1);
    auto three =
        make("Break all the blocks. Every circle gives you an extra ball, and more!", 8, {80, 27});
    EXPECT_LT(three->fitScale(), 1);
    EXPECT_GE(three->fitScale(), Label::kMinFit);
    EXPECT_LE(three->textSize().height, 27.5f);
    EXPECT_EQ(three->contentSize(), Size(80, 27));
    // Past the floor the text stays at the floor and overflows rather than vanish.
    auto huge = make(std::string(400, 'x'), 8, {80, 27});
    EXPECT_FLOAT_EQ(huge->fitScale(), Label::kMinFit);
}

TEST_F(Labels, AWidthLimitShrinksOneLineThenWraps) {
    const std::string ru = "Коснись здесь, чтобы пропустить";
    auto free = make(ru, 10);
    ASSERT_GT(free->textSize().width, 160);
    auto l = make(ru, 10);
    l->setMaxWidth(160);
    EXPECT_EQ(l->lineCount(), 1);
    EXPECT_LT(l->fitScale(), 1);
    EXPECT_LE(l->textSize().width, 160.5f);
    EXPECT_EQ(l->contentSize(), l->textSize());
    l->setMaxWidth(60);
    EXPECT_FLOAT_EQ(l->fitScale(), Label::kMinFit);
    EXPECT_GT(l->lineCount(), 1);
    EXPECT_LE(l->textSize().width, 60.5f);
    l->setMaxWidth(60, 0.3f);  // digits may go smaller than words
    EXPECT_LT(l->fitScale(), Label::kMinFit);
    l->setMaxWidth(0);
    EXPECT_EQ(l->contentSize(), free->contentSize());
}

// A text shrinking to a width is measured at each size it tries, but only the size it
// keeps puts glyphs in the atlas.
TEST_F(Labels, OnlyTheSizeKeptIsRasterised) {
    Resources& res = engine->resources();
    auto l = make("4096", 8);
    const int before = res.glyphCount();
    l->setMaxWidth(l->textSize().width * 0.72f);
    ASSERT_LT(l->fitScale(), 0.8f);  // several sizes tried
    EXPECT_EQ(res.glyphCount() - before, 4);
    EXPECT_EQ(l->lineCount(), 1);
}

// Growing the glyph atlas keeps the glyphs it holds where they are, and its new rows are
// clear.
TEST_F(Labels, TheGlyphAtlasGrowsAroundItsGlyphs) {
    Resources& res = engine->resources();
    const FontFace* face = res.face("HelveticaNeue-Medium", "W", 180);
    ASSERT_TRUE(face);
    const Glyph w = res.glyph(*face, U'W');
    ASSERT_GT(w.w, 0);
    auto rect = [&](const Glyph& g) {
        const SDL_Surface* s = res.glyphImage()->pixels;
        std::vector<uint32_t> px;
        for (int y = g.y; y < g.y + g.h; ++y)
            for (int x = g.x; x < g.x + g.w; ++x)
                px.push_back(static_cast<const uint32_t*>(s->pixels)[y * s->pitch / 4 + x]);
        return px;
    };
    const std::vector<uint32_t> drawn = rect(w);
    ASSERT_NE(std::count(drawn.begin(), drawn.end(), 0u), long(drawn.size()));
    const int height = res.glyphAtlasHeight();
    for (char32_t c = U'A'; c <= U'z' && res.glyphAtlasHeight() == height; ++c) res.glyph(*face, c);
    ASSERT_GT(res.glyphAtlasHeight(), height);
    const SDL_Surface* grown = res.glyphImage()->pixels;
    EXPECT_EQ(grown->h, res.glyphAtlasHeight());
    EXPECT_EQ(rect(w), drawn);
    const auto* last =
        static_cast<const uint32_t*>(grown->pixels) + (grown->h - 1) * grown->pitch / 4;
    EXPECT_EQ(std::count(last, last + grown->w, 0u), grown->w);
}

TEST_F(Labels, CountCharactersNoFontCanDraw) {
    EXPECT_EQ(make("Play 继续 つづける Играть", 10)->missingGlyphs(), 0);
    EXPECT_EQ(make("Play \xF3\xB0\x80\x80", 10)->missingGlyphs(), 1);  // a private-use character
}

// Glyphs are made for the target's pixels: a smaller window gets smaller glyphs, not a
// scaled-down picture of large ones, and the layout in design units does not move.
TEST_F(Labels, GlyphsAreRasterisedAtTheDrawnPixelSize) {
    auto l = make("Break all the blocks", 10);
    l->setPosition(240, 160);
    scene->addChild(l);
    Size measured = l->contentSize();
    engine->frame(1.0f / 60, true);
    EXPECT_EQ(l->drawnPixelSize(), 60);  // 10 units at 6 pixels a unit
    engine->renderContext()->resize(432, 768);
    engine->frame(1.0f / 60, true);
    EXPECT_EQ(l->drawnPixelSize(), 24);  // 10 units at 2.4
    EXPECT_EQ(l->contentSize(), measured);
    engine->renderContext()->resize(2160, 3840);
    engine->frame(1.0f / 60, true);
    EXPECT_EQ(l->drawnPixelSize(), 120);
}

}  // namespace
