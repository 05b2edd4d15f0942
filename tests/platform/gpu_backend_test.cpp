// The GPU back end on a real OpenGL window (under Xvfb: Mesa's llvmpipe). It draws the
// one-colour part of an opaque quad as plain colour and only the rim from the texture;
// the picture must be the one the quads give drawn whole. Skipped without an X display
// with OpenGL, unless VARNELLO_REQUIRE_GPU is set (tests/window/gpu_backend_test.sh).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/render_backend.h"

using namespace eng;

namespace {

constexpr int kW = 400, kH = 300;

uint32_t& at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
}

uint32_t premul(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | m(r) << 16 | m(g) << 8 | m(b);
}

// 64 x 64, premultiplied: at (0, 0) a 32 x 32 rounded square of one colour with a soft rim
// and transparent margins (an atlas frame); at (32, 0) a shaded disc (no one-colour
// part); below, a 64 x 32 bar of one colour that reaches the picture's bottom edge.
SDL_Surface* makePicture() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t p = 0;
            if (y < 32 && x < 32) {
                // Distance outside a square of corner radius 6 inset by 2.
                const double cx = std::clamp(x + 0.5, 8.0, 24.0),
                             cy = std::clamp(y + 0.5, 8.0, 24.0);
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) - 6;
                const double a = std::clamp(0.5 - d, 0.0, 1.0);
                p = premul(uint32_t(std::lround(a * 255)), 40, 180, 220);
            } else if (y < 32) {
                const double d = std::hypot(x - 47.5, y - 15.5);
                const double a = std::clamp(14.5 - d, 0.0, 1.0);
                p = premul(uint32_t(std::lround(a * 255)), uint32_t(120 + y * 4), 200,
                           uint32_t(250 - x * 2));
            } else {
                p = premul(255, 230, 90, 30);
            }
            at(s, x, y) = p;
        }
    return s;
}

Quad upright(float x, float y, float w, float h, float u0, float v0, float u1, float v1,
             SDL_Color c = {255, 255, 255, 255}) {
    return Quad{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, u0, v0, u1, v1, c};
}

Quad turned(float cx, float cy, float w, float h, float degrees, float u0, float v0, float u1,
            float v1, SDL_Color c) {
    const float a = degrees * float(M_PI) / 180, ca = std::cos(a), sa = std::sin(a);
    auto p = [&](float x, float y) { return Vec2{cx + x * ca - y * sa, cy + x * sa + y * ca}; };
    return Quad{{p(-w / 2, -h / 2), p(w / 2, -h / 2), p(w / 2, h / 2), p(-w / 2, h / 2)},
                u0,
                v0,
                u1,
                v1,
                c};
}

class GpuBackend : public ::testing::Test {
protected:
    void SetUp() override {
        const bool required = std::getenv("VARNELLO_REQUIRE_GPU") != nullptr;
        if (!std::getenv("DISPLAY") || SDL_VideoInit("x11") != 0) {
            if (required) FAIL() << "no X display: " << SDL_GetError();
            GTEST_SKIP() << "no X display";
        }
        window = SDL_CreateWindow("gpu test", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window) SDL_DestroyWindow(window);
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_VideoQuit();
    }
    // The batch drawn over a cleared frame, read back.
    SDL_Surface* drawn(bool oneColourParts, const Image& image, const std::vector<Quad>& quads) {
        auto backend = makeGpuBackend(window, oneColourParts);
        if (!backend) return nullptr;
        backend->fill(nullptr, {32, 48, 64});
        DrawBatch batch;
        batch.image = &image;
        batch.quads = quads;
        backend->draw(batch);
        SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        EXPECT_TRUE(backend->read(out)) << SDL_GetError();
        return out;
    }
    SDL_Window* window = nullptr;
};

TEST_F(GpuBackend, OneColourPartsLeaveThePictureAsQuadsDrawnWhole) {
    Image image;
    image.pixels = makePicture();
    image.touch();
    const SDL_Color tint{200, 120, 60, 255};
    const std::vector<Quad> quads = {
        upright(10, 10, 128, 128, 0, 0, 32, 32),                        // magnified
        upright(100, 60, 64, 64, 0, 0, 32, 32, tint),                   // over the first one's rim
        upright(40, 40, 38.4f, 38.4f, 0, 0, 32, 32),                    // inside the first's middle
        turned(250, 80, 96, 96, 30, 0, 0, 32, 32, tint),                // turned
        upright(300, 150, 90, 90, 32, 32, 0, 0),                        // flipped both ways
        upright(200.3f, 150.7f, 48, 48, 0, 0, 32, 32),                  // off the pixel grid
        upright(150, 200, 96, 96, 0, 0, 32, 32, {255, 255, 255, 128}),  // faded: whole
        upright(20, 160, 96, 96, 32, 0, 64, 32),                        // no one-colour part
        upright(-100, 250, 300, 40, 0, 32, 64, 64),                     // to the picture's edge
        turned(330, 240, 200, 30, -12, 0, 32, 64, 64, {255, 255, 255, 255}),
    };
    SDL_Surface* split = drawn(true, image, quads);
    SDL_Surface* whole = drawn(false, image, quads);
    ASSERT_NE(split, nullptr);
    ASSERT_NE(whole, nullptr);
    int worst = 0, off = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t a = at(split, x, y), b = at(whole, x, y);
            int d = 0;
            for (int shift = 0; shift < 32; shift += 8)
                d = std::max(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
            if (d > 1) ++off;
            if (d > worst) worst = d, worstX = x, worstY = y;
        }
    EXPECT_LE(worst, 1) << "at " << worstX << ", " << worstY << "; " << off
                        << " pixels off by more than 1";
    SDL_FreeSurface(split);
    SDL_FreeSurface(whole);
    SDL_FreeSurface(image.pixels);
}

}  // namespace
