#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "platform/label.h"
#include "platform/render_backend.h"
#include "platform/sprite.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// A resource root made for the test: a 2-frame atlas at density 6 and two pictures.
class Drawing : public ::testing::Test {
protected:
    // Puts the files in place before the Engine is given their folder, and sets the resolution and
    // render context before the scene is created and run. A test that needs more pictures writes
    // them itself into the same root before loading them.
    void SetUp() override {
        // The process id and the test's name make the folder unique, so test processes running
        // side by side don't overwrite or delete each other's files.
        root = fs::temp_directory_path() /
               ("varnello-render-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root);
        // The left half is a white square, so a tint shows up as exactly the tint colour. The
        // right half holds a green bar in its upper 96 rows, and the rows below it stay
        // transparent.
        writePicture("atlas.png", 384, 192,
                     {{0, 0, 192, 192, 0xffffffff}, {192, 0, 192, 96, 0xff00ff00}});
        writePicture("b_setting.png", 60, 30, {{0, 0, 60, 30, 0xffffffff}});
        writePicture("tiny.png", 2, 2, {{0, 0, 2, 2, 0xff0000ff}});
        // Frame rectangles are in pixels of the atlas picture, and the density says how many of
        // those pixels make one design unit. The square's 192 pixels at density 6 are therefore 32
        // units.
        write("animation.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>texture</key><string>atlas.png</string>
<key>density</key><real>6</real>
<key>frames</key><dict>
<key>square.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer><key>w</key><integer>192</integer><key>h</key><integer>192</integer></dict>
<key>bar.png</key><dict><key>x</key><integer>192</integer><key>y</key><integer>0</integer><key>w</key><integer>192</integer><key>h</key><integer>96</integer></dict>
</dict></dict></plist>)");
        // The density at the top applies to single pictures without an entry of their own. Here
        // tiny.png overrides it with 0.5, so its 2 pixels become 2 / 0.5 = 4 units, while
        // b_setting.png keeps 6.
        write("pictures.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>density</key><real>6</real>
<key>pictures</key><dict><key>tiny.png</key><real>0.5</real></dict>
</dict></plist>)");
        EngineConfig cfg;
        cfg.resourceDir = root.string();
        engine = std::make_unique<Engine>(cfg);
        // NoBorder takes the larger of the ratios 1080 / 480 = 2.25 and 1920 / 320 = 6, so one
        // design unit is 6 pixels. The full height is visible but just 180 units of the width, x
        // from 150 to 330. Design y grows upwards and picture y downwards, so a point lands on
        // pixel (6 * (x - 150), 6 * (320 - y)), and (240, 160) becomes (540, 960). The expected
        // pixels in the tests below rest on this mapping.
        engine->director().setDesignResolution(480, 320, ResolutionPolicy::NoBorder);
        engine->setRenderContext(RenderContext::createHeadless(1080, 1920));
        scene = Scene::create(*engine);
        engine->director().runWithScene(scene);
    }
    // The scene and its nodes were created with a reference to the engine, so they are let go
    // first. The folder is removed last, once the engine that reads from it is gone.
    void TearDown() override {
        scene.reset();
        engine.reset();
        fs::remove_all(root);
    }
    // A rectangle in picture pixels, counted from the top left, with the colour's alpha in the
    // highest byte.
    struct Fill {
        int x, y, w, h;
        uint32_t argb;
    };
    // Starts from a fully transparent surface and applies the fills in order. SDL_FillRect
    // overwrites without blending, so a later fill replaces what lies under it, alpha included;
    // that is how a picture gets half transparent areas or holes.
    void writePicture(const std::string& name, int w, int h, std::vector<Fill> fills) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(s, nullptr, 0);
        for (auto& f : fills) {
            SDL_Rect r{f.x, f.y, f.w, f.h};
            SDL_FillRect(s, &r, f.argb);
        }
        IMG_SavePNG(s, (root / name).c_str());
        SDL_FreeSurface(s);
    }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before anything loads it.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(root / name) << text;
    }
    // An atlas of one 64 x 64 frame at the picture's top left.
    void writeOneFrameAtlas(const std::string& plist, const std::string& picture,
                            const std::string& frame) {
        write(
            plist,
            R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>texture</key><string>)" +
                picture + R"(</string>
<key>density</key><real>6</real>
<key>frames</key><dict>
<key>)" + frame +
                R"(</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer><key>w</key><integer>64</integer><key>h</key><integer>64</integer></dict>
</dict></dict></plist>)");
    }
    // The last drawn frame, saved under root and read back; nullptr when either fails.
    SDL_Surface* savedFrame(const std::string& name) {
        // The caller owns the returned surface and frees it with SDL_FreeSurface. A failed save is
        // recorded as a test failure here, but the test goes on, so callers assert that the result
        // is not null before reading from it.
        std::string png = (root / name).string();
        EXPECT_TRUE(engine->renderContext()->savePng(png));
        return IMG_Load(png.c_str());
    }
    // Pixel of a saved screenshot as 0xRRGGBB.
    static uint32_t pixel(SDL_Surface* s, int x, int y) {
        // Converting first makes the result independent of the format the PNG was loaded in. The
        // pitch is in bytes, hence the division by 4 to step through 32-bit pixels, and the mask
        // drops the alpha. The coordinates are not checked, so they must lie inside the picture.
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        uint32_t v = static_cast<uint32_t*>(c->pixels)[y * (c->pitch / 4) + x] & 0xffffff;
        SDL_FreeSurface(c);
        return v;
    }

    // Members are destroyed in reverse order, so even without TearDown the scene would be released
    // before the engine.
    fs::path root;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<Scene> scene;
};

}  // namespace

// Sizes are the pixel sizes divided by the density: the bar's 192 x 96 gives 32 x 16, and
// b_setting.png's 60 x 30 gives 10 x 5.
TEST_F(Drawing, PictureSizesInDesignUnitsComeFromTheirDensity) {
    ASSERT_TRUE(engine->resources().loadAtlas("animation.plist"));
    EXPECT_TRUE(engine->resources().loadAtlas("animation.plist"));  // twice: no-op
    EXPECT_EQ(Sprite::createWithFrame(*engine, "square.png")->contentSize(), Size(32, 32));
    EXPECT_EQ(Sprite::createWithFrame(*engine, "bar.png")->contentSize(), Size(32, 16));
    EXPECT_EQ(Sprite::createWithImage(*engine, "b_setting.png")->contentSize(), Size(10, 5));
    EXPECT_EQ(Sprite::createWithImage(*engine, "tiny.png")->contentSize(), Size(4, 4));
    // An unknown frame name still yields a usable sprite, 1 x 1 unit in size, which keeps the name
    // it was asked for.
    auto missing = Sprite::createWithFrame(*engine, "nothing.png");
    EXPECT_EQ(missing->contentSize(), Size(1, 1));
    EXPECT_EQ(missing->frameName(), "nothing.png");
    EXPECT_FALSE(engine->resources().loadAtlas("absent.plist"));
}

// Places one visible sprite, one with zero opacity and one child, then samples a point for each.
// The expected values cover tinting, the parent transform and opacity in a single frame.
TEST_F(Drawing, HeadlessFrameShowsTintedSpritesAndSavesAPng) {
    ASSERT_TRUE(engine->resources().loadAtlas("animation.plist"));
    auto sq = Sprite::createWithFrame(*engine, "square.png");
    sq->setPosition(240, 160);  // the visible centre: the frame's centre pixel
    sq->setColor({255, 0, 0});
    scene->addChild(sq);
    auto faded = Sprite::createWithFrame(*engine, "square.png");
    faded->setPosition(240, 260);
    faded->setOpacity(0);
    scene->addChild(faded);
    auto child = Sprite::createWithFrame(*engine, "bar.png");
    // The square is 32 units wide and anchored at its centre, so its lower left corner is at (224,
    // 144). The child's centre is therefore at (240, 208), 48 units above the square's, which is
    // the 6 * 48 pixels used below.
    child->setPosition(16, 64);  // above the square, inside its space
    sq->addChild(child);         // the parent's tint does not cascade
    engine->frame(1.0f / 60, true);
    SDL_Surface* shot = savedFrame("shot.png");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 1080);
    EXPECT_EQ(shot->h, 1920);
    EXPECT_EQ(pixel(shot, 540, 960), 0xff0000u);
    // The square reaches 96 pixels to each side of column 540, up to column 636, so column 640
    // shows the background.
    EXPECT_EQ(pixel(shot, 540 + 100, 960), 0u);            // outside the 192 px square
    EXPECT_EQ(pixel(shot, 540, 960 - 6 * 48), 0x00ff00u);  // the child bar, untinted
    EXPECT_EQ(pixel(shot, 540, 960 - 600), 0u);            // the transparent sprite
    SDL_FreeSurface(shot);
    // The square and the bar are frames of one atlas texture, so parent and child fit into one
    // batch.
    EXPECT_EQ(engine->renderContext()->batchesThisFrame(), 1);
}

// The size checks are mostly loose bounds, because exact glyph widths depend on the font face. Ten
// digits should be about five times as wide as two, for instance, and the test asks for more than
// four times.
TEST_F(Drawing, LabelsMeasureWrapAlignAndShareOneBatch) {
    auto one = Label::create(*engine, "12", "HelveticaNeue-Light", 20);
    auto wide = Label::create(*engine, "1234567890", "HelveticaNeue-Light", 20);
    EXPECT_GT(one->contentSize().width, 5);
    EXPECT_GT(wide->contentSize().width, 4 * one->contentSize().width);
    EXPECT_NEAR(one->contentSize().height, 20 * 1.16, 4);
    auto two = Label::create(*engine, "a\nb", "Arial", 20);
    EXPECT_GT(two->contentSize().height, 1.8 * one->contentSize().height);
    // A box with a width and a zero height wraps at that width and grows downwards as needed: the
    // reported width is the box's 60, and the height follows the lines. With both sides given, as
    // in the next label, the box itself is the size, however short the text.
    auto boxed = Label::create(*engine, "many words that will not fit on one line", "Arial", 12,
                               {60, 0}, HAlign::Left, VAlign::Top);
    EXPECT_EQ(boxed->contentSize().width, 60);
    EXPECT_GT(boxed->contentSize().height, 3 * 12);
    auto fixedBox = Label::create(*engine, "x", "Arial", 12, {50, 40});
    EXPECT_EQ(fixedBox->contentSize(), Size(50, 40));

    ASSERT_TRUE(engine->resources().loadAtlas("animation.plist"));
    auto bg = Sprite::createWithFrame(*engine, "square.png");
    bg->setPosition(240, 160);
    scene->addChild(bg);
    // Three fonts and five sizes give 15 combinations over the 60 labels, and one label is
    // underlined as well. All of them still have to go into one batch, so neither the font, the
    // size nor the underline may force a texture change.
    for (int i = 0; i < 60; ++i) {
        const char* fonts[] = {"HelveticaNeue-Bold", "HelveticaNeue-Light", "Arial"};
        auto l = Label::create(*engine, std::to_string(i * 37), fonts[i % 3], 8 + i % 5);
        l->setPosition(160 + (i % 10) * 16, 40 + (i / 10) * 40);
        l->setColor({0, 0, 255});
        if (i == 7) l->setUnderline(true);
        // The z order of 1 puts the labels above the background sprite, which was added with the
        // default order.
        scene->addChild(l, 1);
    }
    engine->frame(1.0f / 60, true);
    EXPECT_EQ(engine->renderContext()->batchesThisFrame(), 2);  // the sprite, then every label
}

// A requested font name is mapped to an installed file by name and weight first, but the text has
// a say too: the same light font gives one file for Latin text and others for Cyrillic or CJK
// text. The checks look for a part of the file name, so the folder doesn't matter, but the named
// fonts must be installed where the test runs.
TEST_F(Drawing, SystemFontNamesResolveToInstalledFacesThatCoverTheText) {
    Resources& r = engine->resources();
    EXPECT_NE(r.fontFileFor("HelveticaNeue-Bold", "Score").find("LiberationSans-Bold"),
              std::string::npos);
    EXPECT_NE(r.fontFileFor("HelveticaNeue-Light", "Score").find("DejaVuSans-ExtraLight"),
              std::string::npos);
    EXPECT_NE(r.fontFileFor("HelveticaNeue-CondensedBold", "1").find("DejaVuSansCondensed-Bold"),
              std::string::npos);
    for (const char* name : {"Arial", "Futura", "KohinoorTelugu-Regular", "HelveticaNeue"})
        EXPECT_NE(r.fontFileFor(name, "Go").find("LiberationSans-Regular"), std::string::npos)
            << name;
    EXPECT_NE(r.fontFileFor("HelveticaNeue-Light", "Продолжить").find("DejaVu"), std::string::npos);
    for (const char* text : {"继续游戏", "つづける"})
        EXPECT_NE(r.fontFileFor("HelveticaNeue-Light", text).find("CJK"), std::string::npos)
            << text;
    auto cjk = Label::create(*engine, "继续游戏", "HelveticaNeue-Light", 20);
    // Four full-width characters at size 20 should take about 80 units; the bound of 60 leaves
    // room for differences between faces.
    EXPECT_GT(cjk->contentSize().width, 60);
}

// Sprites and labels use different textures, so drawing strictly in scene order would switch
// texture at every step. The first half shows that quads which don't overlap may be gathered by
// texture, the second that overlapping ones may not be.
TEST_F(Drawing, InterleavedSpritesAndLabelsBatchByTextureButKeepOverlapsInOrder) {
    ASSERT_TRUE(engine->resources().loadAtlas("animation.plist"));
    // A field of blocks, each with its number on top: one batch for blocks, one for text.
    for (int i = 0; i < 60; ++i) {
        auto block = Sprite::createWithFrame(*engine, "square.png");
        // Scaled to 0.8, a block is 25.6 units wide on a 30 unit grid, so neighbours never touch.
        // Each block may then be drawn before the numbers of earlier blocks without changing the
        // picture.
        block->setScale(0.8f);
        block->setPosition(160 + (i % 6) * 30, 20 + (i / 6) * 30);
        auto number = Label::create(*engine, std::to_string(i + 1), "HelveticaNeue-Bold", 10);
        // The middle of the 32 x 32 block in its own space; the label is scaled along with its
        // parent.
        number->setPosition(16, 16);
        number->setColor({0, 0, 0});
        block->addChild(number);
        scene->addChild(block);
    }
    engine->frame(1.0f / 60, true);
    EXPECT_EQ(engine->renderContext()->batchesThisFrame(), 2);

    // A picture laid over a label must still cover it.
    scene->removeAllChildren();
    auto under = Sprite::createWithFrame(*engine, "square.png");
    under->setPosition(240, 160);
    under->setColor({255, 0, 0});
    auto text = Label::create(*engine, "88888", "HelveticaNeue-Bold", 30);
    text->setPosition(240, 160);
    text->setColor({0, 0, 255});
    auto over = Sprite::createWithFrame(*engine, "square.png");
    over->setPosition(240, 160);
    over->setScale(0.25f);
    over->setColor({0, 255, 0});
    scene->addChild(under);
    scene->addChild(text);
    scene->addChild(over);
    engine->frame(1.0f / 60, true);
    // The small sprite uses the same texture as the first one, but joining that batch would put it
    // beneath the text. It has to open a third batch.
    EXPECT_EQ(engine->renderContext()->batchesThisFrame(), 3);
    SDL_Surface* shot = savedFrame("order.png");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(pixel(shot, 540, 960), 0x00ff00u);
    SDL_FreeSurface(shot);
}

// The effects picture is 384 pixels wide like the first atlas and joins its texture, while the 64
// pixel wide one gets another. The first frame is drawn before the second load on purpose: the
// texture then already exists, and the new rows must still reach it.
TEST_F(Drawing, AtlasesOfOneWidthShareATextureAlsoWhenOneArrivesAfterDrawing) {
    writePicture("effects.png", 384, 64, {{0, 0, 64, 64, 0xffff0000}});
    writePicture("narrow.png", 64, 64, {{0, 0, 64, 64, 0xff0000ff}});
    writeOneFrameAtlas("effects.plist", "effects.png", "spark.png");
    writeOneFrameAtlas("narrow.plist", "narrow.png", "dot.png");
    Resources& res = engine->resources();
    ASSERT_TRUE(res.loadAtlas("animation.plist"));
    auto square = Sprite::createWithFrame(*engine, "square.png");
    square->setPosition(240, 160);
    scene->addChild(square);
    engine->frame(1.0f / 60, true);  // the square's texture is made here

    ASSERT_TRUE(res.loadAtlas("effects.plist"));
    ASSERT_TRUE(res.loadAtlas("narrow.plist"));
    EXPECT_EQ(res.frame("spark.png")->texture, res.frame("square.png")->texture);
    EXPECT_NE(res.frame("dot.png")->texture, res.frame("square.png")->texture);
    auto spark = Sprite::createWithFrame(*engine, "spark.png");
    spark->setPosition(240, 240);
    scene->addChild(spark);
    auto bar = Sprite::createWithFrame(*engine, "bar.png");
    bar->setPosition(240, 80);
    scene->addChild(bar);
    // Three sprites from two atlases fit into one batch because their frames share a texture. The
    // samples below also prove that the frames' places within the shared page are right, for the
    // old atlas as well as for the new one.
    engine->frame(1.0f / 60, true);
    EXPECT_EQ(engine->renderContext()->batchesThisFrame(), 1);
    SDL_Surface* shot = savedFrame("page.png");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(pixel(shot, 540, 960), 0xffffffu);             // the square, from the first atlas
    EXPECT_EQ(pixel(shot, 540, 960 - 6 * 80), 0xff0000u);    // the spark, from the second
    EXPECT_EQ(pixel(shot, 540, 960 + 6 * 80), 0x00ff00u);    // the bar, first atlas again
    // The spark is 64 pixels wide and ends 32 pixels right of column 540, so 120 pixels to the
    // right is background. A frame cut too wide from the page could show up here.
    EXPECT_EQ(pixel(shot, 540 + 6 * 20, 960 - 6 * 80), 0u);  // beside the spark
    SDL_FreeSurface(shot);
}

namespace {

// A back end that, as a GPU one does, draws from copies of its own made from the pictures
// (here: surfaces, drawn by a headless software back end), and lets the pictures' pixels
// go once it has them.
class CopyingBackend final : public RenderBackend {
public:
    CopyingBackend() : inner_(makeHeadlessSoftwareBackend(1080, 1920)) {}
    ~CopyingBackend() override {
        for (auto& [image, copy] : copies_) SDL_FreeSurface(copy.pixels);
    }
    const char* name() const override { return "copying"; }
    void size(int& w, int& h) override { inner_->size(w, h); }
    bool resize(int w, int h) override { return inner_->resize(w, h); }
    void setClip(const SDL_Rect* clip) override { inner_->setClip(clip); }
    void fill(const SDL_Rect* rect, Color3 c) override { inner_->fill(rect, c); }
    void draw(const DrawBatch& batch) override {
        DrawBatch mine = batch;
        if (const Image* image = batch.image) {
            Image& copy = copies_[image];
            if (!copy.pixels || copy.revision != image->revision) {
                if (!image->pixels && image->restore) {
                    image->restore();
                    ++restored;
                }
                if (!image->pixels) return;
                SDL_FreeSurface(copy.pixels);
                copy.pixels = SDL_DuplicateSurface(image->pixels);
                copy.revision = image->revision;
                if (image->release) image->release();
            }
            mine.image = &copy;
        }
        inner_->draw(mine);
    }
    void present() override { inner_->present(); }
    bool read(SDL_Surface* into) override { return inner_->read(into); }
    int maxTextureHeight() const override { return 0; }
    bool keepsPictures() const override { return true; }
    int restored = 0;

private:
    std::unique_ptr<RenderBackend> inner_;
    std::unordered_map<const Image*, Image> copies_;
};

}  // namespace

// On a renderer with copies of its own a picture's pixels go once it has them, and come
// back, the same picture under the same revision, for a renderer that has none: a new
// one, or the software one, which draws from them.
TEST_F(Drawing, PicturePixelsGoOnceTheRendererHoldsACopyAndComeBackWhenNeeded) {
    Resources& res = engine->resources();
    ASSERT_TRUE(res.loadAtlas("animation.plist"));
    auto square = Sprite::createWithFrame(*engine, "square.png");
    square->setPosition(240, 160);
    scene->addChild(square);
    Texture* page = res.frame("square.png")->texture;
    auto drawnCentre = [&](const char* name) {
        engine->frame(1.0f / 60, true);
        SDL_Surface* shot = savedFrame(name);
        const uint32_t v = shot ? pixel(shot, 540, 960) : 1;
        SDL_FreeSurface(shot);
        return v;
    };
    engine->frame(1.0f / 60, true);  // the software back end: the pixels stay
    ASSERT_NE(page->image(), nullptr);
    EXPECT_NE(page->image()->pixels, nullptr);
    const uint64_t revision = page->image()->revision;

    for (int renderer = 0; renderer < 2; ++renderer) {
        auto copying = std::make_unique<CopyingBackend>();
        CopyingBackend* backend = copying.get();
        engine->setRenderContext(std::make_unique<RenderContext>(std::move(copying)));
        EXPECT_EQ(drawnCentre("copy.png"), 0xffffffu);
        EXPECT_EQ(page->image()->pixels, nullptr) << "renderer " << renderer;
        EXPECT_EQ(drawnCentre("again.png"), 0xffffffu);  // from its copy
        // The first renderer found them in place, the second had them made again.
        EXPECT_EQ(backend->restored, renderer);
        EXPECT_EQ(page->image()->revision, revision);
    }

    // An atlas arriving on the page: the page is made again, with both.
    writePicture("effects.png", 384, 64, {{0, 0, 64, 64, 0xffff0000}});
    writeOneFrameAtlas("effects.plist", "effects.png", "spark.png");
    ASSERT_TRUE(res.loadAtlas("effects.plist"));
    ASSERT_EQ(res.frame("spark.png")->texture, page);
    auto spark = Sprite::createWithFrame(*engine, "spark.png");
    spark->setPosition(240, 240);
    scene->addChild(spark);
    EXPECT_EQ(drawnCentre("page.png"), 0xffffffu);
    EXPECT_NE(page->image()->revision, revision);
    SDL_Surface* shot = savedFrame("page-again.png");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(pixel(shot, 540, 960 - 6 * 80), 0xff0000u);
    SDL_FreeSurface(shot);

    // Back to the software back end: the pixels are there again before it draws.
    engine->setRenderContext(RenderContext::createHeadless(1080, 1920));
    EXPECT_NE(page->image()->pixels, nullptr);
    EXPECT_EQ(drawnCentre("software.png"), 0xffffffu);
}

// All three pictures are 384 pixels wide and could share a page by width, so it is the height
// limit that separates them: 192 + 64 = 256 rows fill the first page, and the third atlas needs a
// new one.
TEST_F(Drawing, AtlasPagesStayWithinTheRenderersTextureLimit) {
    writePicture("effects.png", 384, 64, {{0, 0, 64, 64, 0xffff0000}});
    writePicture("more.png", 384, 64, {{0, 0, 64, 64, 0xff0000ff}});
    writeOneFrameAtlas("effects.plist", "effects.png", "spark.png");
    writeOneFrameAtlas("more.plist", "more.png", "ember.png");
    Resources& res = engine->resources();
    // 300 rows allowed: pages of 256, so the 192-row atlas and one 64-row atlas fill one.
    res.setMaxTextureHeight(300);
    ASSERT_TRUE(res.loadAtlas("animation.plist"));
    ASSERT_TRUE(res.loadAtlas("effects.plist"));
    ASSERT_TRUE(res.loadAtlas("more.plist"));
    EXPECT_EQ(res.frame("spark.png")->texture, res.frame("square.png")->texture);
    EXPECT_NE(res.frame("ember.png")->texture, res.frame("square.png")->texture);

    auto ember = Sprite::createWithFrame(*engine, "ember.png");
    ember->setPosition(240, 240);
    scene->addChild(ember);
    engine->frame(1.0f / 60, true);
    SDL_Surface* shot = savedFrame("limited.png");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(pixel(shot, 540, 960 - 6 * 80), 0x0000ffu);  // the ember, from its own page
    SDL_FreeSurface(shot);
}

// A picture far larger than the screen is cut to it with its texture coordinates, and an
// opaque one-colour picture over the whole screen hides what was drawn before it.
TEST_F(Drawing, OversizedPicturesAreCutToTheScreenAndOneColourOnesBecomeAClear) {
    // The screen is 180 x 320 design units (1,080 x 1,920 pixels at density 6, visible
    // centre (240, 160)); this picture is that size, a 3 x 3 grid whose middle cell alone
    // is green.
    writePicture("grid.png", 1080, 1920,
                 {{0, 0, 1080, 1920, 0xffff0000}, {360, 640, 360, 640, 0xff00ff00}});
    // Far smaller than the screen, so that covering it takes a large scale. Being white, it takes
    // on exactly the tint it is given.
    writePicture("solid.png", 4, 4, {{0, 0, 4, 4, 0xffffffff}});
    auto grid = Sprite::createWithImage(*engine, "grid.png");
    grid->setPosition(240, 160);
    // The picture is 180 x 320 units at scale 1. Tripled around the centre, its 360 x 640 pixel
    // middle cell becomes 1080 x 1920, so the points tested near the corners are green unless
    // cutting the quad shifted its texture coordinates.
    grid->setScale(3);  // the middle cell fills the screen
    scene->addChild(grid);
    engine->frame(1.0f / 60, true);
    SDL_Surface* shot = savedFrame("grid-shot.png");
    ASSERT_NE(shot, nullptr);
    for (auto [x, y] : {std::pair{2, 2}, {1077, 2}, {2, 1917}, {1077, 1917}, {540, 960}})
        EXPECT_EQ(pixel(shot, x, y), 0x00ff00u) << x << ", " << y;
    SDL_FreeSurface(shot);

    // A small one-colour sprite is an ordinary quad; one over the whole screen is a clear,
    // and what comes after it is drawn on top.
    auto small = Sprite::createWithImage(*engine, "solid.png");
    small->setPosition(240, 300);
    small->setColor({0, 0, 255});
    scene->addChild(small);
    auto cover = Sprite::createWithImage(*engine, "solid.png");
    cover->setPosition(240, 160);
    cover->setScale(1000);  // 4,000 pixels a side
    cover->setColor({10, 20, 30});
    scene->addChild(cover);
    auto after = Sprite::createWithImage(*engine, "solid.png");
    after->setPosition(240, 20);
    after->setColor({0, 0, 255});
    scene->addChild(after);
    engine->frame(1.0f / 60, true);
    shot = savedFrame("cover-shot.png");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(pixel(shot, 540, 960), 0x0a141eu);              // the grid is hidden
    EXPECT_EQ(pixel(shot, 540, 6 * (320 - 300)), 0x0a141eu);  // and so is the small sprite
    EXPECT_EQ(pixel(shot, 540, 6 * (320 - 20)), 0x0000ffu);   // drawn after the cover
    SDL_FreeSurface(shot);
    // The cover counts as a clear and what lies under it adds no batch, which leaves the one
    // sprite added after it.
    EXPECT_EQ(engine->renderContext()->batchesThisFrame(), 1);  // only the last sprite's

    // At 200 of 255 about a fifth of the green grid shows through, so the grid must be drawn again
    // and the centre can't be the pure cover colour.
    cover->setOpacity(200);  // not opaque: blended over the others as a quad
    engine->frame(1.0f / 60, true);
    shot = savedFrame("faded-cover-shot.png");
    ASSERT_NE(shot, nullptr);
    EXPECT_NE(pixel(shot, 540, 960), 0x0a141eu);
    SDL_FreeSurface(shot);
}
