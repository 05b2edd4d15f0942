// The software back end against a slow per-pixel drawing of the same quads, written
// straight from what render_backend.h says a back end draws, in doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/render_backend.h"

using namespace eng;

namespace {

// 160 by 120 pixels is the size of each target surface here and of the default clip, so a quad
// placed partly outside it also tests the cut at the edges.
constexpr int kW = 160, kH = 120;
// The ground is opaque and has no zero channel, so blending over it shows in each byte. The
// comparisons also use it as a marker: a pixel that still has this value in both drawings counts
// as untouched.
constexpr uint32_t kGround = 0xff203040u;

// The row offset is taken in bytes, because an SDL pitch is in bytes and may be larger than four
// times the width. There is no bounds check, so callers must stay inside the surface, which must
// have 32-bit pixels. The reference returned serves for reading and writing.
uint32_t& at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
}

// A 24 x 20 picture (premultiplied) with every kind of part: a fine checker of strong
// contrast (where filtering shows), a soft gradient, a half transparent band, a fully
// transparent hole and a one-colour block.
SDL_Surface* makePicture() {
    // The caller owns this surface and frees it with SDL_FreeSurface.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 24, 20, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            uint32_t a = 255, r, g, b;
            if (x < 8) {  // checker
                // The squares are two texels a side: x 0 and 1 with y 0 give 0, x 2 and 3 give 1.
                const bool on = ((x / 2) + (y / 2)) % 2;
                r = on ? 250 : 10, g = on ? 240 : 20, b = on ? 5 : 200;
            } else if (x < 16) {  // gradient, fading out downwards
                // Alpha falls from 255 in row 0 to 255 - 19 * 12 = 27 in the last row. The colours
                // below are multiplied by it, since a premultiplied channel must not exceed its
                // alpha.
                a = 255 - y * 12;
                r = (x * 29) % 256 * a / 255, g = (y * 13) * a / 255, b = 128 * a / 255;
            } else if (y < 6) {  // half transparent band
                a = 128, r = 100, g = 20, b = 60;
            } else if (y < 10) {  // hole
                a = r = g = b = 0;
            } else {  // one colour
                // Alpha keeps the 255 it was initialised with, so the block is opaque.
                r = 30, g = 200, b = 90;
            }
            at(s, x, y) = a << 24 | r << 16 | g << 8 | b;
        }
    return s;
}

// The reference drawing of one quad.
void referenceDraw(SDL_Surface* target, const SDL_Rect& clip, const Image* image, const Quad& q) {
    // The quad is taken as a parallelogram: one side runs from p[0] to p[1], along which u grows,
    // the other from p[0] to p[3], along which v grows. Corner p[2] matters only for telling
    // whether the quad is upright.
    const double ox = q.p[0].x, oy = q.p[0].y;
    const double e1x = q.p[1].x - ox, e1y = q.p[1].y - oy, e2x = q.p[3].x - ox, e2y = q.p[3].y - oy;
    // This is the signed area spanned by the two sides. It is negative for a picture mirrored one
    // way, which the divisions below cancel out; zero means the quad has collapsed to a line or a
    // point and covers nothing.
    const double det = e1x * e2y - e1y * e2x;
    if (det == 0) return;
    SDL_Surface* pic = image ? image->pixels : nullptr;
    const bool upright = q.p[0].y == q.p[1].y && q.p[1].x == q.p[2].x && q.p[2].y == q.p[3].y &&
                         q.p[3].x == q.p[0].x;
    // An unscaled, unflipped, upright quad is copied texel by texel instead of filtered, even from
    // a fractional place. The sizes are compared with a tolerance because corners such as 33.3 +
    // 24 are not exact in floats.
    const bool oneToOne = pic && upright && e1x > 0 && e2y > 0 && q.u1 > q.u0 && q.v1 > q.v0 &&
                          std::fabs(e1x - (q.u1 - q.u0)) < 1e-3 &&
                          std::fabs(e2y - (q.v1 - q.v0)) < 1e-3;
    // Coordinates are clamped to the whole picture, not to the part the quad shows. A scaled quad
    // showing columns 16 to 23 therefore blends in column 15 along its left edge, and the back end
    // has to do the same to match.
    auto texel = [&](int x, int y, int c) {
        x = std::clamp(x, 0, pic->w - 1);
        y = std::clamp(y, 0, pic->h - 1);
        return double((at(pic, x, y) >> (8 * c)) & 255);  // c: 0 b, 1 g, 2 r, 3 a
    };
    const double op = q.color.a;
    // The picture is premultiplied, so the tint must be too: opacity scales the colours as well as
    // the alpha. With {200, 90, 30, 170} red becomes round(200 * 170 / 255) = 133, green 60 and
    // blue 20. The order is b, g, r, a, as texel() numbers the channels.
    const double tint[4] = {std::round(q.color.b * op / 255), std::round(q.color.g * op / 255),
                            std::round(q.color.r * op / 255), op};
    for (int y = clip.y; y < clip.y + clip.h; ++y)
        for (int x = clip.x; x < clip.x + clip.w; ++x) {
            // The pixel's centre decides whether it is covered. Solving centre = s * side1 + t *
            // side2 gives its place along each side, from 0 to 1 inside the quad, for any turn or
            // flip.
            const double cx = x + 0.5 - ox, cy = y + 0.5 - oy;
            const double s = (cx * e2y - cy * e2x) / det, t = (e1x * cy - e1y * cx) / det;
            // The range is half open: a centre exactly on the near edge is drawn and one on the
            // far edge is not, so quads that share an edge don't both draw it.
            if (!(s >= 0 && s < 1 && t >= 0 && t < 1)) continue;
            double src[4];
            if (!pic) {
                // Without a picture the source is plain white, which leaves the tint as the quad's
                // colour.
                std::fill_n(src, 4, 255.0);
            } else if (oneToOne) {
                // The first covered column is ceil(ox - 0.5), and it shows the first texel. For ox
                // = 40.5 that is column 40; for ox = -7.4 it is column -7, so column 0 shows texel
                // 7. The 1e-3 keeps a u0 lying just below a whole number from being floored to the
                // texel before.
                const int tx = int(std::floor(q.u0 + 1e-3)) + x - int(std::ceil(ox - 0.5));
                const int ty = int(std::floor(q.v0 + 1e-3)) + y - int(std::ceil(oy - 0.5));
                if (tx < 0 || ty < 0 || tx >= pic->w || ty >= pic->h) continue;
                for (int c = 0; c < 4; ++c) src[c] = texel(tx, ty, c);
            } else {
                // Texel centres lie at half coordinates, so half a texel is taken off: a sample
                // exactly on a centre then has fx and fy of 0 and takes that texel alone. At the
                // picture's left edge u is -0.5 and i is -1, which texel() clamps to 0.
                const double u = q.u0 + s * (q.u1 - q.u0) - 0.5, v = q.v0 + t * (q.v1 - q.v0) - 0.5;
                const int i = int(std::floor(u)), j = int(std::floor(v));
                const double fx = u - i, fy = v - j;
                for (int c = 0; c < 4; ++c)
                    src[c] = (texel(i, j, c) * (1 - fx) + texel(i + 1, j, c) * fx) * (1 - fy) +
                             (texel(i, j + 1, c) * (1 - fx) + texel(i + 1, j + 1, c) * fx) * fy;
            }
            // Rounding to whole levels happens here, after filtering and tinting, and once more
            // after the blend below.
            for (int c = 0; c < 4; ++c) src[c] = std::round(src[c] * tint[c] / 255);
            uint32_t& d = at(target, x, y);
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                const double dc = (d >> (8 * c)) & 255;
                // Premultiplied source over destination. No colour in src exceeds its alpha, so
                // the sum stays within 255 and can't carry into the next channel's byte.
                out |= uint32_t(std::round(src[c] + dc * (255 - src[3]) / 255)) << (8 * c);
            }
            d = out;
        }
}

// One trial drawing: quadFor() turns the place, scale, turn and shown part into the corners and
// texture coordinates of a quad.
struct Case {
    std::string name;
    bool exact;  // a 1:1 copy: every byte the same
    // When false the batch has no image and the quad is filled with `color`; `texels` then only
    // gives the size that sx and sy multiply.
    bool picture = true;
    Vec2 origin{40.0f, 30.0f};  // where the picture's top-left corner goes
    // A negative value lays that side out the other way from the origin, which flips the picture.
    float sx = 1, sy = 1;       // pixels per texel along the picture's sides
    float turn = 0;             // degrees, clockwise on the screen
    SDL_Color color{255, 255, 255, 255};
    SDL_Rect clip{0, 0, kW, kH};
    SDL_Rect texels{0, 0, 24, 20};  // the part of the picture shown
};

Quad quadFor(const Case& c) {
    const double a = c.turn * M_PI / 180;
    const double w = c.texels.w * c.sx, h = c.texels.h * c.sy;
    // Quarter turns exactly, as the nodes make them.
    const bool quarter = std::fmod(c.turn, 90) == 0;
    // The cosine of 90 degrees comes out of M_PI as about 6e-17, not 0. Rounding puts the sides
    // exactly along the axes: 24 texels at 2.3 turned by 90 from (40, 30) end at x = 40 again and
    // y = 85.2.
    const float cs = float(quarter ? std::round(std::cos(a)) : std::cos(a)),
                sn = float(quarter ? std::round(std::sin(a)) : std::sin(a));
    auto place = [&](double x, double y) {
        return Vec2{float(c.origin.x + x * cs - y * sn), float(c.origin.y + x * sn + y * cs)};
    };
    // The corners follow the picture's own top left, top right, bottom right and bottom left,
    // whatever the turn or flip. referenceDraw() relies on this order to know which side u runs
    // along.
    Quad q{{place(0, 0), place(w, 0), place(w, h), place(0, h)},
           float(c.texels.x),
           float(c.texels.y),
           float(c.texels.x + c.texels.w),
           float(c.texels.y + c.texels.h),
           c.color};
    return q;
}

class Raster : public ::testing::TestWithParam<Case> {};

// One quad is drawn by the back end and by referenceDraw() on equal grounds, then the two surfaces
// are compared channel by channel. Exact cases must agree in every byte; the others may differ a
// little on average and strongly in a few pixels.
TEST_P(Raster, MatchesTheReference) {
    const Case& c = GetParam();
    Image image;
    image.pixels = makePicture();
    image.touch();
    SDL_Surface* fast = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* slow = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(fast, nullptr, kGround);
    SDL_FillRect(slow, nullptr, kGround);
    const Quad q = quadFor(c);
    {
        auto backend = makeSoftwareBackend(fast);
        backend->setClip(&c.clip);
        DrawBatch batch;
        batch.image = c.picture ? &image : nullptr;
        batch.quads = {q};
        backend->draw(batch);
    }
    SDL_Rect clip;
    SDL_Rect whole{0, 0, kW, kH};
    // referenceDraw() writes wherever the clip reaches without checking the surface, so the clip
    // is cut to it first.
    SDL_IntersectRect(&c.clip, &whole, &clip);
    referenceDraw(slow, clip, c.picture ? &image : nullptr, q);

    double sum = 0;
    int touched = 0, far = 0, worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t a = at(fast, x, y), b = at(slow, x, y);
            // Untouched pixels are left out, or the 19,200 pixels of the surface would dilute the
            // mean for a small quad. A pixel that just one of the drawings covers still counts.
            if (a == kGround && b == kGround) continue;
            ++touched;
            int most = 0;
            for (int k = 0; k < 32; k += 8) {
                // Both channels become int before the subtraction, as unsigned values would wrap
                // when the second is larger.
                const int d = std::abs(int((a >> k) & 255) - int((b >> k) & 255));
                sum += d;
                most = std::max(most, d);
            }
            worst = std::max(worst, most);
            if (most > 8) ++far;
        }
    // Two blank surfaces would agree perfectly, so an empty drawing has to fail. Stopping here
    // also keeps the mean from being divided by zero.
    ASSERT_GT(touched, 0) << "nothing drawn";
    const double mean = sum / (4.0 * touched);
    if (c.exact) {
        EXPECT_EQ(worst, 0) << touched << " pixels, mean difference " << mean;
    } else {
        EXPECT_LT(mean, 0.75) << touched << " pixels, worst " << worst;
        // Along an edge rounding can make one drawing cover a pixel that the other leaves out,
        // which is a large difference. One touched pixel in a hundred may be that far off, and at
        // least two for small quads: 1,000 pixels allow 10, 150 allow 2.
        EXPECT_LE(far, std::max(2, touched / 100))
            << "of " << touched << " pixels off by more than 8";
    }
    SDL_FreeSurface(fast);
    SDL_FreeSurface(slow);
    SDL_FreeSurface(image.pixels);
}

// Builds a case that must match byte for byte. The scale and turn keep their defaults of 1 and 0,
// which the reference needs to take its copying path.
Case oneToOne(std::string name, Vec2 origin, SDL_Color color = {255, 255, 255, 255},
              SDL_Rect clip = {0, 0, kW, kH}) {
    Case c{name, true};
    c.origin = origin;
    c.color = color;
    c.clip = clip;
    return c;
}

// Builds a case judged by its average difference, for quads that are scaled, flipped or turned.
Case filtered(std::string name, float sx, float sy, float turn = 0,
              SDL_Color color = {255, 255, 255, 255}) {
    Case c{name, false};
    c.sx = sx;
    c.sy = sy;
    c.turn = turn;
    c.color = color;
    return c;
}

// Works on its own copy of the case. The clip is replaced too: leaving it out resets it to the
// whole surface.
Case with(Case c, Vec2 origin, SDL_Rect clip = {0, 0, kW, kH}) {
    c.origin = origin;
    c.clip = clip;
    return c;
}

// The function at the end makes each case's name part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SoftwareBackend, Raster,
    ::testing::Values(
        oneToOne("copy", {40, 30}), oneToOne("copy_half_pixel_place", {40.5f, 30.5f}),
        oneToOne("copy_fractional_tinted_faded", {33.3f, 47.8f}, {200, 90, 30, 170}),
        oneToOne("copy_faded", {12.6f, 3.2f}, {255, 255, 255, 99}),
        oneToOne("copy_past_top_left", {-7.4f, -11.2f}, {10, 250, 130, 255}),
        oneToOne("copy_past_bottom_right", {150.2f, 109.9f}),
        oneToOne("copy_clipped", {40, 30}, {255, 255, 255, 200}, {45, 33, 11, 9}),
        filtered("magnified", 3.3f, 3.3f), filtered("shrunk", 0.37f, 0.61f),
        filtered("stretched_one_way", 4.1f, 0.9f, 0, {255, 114, 0, 255}),
        filtered("tinted_faded", 2.2f, 1.7f, 0, {90, 200, 30, 160}),
        filtered("flipped_x", -2.5f, 2.5f), filtered("flipped_y", 2.5f, -2.5f),
        filtered("flipped_both_faded", -1.6f, -2.1f, 0, {255, 255, 255, 77}),
        filtered("turned_30", 2, 2, 30), filtered("turned_quarter", 2.3f, 1.1f, 90),
        filtered("turned_133_tinted", 3.1f, 1.2f, 133, {255, 114, 0, 255}),
        filtered("turned_minus_71_faded", 1.3f, 0.7f, -71.3f, {90, 200, 30, 160}),
        filtered("turned_200_flipped", -0.8f, 2.6f, 200.5f), filtered("turned_1_degree", 3, 3, 1),
        // Off the pixel grid: at 45 degrees from a whole-pixel corner the edges pass
        // through pixel centres, where the two drawings' rounding decides.
        with(filtered("turned_1_to_1", 1, 1, 45), {40.3f, 30.1f}), filtered("tiny", 0.07f, 0.09f),
        with(filtered("tiny_turned", 0.2f, 0.25f, 45), {80.3f, 60.6f}),
        with(filtered("past_every_edge", 12, 12), {-60.5f, -50.3f}),
        with(filtered("past_every_edge_turned", 11, 11, 17), {-20.5f, -90.3f}),
        with(filtered("clipped_scaled", 3.3f, 3.3f), {30, 20}, {50, 41, 37, 29}),
        with(filtered("clipped_turned", 2.5f, 2.5f, 30), {70, 10}, {55, 30, 40, 50}),
        [] {
            Case c = filtered("atlas_frame_scaled", 5.5f, 4.2f);
            // The size on the target follows from the part shown: 8 * 5.5 = 44 by 10 * 4.2 = 42
            // pixels.
            c.texels = {16, 10, 8, 10};  // the one-colour block: its inside is filled
            c.origin = {10, 5};
            return c;
        }(),
        [] {
            Case c = filtered("atlas_frame_turned_tinted", 5.5f, 4.2f, 33, {200, 90, 30, 255});
            c.texels = {16, 10, 8, 10};  // the one-colour block, turned: its inside is filled
            c.origin = {60, 5};
            return c;
        }(),
        [] {
            Case c = filtered("one_colour_quad_turned_faded", 30, 20, 21, {200, 20, 90, 140});
            c.picture = false;
            // With a part of one by one, sx and sy are the quad's size in pixels, here 30 by 20.
            c.texels = {0, 0, 1, 1};
            return c;
        }(),
        [] {
            Case c = filtered("one_colour_quad_upright", 47.3f, 29.6f, 0, {20, 200, 90, 255});
            c.picture = false;
            c.texels = {0, 0, 1, 1};
            // From (20.4, 30.7) the quad reaches (67.7, 60.3). Going by pixel centres it covers
            // columns 20 to 67 and rows 31 to 59.
            c.origin = {20.4f, 30.7f};
            return c;
        }()),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// Quads of one batch: a quad drawn under the opaque inside of a later one of the batch is
// skipped there, which must leave every byte as drawing the quads one by one does.
struct Layer {
    Vec2 origin;
    // Used for both directions, so a negative scale flips the picture both ways.
    float scale;
    SDL_Rect texels;
    SDL_Color color{255, 255, 255, 255};
};
struct BatchCase {
    std::string name;
    std::vector<Layer> layers;  // in drawing order
    SDL_Rect clip{0, 0, kW, kH};
};

// Goes through quadFor() with no turn, so layers are upright quads. The empty name and the exact
// flag play no part in that.
Quad layerQuad(const Layer& l) {
    Case c{"", false};
    c.origin = l.origin;
    c.sx = c.sy = l.scale;
    c.texels = l.texels;
    c.color = l.color;
    return quadFor(c);
}

class Batches : public ::testing::TestWithParam<BatchCase> {};

// The same quads are drawn three ways: as one batch, as batches of one quad each, and by the
// reference. The first two must be identical, since a single quad has no later one to hide it; the
// reference, which filters in doubles, need only be close on average.
TEST_P(Batches, DrawAsQuadsOneByOne) {
    const BatchCase& c = GetParam();
    Image image;
    image.pixels = makePicture();
    image.touch();
    SDL_Surface* together = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* apart = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* slow = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    for (SDL_Surface* s : {together, apart, slow}) SDL_FillRect(s, nullptr, kGround);
    DrawBatch batch;
    batch.image = &image;
    for (const Layer& l : c.layers) batch.quads.push_back(layerQuad(l));
    {
        auto backend = makeSoftwareBackend(together);
        backend->setClip(&c.clip);
        backend->draw(batch);
        // Twice more: marks left by earlier batches must not hide anything.
        backend->draw(batch);
        backend->draw(batch);
    }
    {
        auto backend = makeSoftwareBackend(apart);
        backend->setClip(&c.clip);
        // The number of passes must equal the three draws of the whole batch above, as translucent
        // quads build up with each pass. The reference repeats them for the same reason.
        for (int pass = 0; pass < 3; ++pass)
            for (const Quad& q : batch.quads) {
                DrawBatch one;
                one.image = &image;
                one.quads = {q};
                backend->draw(one);
            }
    }
    SDL_Rect clip;
    SDL_Rect whole{0, 0, kW, kH};
    SDL_IntersectRect(&c.clip, &whole, &clip);
    for (int pass = 0; pass < 3; ++pass)
        for (const Quad& q : batch.quads) referenceDraw(slow, clip, &image, q);

    int differ = 0, touched = 0;
    double sum = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t a = at(together, x, y);
            // Counted before untouched pixels are skipped, so the whole surface is compared,
            // including pixels that only the one-by-one drawing changed.
            differ += a != at(apart, x, y);
            const uint32_t b = at(slow, x, y);
            if (a == kGround && b == kGround) continue;
            ++touched;
            for (int k = 0; k < 32; k += 8)
                sum += std::abs(int((a >> k) & 255) - int((b >> k) & 255));
        }
    EXPECT_EQ(differ, 0) << "pixels unlike the quads drawn one by one";
    ASSERT_GT(touched, 0);
    EXPECT_LT(sum / (4.0 * touched), 0.75) << "against the reference";
    for (SDL_Surface* s : {together, apart, slow}) SDL_FreeSurface(s);
    SDL_FreeSurface(image.pixels);
}

// Parts of the picture: the checker is opaque throughout, the gradient only in its first
// row, the one-colour block opaque, the band half covering; the checker with half the
// gradient is opaque in the middle, translucent on its right.
constexpr SDL_Rect kChecker{0, 0, 8, 20}, kGradient{8, 0, 8, 20}, kBlock{16, 10, 8, 10},
    kBand{16, 0, 8, 6}, kSoftEdged{0, 0, 12, 20};

// Places and scales decide what hides what. In the first case the lower checker spans (40.3, 30.2)
// to (61.1, 82.2) and the later one (37.1, 27.6) to (61.9, 89.6), so it is covered completely. The
// case within a clip uses the same two quads with a clip that lies inside both.
INSTANTIATE_TEST_SUITE_P(
    SoftwareBackend, Batches,
    ::testing::Values(
        BatchCase{"hidden_under_a_later_quad",
                  {{{40.3f, 30.2f}, 2.6f, kChecker}, {{37.1f, 27.6f}, 3.1f, kChecker}}},
        BatchCase{"partly_hidden",
                  {{{40.3f, 30.2f}, 2.6f, kChecker}, {{50.6f, 45.4f}, 2.9f, kBlock}}},
        BatchCase{"stacked_in_place_among_others",
                  {{{40.3f, 30.2f}, 2.6f, kChecker},
                   {{45.3f, 33.7f}, 2.2f, kBlock},
                   {{40.3f, 30.2f}, 2.6f, kChecker},
                   {{52.0f, 31.1f}, 2.4f, kChecker},
                   {{40.3f, 30.2f}, 2.6f, kChecker}}},
        BatchCase{"stacked_in_two_tints",
                  {{{40.3f, 30.2f}, 2.6f, kChecker},
                   {{40.3f, 30.2f}, 2.6f, kChecker, {200, 90, 30, 255}},
                   {{52.0f, 31.1f}, 2.4f, kChecker},
                   {{40.3f, 30.2f}, 2.6f, kChecker}}},
        BatchCase{"stacked_under_a_faded_top",
                  {{{40.3f, 30.2f}, 2.6f, kChecker},
                   {{40.3f, 30.2f}, 2.6f, kChecker},
                   {{40.3f, 30.2f}, 2.6f, kChecker, {255, 255, 255, 120}}}},
        // Soft right edges (the gradient) drawn again and again, part of them under the
        // opaque inside of a quad between the stack's.
        BatchCase{"stacked_with_soft_edges_partly_hidden",
                  {{{40.3f, 30.2f}, 2.6f, kSoftEdged},
                   {{40.3f, 30.2f}, 2.6f, kSoftEdged},
                   {{44.6f, 41.7f}, 2.9f, kBlock},
                   {{40.3f, 30.2f}, 2.6f, kSoftEdged},
                   {{40.3f, 30.2f}, 2.6f, kSoftEdged}}},
        BatchCase{"under_a_translucent_quad",
                  {{{40.3f, 30.2f}, 2.6f, kChecker}, {{37.1f, 27.6f}, 3.1f, kGradient}}},
        BatchCase{"under_a_half_covering_band",
                  {{{40.3f, 30.2f}, 2.6f, kChecker}, {{36.5f, 28.1f}, 4.0f, kBand}}},
        BatchCase{"under_a_faded_quad",
                  {{{40.3f, 30.2f}, 2.6f, kChecker},
                   {{37.1f, 27.6f}, 3.1f, kChecker, {255, 255, 255, 200}}}},
        BatchCase{"under_a_tinted_opaque_quad",
                  {{{40.3f, 30.2f}, 2.6f, kChecker},
                   {{37.1f, 27.6f}, 3.1f, kChecker, {200, 90, 30, 255}}}},
        BatchCase{"hidden_within_a_clip",
                  {{{40.3f, 30.2f}, 2.6f, kChecker}, {{37.1f, 27.6f}, 3.1f, kChecker}},
                  {44, 35, 13, 31}},
        BatchCase{"flipped_later_quad",
                  {{{40.3f, 30.2f}, 2.6f, kChecker}, {{37.1f, 27.6f}, -3.1f, kChecker}}}),
    [](const ::testing::TestParamInfo<BatchCase>& i) { return i.param.name; });

// Frames one after another on one back end: a turned or scaled quad drawn as it was the
// frame before is laid over the target from what the back end kept of it, which must give
// every byte of drawing it afresh, whatever lies under it now; one drawn otherwise (moved,
// tinted, cut) is drawn anew.
TEST(SoftwareBackendFrames, QuadsDrawnAgainMatchFreshDrawing) {
    Image image;
    image.pixels = makePicture();
    image.touch();
    SDL_Surface* kept = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* fresh = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    // This back end lives through all the frames, so it can keep what it drew; the one it is
    // compared with is made anew for each frame.
    auto backend = makeSoftwareBackend(kept);
    Case turned = filtered("", 2.3f, 1.9f, 33, {255, 255, 255, 170});
    turned.origin = {70.4f, 8.3f};
    Case block = filtered("", 5.5f, 4.2f, -21, {200, 90, 30, 255});
    block.texels = {16, 10, 8, 10};
    block.origin = {12.2f, 60.6f};
    Case scaled = filtered("", 3.1f, 2.7f, 0, {255, 255, 255, 170});
    scaled.origin = {30.6f, 40.2f};
    Case panel = filtered("", 6.3f, 4.1f, 0, {90, 200, 30, 255});  // one colour: filled
    panel.texels = {16, 10, 8, 10};
    panel.origin = {100.3f, 70.4f};
    // What one frame changes. The defaults stand for the unchanged drawing, so an entry with just
    // a name repeats the first frame.
    struct Frame {
        const char* what;
        Vec2 shift{0, 0};
        SDL_Color tint{255, 255, 255, 170};
        SDL_Rect clip{0, 0, kW, kH};
        // The turned quad's second and fourth corners swapped: the same diagonal, the
        // picture mirrored across it.
        bool mirrored = false;
    };
    // The order matters: each change is followed by a frame that repeats it. The first of such a
    // pair must not reuse the drawing kept from before the change, and the second may be laid down
    // from what was kept.
    const Frame frames[] = {
        {"first"},
        {"again"},
        {"again, kept"},
        {"again, kept, on new ground"},
        {"tinted", {0, 0}, {90, 200, 30, 140}},
        {"tinted again", {0, 0}, {90, 200, 30, 140}},
        {"cut", {0, 0}, {255, 255, 255, 170}, {60, 20, 50, 40}},
        {"cut again", {0, 0}, {255, 255, 255, 170}, {60, 20, 50, 40}},
        {"moved", {0.3f, -2.6f}},
        {"moved again", {0.3f, -2.6f}},
        {"mirrored", {0.3f, -2.6f}, {255, 255, 255, 170}, {0, 0, kW, kH}, true},
        {"mirrored again", {0.3f, -2.6f}, {255, 255, 255, 170}, {0, 0, kW, kH}, true},
    };
    // Counts frames to vary the ground. Over the 12 frames the lowest channel rises from 0x40 by
    // 11 * 0x11 to 251 and the others less far, so no channel overflows and alpha stays opaque.
    int n = 0;
    for (const Frame& f : frames) {
        // New ground under the quads every frame.
        const uint32_t ground = kGround + uint32_t(n++) * 0x00050b11u;
        SDL_FillRect(kept, nullptr, ground);
        SDL_FillRect(fresh, nullptr, ground);
        Case c = turned;
        // The shift is measured from the starting place, not from the last frame, so "moved again"
        // lands exactly where "moved" did.
        c.origin = {c.origin.x + f.shift.x, c.origin.y + f.shift.y};
        c.color = f.tint;
        DrawBatch batch;
        batch.image = &image;
        batch.quads = {quadFor(block), quadFor(c)};
        // Corner points, tint, clip and texture coordinates stay those of the moved frame; the
        // order of the corners alone tells the two quads apart.
        if (f.mirrored) std::swap(batch.quads[1].p[1], batch.quads[1].p[3]);
        // Alone in its batch: neither hiding nor hidden.
        Case up = scaled;
        // This upright quad takes the turned one's place and tint, so it changes, or stays the
        // same, in the same frames.
        up.origin = c.origin;
        up.color = f.tint;
        DrawBatch single, other;
        single.image = other.image = &image;
        single.quads = {quadFor(up)};
        other.quads = {quadFor(panel)};
        // Both back ends go through this one function, so they get the same clip and the same
        // batches in the same order. The overlapping translucent quads would give other bytes in
        // another order.
        auto drawOn = [&](RenderBackend& b) {
            b.setClip(&f.clip);
            b.draw(single);
            b.draw(other);
            b.draw(batch);
        };
        drawOn(*backend);
        backend->present();
        // The temporary back end lasts until this statement ends, so it draws the whole frame and
        // carries nothing into the next one.
        drawOn(*makeSoftwareBackend(fresh));
        int differ = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) differ += at(kept, x, y) != at(fresh, x, y);
        EXPECT_EQ(differ, 0) << f.what;
    }
    SDL_FreeSurface(kept);
    SDL_FreeSurface(fresh);
    SDL_FreeSurface(image.pixels);
}

}  // namespace
