#include "platform/render.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <vector>

#include "platform/log.h"
#include "platform/resources.h"

namespace eng {

struct RenderContext::Box {
    float x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    void add(const Box& o) {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
};

namespace {

// How far back a quad may look for a batch of its texture; bounds the cost per quad.
constexpr int kLookBack = 12;

// The batch key of opaque fills: each vertex holds a rectangle (position: x, y; texture
// coordinates: w, h) and its colour.
char fillsKey;
SDL_Texture* const kFills = reinterpret_cast<SDL_Texture*>(&fillsKey);

}  // namespace

struct RenderContext::Batch {
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<Box> boxes;  // pixel bounds of each quad, for the overlap test
    Box bounds{0, 0, 0, 0};
    bool hits(const Box& q) const {
        if (!bounds.overlaps(q)) return false;
        for (const Box& b : boxes)
            if (b.overlaps(q)) return true;
        return false;
    }
};

// Pending batches of the frame, in submission order. The pool is kept between frames so
// steady drawing does not allocate.
struct RenderContext::Batches {
    std::vector<Batch> pool;
    size_t used = 0;
    Batch& fresh(SDL_Texture* tex) {
        if (used == pool.size()) pool.emplace_back();
        Batch& b = pool[used++];
        b.texture = tex;
        b.vertices.clear();
        b.indices.clear();
        b.boxes.clear();
        return b;
    }
};

std::unique_ptr<RenderContext> RenderContext::createHeadless(int w, int h) {
    if (w <= 0 || h <= 0) {
        logLine("render: bad headless size %dx%d", w, h);
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        logLine("render: cannot make a %dx%d surface: %s", w, h, SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    if (!r) {
        logLine("render: no software renderer: %s", SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    std::unique_ptr<RenderContext> ctx(new RenderContext());
    ctx->renderer_ = r;
    ctx->surface_ = surface;
    ctx->w_ = w;
    ctx->h_ = h;
    ctx->batch_ = std::make_unique<Batches>();
    ctx->software_ = true;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    return ctx;
}

std::unique_ptr<RenderContext> RenderContext::createForWindow(SDL_Window* window, bool software) {
    if (!window) return nullptr;
    Uint32 flags = software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags | SDL_RENDERER_PRESENTVSYNC);
    if (!r && !software) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        logLine("render: cannot make a renderer for the window: %s", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<RenderContext> ctx(new RenderContext());
    ctx->renderer_ = r;
    ctx->window_ = window;
    SDL_GetRendererOutputSize(r, &ctx->w_, &ctx->h_);
    SDL_RendererInfo info{};
    ctx->software_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    ctx->batch_ = std::make_unique<Batches>();
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    return ctx;
}

int RenderContext::maxTextureHeight() const {
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return 0;
    return info.max_texture_height;
}

RenderContext::~RenderContext() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void RenderContext::resize(int w, int h) {
    if (window_) {
        SDL_GetRendererOutputSize(renderer_, &w_, &h_);
        return;
    }
    if (w <= 0 || h <= 0 || (w == w_ && h == h_)) return;
    // Textures belong to the renderer: the caller releases them first (Engine does).
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!r) {
        logLine("render: cannot resize to %dx%d: %s", w, h, SDL_GetError());
        if (surface) SDL_FreeSurface(surface);
        return;
    }
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
    renderer_ = r;
    surface_ = surface;
    w_ = w;
    h_ = h;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
}

void RenderContext::setFrameArea(int x, int y, int w, int h) {
    areaX_ = x;
    areaY_ = y;
    areaW_ = w;
    areaH_ = h;
}

void RenderContext::beginFrame(Color3 clear) {
    batches_ = 0;
    batch_->used = 0;
    clearPending_ = false;
    bool whole = areaW_ < 0 || (areaX_ <= 0 && areaY_ <= 0 && areaW_ >= w_ && areaH_ >= h_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (whole) {
        // Filled with the first batch: a picture covering the screen (coverWithColor) may
        // replace the colour before anything is drawn, and the frame is then filled once.
        clearPending_ = true;
        clearColor_ = clear;
        return;
    }
    SDL_SetRenderDrawColor(renderer_, bars_.r, bars_.g, bars_.b, 255);
    SDL_RenderClear(renderer_);
    // Scenery laid out past the frame's edges must not show in the bars.
    SDL_Rect area{areaX_, areaY_, areaW_, areaH_};
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
    SDL_RenderFillRect(renderer_, &area);
    SDL_RenderSetClipRect(renderer_, &area);
}

bool RenderContext::coverWithColor(const Affine& world, float w, float h, Color3 c) {
    // Under a clip rectangle what was drawn outside it stays visible.
    if (SDL_RenderIsClipEnabled(renderer_)) return false;
    Affine m = view_ * world;
    if (m.b != 0 || m.c != 0) return false;
    Vec2 p0 = m.apply({0, 0}), p1 = m.apply({w, h});
    if (std::min(p0.x, p1.x) > 0 || std::min(p0.y, p1.y) > 0 || std::max(p0.x, p1.x) < w_ ||
        std::max(p0.y, p1.y) < h_)
        return false;
    batch_->used = 0;  // hidden: never submitted
    clearPending_ = true;
    clearColor_ = c;
    return true;
}

void RenderContext::drawQuad(SDL_Texture* tex, const Affine& world, float w, float h, float u0,
                             float v0, float u1, float v1, Color3 tint, uint8_t opacity,
                             Texture* pixels) {
    if (opacity == 0) return;
    Affine m = view_ * world;
    // Local y grows upwards: (0, h) is the picture's top-left corner (u0, v0).
    const float corners[4][4] = {{0, h, u0, v0}, {w, h, u1, v0}, {w, 0, u1, v1}, {0, 0, u0, v1}};
    float cs[4][4];
    std::copy(&corners[0][0], &corners[0][0] + 16, &cs[0][0]);
    Vec2 p[4];
    for (int i = 0; i < 4; ++i) p[i] = m.apply({cs[i][0], cs[i][1]});
    Box q{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < 4; ++i) q.add({p[i].x, p[i].y, p[i].x, p[i].y});
    if (q.x1 <= 0 || q.y1 <= 0 || q.x0 >= w_ || q.y0 >= h_) return;  // off the target
    // An upright quad reaching past the target is cut to it, with its texture coordinates:
    // the software renderer scales a picture through a buffer as large as the quad, and a
    // background drawn at three times the screen's size made one of 70 MB every frame.
    if (m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0 &&
        (q.x0 < 0 || q.y0 < 0 || q.x1 > w_ || q.y1 > h_)) {
        // Local x for pixel x, local y for pixel y; texture coordinates follow local ones.
        auto lx = [&](float px) { return std::clamp((px - m.tx) / m.a, 0.0f, w); };
        auto ly = [&](float py) { return std::clamp((py - m.ty) / m.d, 0.0f, h); };
        float xa = lx(std::max(q.x0, 0.0f)), xb = lx(std::min(q.x1, float(w_)));
        float ya = ly(std::max(q.y0, 0.0f)), yb = ly(std::min(q.y1, float(h_)));
        float x0 = std::min(xa, xb), x1 = std::max(xa, xb), y0 = std::min(ya, yb),
              y1 = std::max(ya, yb);
        auto u = [&](float x) { return u0 + (u1 - u0) * (x / w); };
        auto v = [&](float y) { return v1 + (v0 - v1) * (y / h); };
        const float cut[4][4] = {{x0, y1, u(x0), v(y1)},
                                 {x1, y1, u(x1), v(y1)},
                                 {x1, y0, u(x1), v(y0)},
                                 {x0, y0, u(x0), v(y0)}};
        std::copy(&cut[0][0], &cut[0][0] + 16, &cs[0][0]);
        for (int i = 0; i < 4; ++i) p[i] = m.apply({cs[i][0], cs[i][1]});
        q = {p[0].x, p[0].y, p[0].x, p[0].y};
        for (int i = 1; i < 4; ++i) q.add({p[i].x, p[i].y, p[i].x, p[i].y});
    }

    SDL_Color c{tint.r, tint.g, tint.b, opacity};
    if (pixels && asFill(tex, p, cs, pixels, c)) {
        // What the software renderer makes of this quad: a copy of (sx, sy, sw, sh) to the
        // rectangle from p[0] to p[2], which is all one colour when the copied part is.
        Batch& b = batchFor(kFills, q);
        b.vertices.push_back(SDL_Vertex{{p[0].x, p[0].y}, c, {p[2].x - p[0].x, p[2].y - p[0].y}});
        b.boxes.push_back(q);
        b.bounds.add(q);
        return;
    }
    Batch& b = batchFor(tex, q);
    int base = int(b.vertices.size());
    for (int i = 0; i < 4; ++i)
        b.vertices.push_back(SDL_Vertex{{p[i].x, p[i].y}, c, {cs[i][2], cs[i][3]}});
    for (int i : {0, 1, 2, 0, 2, 3}) b.indices.push_back(base + i);
    b.boxes.push_back(q);
    b.bounds.add(q);
}

RenderContext::Batch& RenderContext::batchFor(SDL_Texture* tex, const Box& q) {
    Batches& all = *batch_;
    for (size_t k = all.used, seen = 0; k-- > 0 && seen < kLookBack; ++seen) {
        Batch& b = all.pool[k];
        if (b.texture == tex) return b;
        if (b.hits(q)) break;  // must stay drawn after b
    }
    Batch& b = all.fresh(tex);
    b.bounds = q;
    return b;
}

// SDL's software renderer draws an upright textured quad (two triangles whose corners line
// up) as a copy of a whole-pixel rectangle of the texture, scaled by picking the nearest
// source pixel. When every pixel of that rectangle is the same opaque colour, each target
// pixel the copy reaches becomes that colour times the tint, which a fill of the same
// rectangle makes too, without reading or blending anything. The rectangles are worked
// out as SDL works them out; anything else (flipped, turned, faded, smoothed) is drawn as
// a quad. On success `c` holds the fill's colour.
bool RenderContext::asFill(SDL_Texture* tex, const Vec2* p, const float (*cs)[4], Texture* pixels,
                           SDL_Color& c) const {
    if (!software_ || !tex || c.a != 255) return false;
    // Corners 0 and 2 top left and bottom right, 1 and 3 in line with them.
    if (!(p[0].x == p[3].x && p[2].y == p[3].y && p[0].y == p[1].y && p[2].x == p[1].x &&
          p[0].x < p[2].x && p[0].y < p[2].y))
        return false;
    if (int(p[2].x - p[0].x) < 1 || int(p[2].y - p[0].y) < 1) return false;
    SDL_ScaleMode mode;
    int tw = 0, th = 0;
    if (SDL_GetTextureScaleMode(tex, &mode) != 0 || mode != SDL_ScaleModeNearest ||
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0)
        return false;
    int sx = int(cs[0][2] * tw), sy = int(cs[0][3] * th);
    int sw = int(cs[2][2] * tw - sx), sh = int(cs[2][3] * th - sy);
    Color3 one;
    if (sw <= 0 || sh <= 0 || !pixels->uniformColor(sx, sy, sw, sh, &one)) return false;
    auto mod = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a * b / 255); };
    c = {mod(one.r, c.r), mod(one.g, c.g), mod(one.b, c.b), 255};
    return true;
}

void RenderContext::drawRect(const Affine& world, float w, float h, Color3 c, uint8_t opacity) {
    drawQuad(nullptr, world, w, h, 0, 0, 1, 1, c, opacity);
}

void RenderContext::flush() {
    if (clearPending_) {
        // A fill of the viewport, not SDL_RenderClear, which would also paint whatever
        // lies outside the viewport.
        SDL_SetRenderDrawColor(renderer_, clearColor_.r, clearColor_.g, clearColor_.b, 255);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer_, nullptr);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        clearPending_ = false;
    }
    Batches& all = *batch_;
    for (size_t k = 0; k < all.used; ++k) {
        Batch& b = all.pool[k];
        if (b.vertices.empty()) continue;
        if (b.texture == kFills) {
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            for (const SDL_Vertex& v : b.vertices) {
                SDL_FRect r{v.position.x, v.position.y, v.tex_coord.x, v.tex_coord.y};
                SDL_SetRenderDrawColor(renderer_, v.color.r, v.color.g, v.color.b, 255);
                SDL_RenderFillRectF(renderer_, &r);
            }
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            ++batches_;
            continue;
        }
        SDL_RenderGeometry(renderer_, b.texture, b.vertices.data(), int(b.vertices.size()),
                           b.indices.data(), int(b.indices.size()));
        ++batches_;
    }
    all.used = 0;
}

void RenderContext::endFrame() {
    flush();
    if (window_) {
        if (pendingShot_.empty() == false) {
            savePng(pendingShot_);
            pendingShot_.clear();
        }
        SDL_RenderPresent(renderer_);
    }
}

void RenderContext::captureNextFrame(const std::string& path) {
    pendingShot_ = path;
}

bool RenderContext::savePng(const std::string& path) {
    SDL_Surface* shot = surface_;
    SDL_Surface* owned = nullptr;
    if (!shot) {
        owned = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!owned || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                           owned->pixels, owned->pitch) != 0) {
            logLine("screenshot: cannot read the frame: %s", SDL_GetError());
            if (owned) SDL_FreeSurface(owned);
            return false;
        }
        shot = owned;
    }
    int rc = IMG_SavePNG(shot, path.c_str());
    if (owned) SDL_FreeSurface(owned);
    if (rc != 0) {
        logLine("screenshot: cannot write %s: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

}  // namespace eng
