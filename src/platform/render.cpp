#include "platform/render.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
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

// What SDL's software renderer (SDL 2.26) does with an upright textured quad, which it
// turns into a copy of the texture rectangle `s` (whole pixels) to `d`: the rectangles it
// ends up blitting, worked out as SDL_RenderCopyF, SW_QueueCopy, SDL_UpperBlit and
// SDL_PrivateUpperBlitScaled work them out, on a target of `tw` x `th`... (`w` x `h`)
// whose clip rectangle is `clip`.
enum class CopyKind {
    None,          // nothing is drawn
    Plain,         // 1:1
    Scaled,        // scaled by picking the nearest source pixel
    Intermediate,  // scaled through a buffer (reaching past the target): left to SDL
};
struct CopyPlan {
    CopyKind kind = CopyKind::None;
    SDL_Rect src{}, dst{};
};

// One axis of a 1:1 copy clipped to [c0, c0 + clen): the target start, the source start and
// the length, in whole pixels.
void clipPlainAxis(int& to, int& from, int& len, int c0, int clen) {
    int cut = c0 - to;
    if (cut > 0) {
        len -= cut;
        to += cut;
        from += cut;
    }
    cut = to + len - c0 - clen;
    if (cut > 0) len -= cut;
}

// One axis of a scaled copy, as SDL_PrivateUpperBlitScaled clips it, in doubles: the source
// span [s0, s1) to the texture's [0, texLen), then the target span [d0, d1) to the clip
// rectangle's [c0, c0 + clen), each cut carried over to the other span by the scale.
void clipScaledAxis(double& s0, double& s1, double& d0, double& d1, double scale, int texLen,
                    int c0, int clen) {
    if (s0 < 0) {
        d0 -= s0 * scale;
        s0 = 0;
    }
    if (s1 > texLen) {
        d1 -= (s1 - texLen) * scale;
        s1 = texLen;
    }
    d0 -= c0;
    d1 -= c0;
    if (d0 < 0) {
        s0 -= d0 / scale;
        d0 = 0;
    }
    if (d1 > clen) {
        s1 -= (d1 - clen) / scale;
        d1 = clen;
    }
    d0 += c0;
    d1 += c0;
}

CopyPlan planCopy(SDL_Rect s, const SDL_FRect& d, int tw, int th, const SDL_Rect& clip, int w,
                  int h) {
    CopyPlan out;
    SDL_Rect whole{0, 0, tw, th}, real;
    if (!SDL_IntersectRect(&s, &whole, &real)) return out;
    SDL_FRect view{0, 0, float(w), float(h)};
    if (!SDL_HasIntersectionF(&d, &view)) return out;
    SDL_Rect to{int(d.x), int(d.y), int(d.w), int(d.h)};
    if (real.w == to.w && real.h == to.h) {
        int sx = real.x, sy = real.y, cw = real.w, ch = real.h;
        clipPlainAxis(to.x, sx, cw, clip.x, clip.w);
        clipPlainAxis(to.y, sy, ch, clip.y, clip.h);
        if (cw <= 0 || ch <= 0) return out;
        out.kind = CopyKind::Plain;
        out.src = {sx, sy, cw, ch};
        out.dst = {to.x, to.y, cw, ch};
        return out;
    }
    if (to.x < 0 || to.y < 0 || to.x + to.w > w || to.y + to.h > h) {
        out.kind = CopyKind::Intermediate;
        return out;
    }
    double scaleW = double(to.w) / real.w, scaleH = double(to.h) / real.h;
    double dx0 = to.x, dy0 = to.y, dx1 = dx0 + to.w, dy1 = dy0 + to.h;
    double sx0 = real.x, sy0 = real.y, sx1 = sx0 + real.w, sy1 = sy0 + real.h;
    clipScaledAxis(sx0, sx1, dx0, dx1, scaleW, tw, clip.x, clip.w);
    clipScaledAxis(sy0, sy1, dy0, dy1, scaleH, th, clip.y, clip.h);
    SDL_Rect fs{int(SDL_round(sx0)), int(SDL_round(sy0)), int(SDL_round(sx1 - sx0)),
                int(SDL_round(sy1 - sy0))};
    SDL_Rect fd{int(SDL_round(dx0)), int(SDL_round(dy0)), int(SDL_round(dx1 - dx0)),
                int(SDL_round(dy1 - dy0))};
    SDL_IntersectRect(&whole, &fs, &fs);
    SDL_IntersectRect(&clip, &fd, &fd);
    // SDL gives up on these too, or goes on with sizes no blitter expects.
    if (fd.w <= 0 || fd.h <= 0 || fs.w <= 0 || fs.h <= 0 || fs.w > 0xffff || fs.h > 0xffff ||
        fd.w > 0xffff || fd.h > 0xffff)
        return out;
    out.kind = CopyKind::Scaled;
    out.src = fs;
    out.dst = fd;
    return out;
}

// One source pixel `p` over the target pixel `d` as SDL's generated and triangle blitters
// put it there: tint and fade applied, then blended, in the same integer steps. A fully
// transparent result leaves the target as it is, and an opaque one replaces it, which the
// steps come to anyway.
struct PixelBlend {
    Uint32 mr, mg, mb, ma;
    bool tinted;
    explicit PixelBlend(SDL_Color c)
        : mr(c.r), mg(c.g), mb(c.b), ma(c.a), tinted((c.r & c.g & c.b) != 255) {}
    void operator()(Uint32 p, Uint32& d) const {
        Uint32 a = p >> 24;
        if (ma != 255) a = a * ma / 255;
        if (a == 0) return;
        Uint32 r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (tinted) {
            r = r * mr / 255;
            g = g * mg / 255;
            b = b * mb / 255;
        }
        if (a == 255) {
            d = 0xff000000u | r << 16 | g << 8 | b;
            return;
        }
        r = r * a / 255;
        g = g * a / 255;
        b = b * a / 255;
        const Uint32 keep = 255 - a;
        const Uint32 dr = r + keep * ((d >> 16) & 0xff) / 255,
                     dg = g + keep * ((d >> 8) & 0xff) / 255, db = b + keep * (d & 0xff) / 255,
                     da = a + keep * (d >> 24) / 255;
        d = da << 24 | dr << 16 | dg << 8 | db;
    }
};

// The blit SDL runs for a scaled copy (SDL_Blit_ARGB8888_ARGB8888_*_Scale) and for a tinted
// or faded 1:1 one (the same without _Scale, which steps through the same pixels).
void blitNearest(const SDL_Surface* from, const SDL_Rect& fs, SDL_Surface* to, const SDL_Rect& fd,
                 SDL_Color c, std::vector<int>& columns) {
    const int incy = (fs.h << 16) / fd.h, incx = (fs.w << 16) / fd.w;
    columns.resize(size_t(fd.w));
    Uint32 posx = Uint32(incx / 2);
    for (int k = 0; k < fd.w; ++k, posx += Uint32(incx)) columns[size_t(k)] = int(posx >> 16);
    const PixelBlend blend(c);
    const auto* srcBase =
        static_cast<const Uint8*>(from->pixels) + Uint16(fs.y) * from->pitch + Uint16(fs.x) * 4;
    auto* dstRow = static_cast<Uint8*>(to->pixels) + Uint16(fd.y) * to->pitch + Uint16(fd.x) * 4;
    Uint32 posy = Uint32(incy / 2);
    for (int row = 0; row < fd.h; ++row, posy += Uint32(incy), dstRow += to->pitch) {
        const auto* src = reinterpret_cast<const Uint32*>(srcBase + int(posy >> 16) * from->pitch);
        auto* dst = reinterpret_cast<Uint32*>(dstRow);
        for (int k = 0; k < fd.w; ++k) blend(src[columns[size_t(k)]], dst[k]);
    }
}

// A corner of a triangle as SDL's software renderer keeps it: the target point in half
// pixels (the float place cut to a whole pixel, then doubled) and the texture point in
// whole texels.
struct TriangleCorner {
    int x, y;    // target, half pixels
    int sx, sy;  // texture
};

// A triangle as SDL_SW_BlitTriangle sets it up, ready to fill; `ok` is false where SDL's
// own integers could overflow, and SDL is then left to draw it.
struct TrianglePlan {
    TriangleCorner c[3];
    Sint64 area = 0;  // twice the area, in the doubled grid
    bool clockwise = false;
    bool ok = false;
};

// The cross product (b - a) x (p - a), in the doubled grid: twice the signed area of the
// triangle a, b, p, and the edge function of a, b at p.
Sint64 cross(const TriangleCorner& a, const TriangleCorner& b, int px, int py) {
    return Sint64(b.x - a.x) * (py - a.y) - Sint64(b.y - a.y) * (px - a.x);
}

TrianglePlan planTriangle(TriangleCorner c0, TriangleCorner c1, TriangleCorner c2) {
    TrianglePlan t;
    t.c[0] = c0;
    t.c[1] = c1;
    t.c[2] = c2;
    for (const TriangleCorner& c : t.c)
        if (std::abs(c.x) > 8192 || std::abs(c.y) > 8192 || c.sx < 0 || c.sy < 0 || c.sx > 8192 ||
            c.sy > 8192)
            return t;
    const Sint64 area = cross(c0, c1, c2.x, c2.y);
    t.clockwise = area > 0;
    t.area = std::abs(area);
    // Texture points on the box's far edges are pulled in by one: the weights reach them.
    const int maxX = std::max({c0.sx, c1.sx, c2.sx}), minX = std::min({c0.sx, c1.sx, c2.sx});
    const int maxY = std::max({c0.sy, c1.sy, c2.sy}), minY = std::min({c0.sy, c1.sy, c2.sy});
    for (TriangleCorner& c : t.c) {
        if (maxX > minX && c.sx == maxX) --c.sx;
        if (maxY > minY && c.sy == maxY) --c.sy;
    }
    t.ok = Sint64(t.c[2].sx) * t.area <= INT32_MAX && Sint64(t.c[2].sy) * t.area <= INT32_MAX;
    return t;
}

// How SDL_SW_BlitTriangle fills a textured triangle of one colour with blending: every
// pixel of the triangle's bounding box whose centre passes the three edge tests (with the
// top-left rule's bias) takes the texel its barycentric weights point at, truncated. The
// same integer steps here; only the two divisions a pixel are done another way, through a
// reciprocal and a correction, which gives the same quotients.
void blitTriangle(const SDL_Surface* from, const TrianglePlan& t, SDL_Surface* to,
                  const SDL_Rect& clip, SDL_Color color) {
    if (t.area == 0) return;
    const TriangleCorner &c0 = t.c[0], &c1 = t.c[1], &c2 = t.c[2];
    const int minX = std::min({c0.x, c1.x, c2.x}), maxX = std::max({c0.x, c1.x, c2.x});
    const int minY = std::min({c0.y, c1.y, c2.y}), maxY = std::max({c0.y, c1.y, c2.y});
    SDL_Rect box{minX >> 1, minY >> 1, (maxX - minX) >> 1, (maxY - minY) >> 1};
    SDL_Rect whole{0, 0, to->w, to->h};
    SDL_IntersectRect(&box, &whole, &box);
    SDL_IntersectRect(&box, &clip, &box);
    if (box.w <= 0 || box.h <= 0) return;

    const Sint64 sign = t.clockwise ? 1 : -1;
    // Steps of the three weights along x and y, in the doubled grid.
    const Sint64 w0dx = sign * (c1.y - c2.y) * 2, w1dx = sign * (c2.y - c0.y) * 2,
                 w2dx = sign * (c0.y - c1.y) * 2;
    const Sint64 w0dy = sign * (c2.x - c1.x) * 2, w1dy = sign * (c0.x - c2.x) * 2,
                 w2dy = sign * (c1.x - c0.x) * 2;
    const int px = box.x * 2 + 1, py = box.y * 2 + 1;  // the first pixel's centre
    Sint64 w0row = sign * cross(c1, c2, px, py), w1row = sign * cross(c2, c0, px, py),
           w2row = sign * cross(c0, c1, px, py);
    auto topLeft = [&t](const TriangleCorner& a, const TriangleCorner& b) {
        if (t.clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
        return (a.y == b.y && b.x < a.x) || a.y < b.y;
    };
    const Sint64 bias0 = topLeft(c1, c2) ? 0 : -1, bias1 = topLeft(c2, c0) ? 0 : -1,
                 bias2 = topLeft(c0, c1) ? 0 : -1;

    const Sint64 area = t.area;
    const Sint64 u0 = c0.sx - c2.sx, u1 = c1.sx - c2.sx, v0 = c0.sy - c2.sy, v1 = c1.sy - c2.sy;
    const Sint64 uBase = c2.sx * area, vBase = c2.sy * area;
    const double inverse = 1.0 / double(area);
    // n / area truncated towards zero, as C divides.
    auto quotient = [area, inverse](Sint64 n) {
        const Sint64 m = n < 0 ? -n : n;
        Sint64 q = Sint64(double(m) * inverse);
        while (q * area > m) --q;
        while ((q + 1) * area <= m) ++q;
        return int(n < 0 ? -q : q);
    };
    const PixelBlend blend(color);
    const auto* src = static_cast<const Uint8*>(from->pixels);
    auto* dstRow = static_cast<Uint8*>(to->pixels) + box.y * to->pitch + box.x * 4;
    for (int y = 0; y < box.h; ++y, dstRow += to->pitch) {
        Sint64 w0 = w0row, w1 = w1row, w2 = w2row;
        auto* dst = reinterpret_cast<Uint32*>(dstRow);
        for (int x = 0; x < box.w; ++x, w0 += w0dx, w1 += w1dx, w2 += w2dx) {
            if (w0 + bias0 < 0 || w1 + bias1 < 0 || w2 + bias2 < 0) continue;
            // Within the texture whatever the edges' bias does: SDL would read past it.
            const int sx = std::clamp(quotient(w0 * u0 + w1 * u1 + uBase), 0, from->w - 1),
                      sy = std::clamp(quotient(w0 * v0 + w1 * v1 + vBase), 0, from->h - 1);
            blend(reinterpret_cast<const Uint32*>(src + sy * from->pitch)[sx], dst[x]);
        }
        w0row += w0dy;
        w1row += w1dy;
        w2row += w2dy;
    }
}

}  // namespace

struct RenderContext::Batch {
    SDL_Texture* texture = nullptr;
    Texture* pixels = nullptr;          // what `texture` was made from, when the drawer said
    const Resources* glyphs = nullptr;  // or whose glyph atlas it is
    int glyphGeneration = 0;            // the atlas's layout then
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
        b.pixels = nullptr;
        b.glyphs = nullptr;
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
                             Texture* pixels, const Resources* glyphs) {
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
    Batch& b = batchFor(tex, q);
    if (pixels) b.pixels = pixels;
    if (glyphs && (!b.glyphs || b.glyphGeneration == glyphs->glyphGeneration())) {
        b.glyphs = glyphs;
        b.glyphGeneration = glyphs->glyphGeneration();
    } else if (glyphs) {
        b.glyphGeneration = -1;  // laid out anew within the batch: SDL draws it
    }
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
        if ((b.pixels || b.glyphs) && surface_)
            drawDirect(b);
        else
            SDL_RenderGeometry(renderer_, b.texture, b.vertices.data(), int(b.vertices.size()),
                               b.indices.data(), int(b.indices.size()));
        ++batches_;
    }
    all.used = 0;
}

// A batch of a picture whose pixels are at hand, on the headless target: each quad SDL
// would copy with the nearest-pixel blitters is blitted here, the same way; the others go
// to SDL in runs, in their order. SDL is told to carry out what it has queued before
// pixels are written here.
void RenderContext::drawDirect(Batch& b) {
    const size_t quads = b.vertices.size() / 4;
    auto viaSdl = [&](size_t from, size_t to) {
        if (from < to)
            SDL_RenderGeometry(renderer_, b.texture, b.vertices.data(), int(b.vertices.size()),
                               b.indices.data() + 6 * from, int(6 * (to - from)));
    };
    SDL_Surface* px = b.pixels                                           ? b.pixels->pixels()
                      : b.glyphs->glyphGeneration() == b.glyphGeneration ? b.glyphs->glyphPixels()
                                                                         : nullptr;
    Uint32 format = 0;
    int tw = 0, th = 0;
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    SDL_Rect view{};
    SDL_RenderGetViewport(renderer_, &view);
    bool usable = px && SDL_QueryTexture(b.texture, &format, nullptr, &tw, &th) == 0 &&
                  format == SDL_PIXELFORMAT_ARGB8888 &&
                  px->format->format == SDL_PIXELFORMAT_ARGB8888 && px->w == tw && px->h == th &&
                  !SDL_MUSTLOCK(px) && !SDL_MUSTLOCK(surface_) &&
                  surface_->format->format == SDL_PIXELFORMAT_ARGB8888 &&
                  SDL_GetTextureScaleMode(b.texture, &mode) == 0 && mode == SDL_ScaleModeNearest &&
                  view.x == 0 && view.y == 0 && view.w == w_ && view.h == h_;
    // Triangles take the blend of the texture itself; the copies here blend as drawQuad
    // asks for, which is this one.
    SDL_BlendMode textureBlend = SDL_BLENDMODE_NONE;
    const bool blending = SDL_GetTextureBlendMode(b.texture, &textureBlend) == 0 &&
                          textureBlend == SDL_BLENDMODE_BLEND;
    // SDL refuses a whole call with a texture coordinate outside 0..1: so must this.
    for (const SDL_Vertex& v : b.vertices)
        if (v.tex_coord.x < 0 || v.tex_coord.y < 0 || v.tex_coord.x > 1 || v.tex_coord.y > 1)
            return;
    if (!usable) {
        viaSdl(0, quads);
        return;
    }
    SDL_Rect clip{0, 0, w_, h_};
    if (SDL_RenderIsClipEnabled(renderer_)) {
        SDL_Rect set;
        SDL_RenderGetClipRect(renderer_, &set);
        SDL_IntersectRect(&view, &set, &clip);
    }
    size_t pending = 0;  // first quad not yet handed to SDL
    for (size_t k = 0; k < quads; ++k) {
        const SDL_Vertex* v = &b.vertices[4 * k];
        Vec2 p[4];
        for (int i = 0; i < 4; ++i) p[i] = {v[i].position.x, v[i].position.y};
        // SDL_SW_RenderGeometryRaw copies a quad as a rectangle when its two triangles line
        // up and its corners share one colour; with corner 0 top left, as drawQuad makes
        // an unturned, unflipped one, the rectangle runs from corner 0 to corner 2.
        const bool oneColour = std::memcmp(&v[0].color, &v[1].color, sizeof(SDL_Color)) == 0 &&
                               std::memcmp(&v[0].color, &v[2].color, sizeof(SDL_Color)) == 0 &&
                               std::memcmp(&v[0].color, &v[3].color, sizeof(SDL_Color)) == 0;
        if (!oneColour) continue;
        if (!(p[0].x == p[3].x && p[2].y == p[3].y && p[0].y == p[1].y && p[2].x == p[1].x &&
              p[0].x < p[2].x && p[0].y < p[2].y)) {
            // A quad whose corners share no x and no y is no rectangle to SDL either, and
            // one turned by a quarter (its texture's rows running down the screen) is none
            // to SDL's rectangle test of the texture coordinates: it fills their two
            // triangles (0, 1, 2) and (0, 2, 3), which is done here the same way.
            bool slanted = true;
            for (int i = 0; i < 4 && slanted; ++i)
                for (int j = i + 1; j < 4; ++j)
                    if (p[i].x == p[j].x || p[i].y == p[j].y) slanted = false;
            const bool quarter = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x &&
                                 p[3].y == p[0].y && p[0].y != p[1].y && p[1].x != p[2].x;
            if (!blending || !(slanted || quarter)) continue;
            auto corner = [&](const SDL_Vertex& c) {
                return TriangleCorner{int(c.position.x) * 2, int(c.position.y) * 2,
                                      int(c.tex_coord.x * tw), int(c.tex_coord.y * th)};
            };
            const TrianglePlan first = planTriangle(corner(v[0]), corner(v[1]), corner(v[2])),
                               second = planTriangle(corner(v[0]), corner(v[2]), corner(v[3]));
            if (!first.ok || !second.ok) continue;
            viaSdl(pending, k);
            pending = k + 1;
            SDL_RenderFlush(renderer_);
            blitTriangle(px, first, surface_, clip, v[0].color);
            blitTriangle(px, second, surface_, clip, v[0].color);
            continue;
        }
        int sx = int(v[0].tex_coord.x * tw), sy = int(v[0].tex_coord.y * th);
        SDL_Rect s{sx, sy, int(v[2].tex_coord.x * tw - sx), int(v[2].tex_coord.y * th - sy)};
        if (s.w <= 0 || s.h <= 0) continue;  // flipped: a copy SDL turns around
        SDL_FRect d{p[0].x, p[0].y, p[2].x - p[0].x, p[2].y - p[0].y};
        CopyPlan plan = planCopy(s, d, tw, th, clip, w_, h_);
        const SDL_Color c = v[0].color;
        if (plan.kind == CopyKind::Intermediate) continue;
        // SDL scales with its generated blitters, and copies 1:1 with them when the copy
        // is tinted or faded; a plain 1:1 copy goes to another blitter, which rounds its
        // blending otherwise, and is left to SDL.
        if (plan.kind == CopyKind::Plain && (c.r & c.g & c.b & c.a) == 255) continue;
        viaSdl(pending, k);
        pending = k + 1;
        if (plan.kind == CopyKind::None) continue;
        SDL_RenderFlush(renderer_);
        // An opaque quad over a part of one opaque colour (the bars of a screen: stretched
        // one-colour frames) makes that colour times the tint everywhere it reaches.
        Color3 one;
        if (c.a == 255 && b.pixels &&
            b.pixels->uniformColor(plan.src.x, plan.src.y, plan.src.w, plan.src.h, &one)) {
            const Uint32 fill = 0xff000000u | Uint32(one.r * c.r / 255) << 16 |
                                Uint32(one.g * c.g / 255) << 8 | Uint32(one.b * c.b / 255);
            // SDL_FillRect keeps to the surface's clip rectangle, which SDL sets only as it
            // draws; the rectangle is already clipped here.
            SDL_Rect kept;
            SDL_GetClipRect(surface_, &kept);
            SDL_SetClipRect(surface_, nullptr);
            SDL_FillRect(surface_, &plan.dst, fill);
            SDL_SetClipRect(surface_, &kept);
            continue;
        }
        blitNearest(px, plan.src, surface_, plan.dst, c, columns_);
    }
    viaSdl(pending, quads);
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
    shotError_.clear();
    SDL_Surface* shot = surface_;
    SDL_Surface* owned = nullptr;
    if (!shot) {
        owned = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!owned || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                           owned->pixels, owned->pitch) != 0) {
            shotError_ = std::string("cannot read the frame: ") + SDL_GetError();
            logDebug("screenshot: %s", shotError_.c_str());
            if (owned) SDL_FreeSurface(owned);
            return false;
        }
        shot = owned;
    }
    int rc = IMG_SavePNG(shot, path.c_str());
    if (owned) SDL_FreeSurface(owned);
    if (rc != 0) {
        shotError_ = IMG_GetError();
        logDebug("screenshot: cannot write %s: %s", path.c_str(), shotError_.c_str());
        return false;
    }
    return true;
}

}  // namespace eng
