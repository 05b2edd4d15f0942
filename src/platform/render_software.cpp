// The engine's software rasteriser: the back end of headless runs and of windows without
// OpenGL. What it draws is written down in render_backend.h; how, here.
//
// Pixels are premultiplied ARGB8888 words. Channel arithmetic runs two channels at a time
// in the 16-bit halves of a word (red and blue, alpha and green), with divisions by 255
// rounded exactly, so a 1:1 copy gives the very values of a per-channel computation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/log.h"
#include "platform/render_backend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng {
namespace {

constexpr uint32_t kLanes = 0x00ff00ffu;

// x / 255 rounded to the nearest, for x up to 255 * 255 + 255.
inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}
// The same in each 16-bit lane of x.
inline uint32_t div255Lanes(uint32_t x) {
    x += 0x00800080u;
    return ((x + ((x >> 8) & kLanes)) >> 8) & kLanes;
}
// Every channel of p times k / 255, rounded (k from 0 to 255).
inline uint32_t scaled(uint32_t p, uint32_t k) {
    return div255Lanes((p & kLanes) * k) | div255Lanes(((p >> 8) & kLanes) * k) << 8;
}
// A premultiplied pixel laid over another. A premultiplied channel is at most its alpha,
// so no channel of the sum passes 255.
inline uint32_t over(uint32_t src, uint32_t dst) {
    const uint32_t a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dst;
    return src + scaled(dst, 255 - a);
}
// (a * (256 - w) + b * w) / 256 in every channel, w from 0 to 256.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t k = 256 - w;
    const uint32_t rb = (((a & kLanes) * k + (b & kLanes) * w) >> 8) & kLanes;
    const uint32_t ag = (((a >> 8) & kLanes) * k + ((b >> 8) & kLanes) * w) & ~kLanes;
    return rb | ag;
}

// The premultiplied tint a quad's samples are multiplied by.
struct Tint {
    uint32_t r, g, b, a;
    enum class Kind { None, Fade, Full } kind;
    explicit Tint(SDL_Color c)
        : r(div255(c.r * c.a)), g(div255(c.g * c.a)), b(div255(c.b * c.a)), a(c.a) {
        kind = (c.r & c.g & c.b) != 255 ? Kind::Full : c.a != 255 ? Kind::Fade : Kind::None;
    }
    uint32_t apply(uint32_t p) const {
        if (kind == Kind::None) return p;
        if (kind == Kind::Fade) return scaled(p, a);
        return div255((p >> 24) * a) << 24 | div255(((p >> 16) & 255) * r) << 16 |
               div255(((p >> 8) & 255) * g) << 8 | div255((p & 255) * b);
    }
    uint32_t colour() const { return a << 24 | r << 16 | g << 8 | b; }  // on white
};

struct Texels {
    const uint8_t* base;
    int pitch, w, h;
    const uint32_t* row(int y) const { return reinterpret_cast<const uint32_t*>(base + y * pitch); }
};

// One sample place along an axis: the two texels either side and the weight of the second.
struct Tap {
    int i0, i1;
    uint32_t w;  // 0..255
};
inline Tap tapAt(double t, int len) {
    const double f = std::floor(t);
    const int i = int(f);
    return {std::clamp(i, 0, len - 1), std::clamp(i + 1, 0, len - 1), uint32_t((t - f) * 256)};
}

#if defined(__SSE2__)
// x / 255 rounded, in each 16-bit lane (x at most 255 * 255).
inline __m128i div255x8(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
#endif

// The picture sampled between the texels x.i0, x.i1 of rows r0 and r1 (weight wy of r1),
// times the tint, laid over `dst`: rows blended first, then the two columns. The SSE2
// form does the very same integer steps four channels at a time.
inline uint32_t sampleOver(const uint32_t* r0, const uint32_t* r1, const Tap& x, uint32_t wy,
                           const Tint& tint, uint32_t dst) {
    const uint32_t a = r0[x.i0], b = r0[x.i1], c = r1[x.i0], d = r1[x.i1];
    if ((a | b | c | d) == 0) return dst;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))), zero);
    const __m128i bottom = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c)), _mm_cvtsi32_si128(int(d))), zero);
    const __m128i rows =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(short(256 - wy))),
                                     _mm_mullo_epi16(bottom, _mm_set1_epi16(short(wy)))),
                       8);
    __m128i h = _mm_mullo_epi16(
        rows, _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - x.w)), _mm_set1_epi16(short(x.w))));
    h = _mm_srli_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), 8);
    if (tint.kind != Tint::Kind::None)
        h = div255x8(_mm_mullo_epi16(h, _mm_setr_epi16(short(tint.b), short(tint.g), short(tint.r),
                                                       short(tint.a), 0, 0, 0, 0)));
    const int alpha = _mm_extract_epi16(h, 3);
    if (alpha == 0) return dst;
    if (alpha == 255) return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(h, zero)));
    __m128i under = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(dst)), zero);
    under = div255x8(_mm_mullo_epi16(under, _mm_set1_epi16(short(255 - alpha))));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_add_epi16(h, under), zero)));
#else
    return over(tint.apply(lerp(lerp(a, c, wy), lerp(b, d, wy), x.w)), dst);
#endif
}

// Pixel columns (or rows) whose centres fall in [lo, hi).
inline void centresIn(float lo, float hi, int& from, int& to) {
    from = int(std::ceil(lo - 0.5f));
    to = int(std::ceil(hi - 0.5f));
}

class SoftwareBackend final : public RenderBackend {
public:
    SoftwareBackend(SDL_Surface* target, SDL_Window* window, bool owned)
        : target_(target), window_(window), owned_(owned) {
        if (window_) target_ = SDL_GetWindowSurface(window_);
        adopt();
    }
    ~SoftwareBackend() override {
        if (shadow_) SDL_FreeSurface(shadow_);
        if (owned_ && target_) SDL_FreeSurface(target_);
    }
    bool ready() const { return canvas() != nullptr; }

    const char* name() const override { return "software"; }
    void size(int& w, int& h) override {
        if (window_) {
            SDL_Surface* now = SDL_GetWindowSurface(window_);
            if (now && (now != target_ || now->w != w_ || now->h != h_)) {
                target_ = now;
                adopt();
            }
        }
        w = w_;
        h = h_;
    }
    bool resize(int w, int h) override {
        if (window_ || !owned_) return false;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) {
            logLine("render: cannot resize to %dx%d: %s", w, h, SDL_GetError());
            return false;
        }
        SDL_FreeSurface(target_);
        target_ = s;
        adopt();
        return true;
    }
    void setClip(const SDL_Rect* clip) override {
        SDL_Rect whole{0, 0, w_, h_};
        if (!clip || !SDL_IntersectRect(clip, &whole, &clip_)) clip_ = clip ? SDL_Rect{} : whole;
    }
    void fill(const SDL_Rect* rect, Color3 c) override {
        SDL_Rect r = clip_;
        if (rect && !SDL_IntersectRect(rect, &clip_, &r)) return;
        const uint32_t v = 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        for (int y = r.y; y < r.y + r.h; ++y) std::fill_n(pixelRow(y) + r.x, r.w, v);
    }
    void draw(const DrawBatch& batch) override {
        if (!canvas()) return;
        Texels tex{};
        const Texels* from = nullptr;
        if (batch.image) {
            SDL_Surface* s = batch.image->pixels;
            if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888 || s->w <= 0 || s->h <= 0)
                return;
            tex = {static_cast<const uint8_t*>(s->pixels), s->pitch, s->w, s->h};
            from = &tex;
        }
        for (const Quad& q : batch.quads) {
            const Tint tint(q.color);
            if (tint.a == 0) continue;
            const Vec2* p = q.p;
            if (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x)
                drawUpright(from, batch.image, q, tint);
            else
                drawTurned(from, q, tint);
        }
    }
    void present() override {
        if (!window_) return;
        if (shadow_) SDL_BlitSurface(shadow_, nullptr, target_, nullptr);
        SDL_UpdateWindowSurface(window_);
    }
    bool read(SDL_Surface* into) override {
        SDL_Surface* c = canvas();
        if (!c || into->w != c->w || into->h != c->h) return false;
        return SDL_ConvertPixels(c->w, c->h, c->format->format, c->pixels, c->pitch,
                                 into->format->format, into->pixels, into->pitch) == 0;
    }
    int maxTextureHeight() const override { return 0; }

private:
    // Takes the target's size and format; other formats than the two drawn in place get a
    // copy drawn into and shown at present.
    void adopt() {
        if (shadow_) SDL_FreeSurface(shadow_);
        shadow_ = nullptr;
        w_ = target_ ? target_->w : 0;
        h_ = target_ ? target_->h : 0;
        if (target_ && target_->format->format != SDL_PIXELFORMAT_ARGB8888 &&
            target_->format->format != SDL_PIXELFORMAT_RGB888)
            shadow_ = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
        setClip(nullptr);
    }
    SDL_Surface* canvas() const { return shadow_ ? shadow_ : target_; }
    uint32_t* pixelRow(int y) const {
        SDL_Surface* c = canvas();
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(c->pixels) + y * c->pitch);
    }
    void span(uint32_t* d, int n, uint32_t s) {
        if ((s >> 24) == 255)
            std::fill_n(d, n, s);
        else
            for (int k = 0; k < n; ++k) d[k] = over(s, d[k]);
    }

    // The part of a rectangle of a picture that is the one opaque colour of its centre:
    // for each texel row of the rectangle, the run of that colour through the centre
    // column, texels [from, to) (empty where the centre texel is another colour).
    // Remembered per picture revision and rectangle, a few thousand at most.
    struct Solid {
        bool any = false;
        uint32_t colour = 0;
        std::vector<std::pair<int, int>> runs;  // by row of the rectangle
    };
    const Solid& solidPart(const Image* image, const Texels& t, int x, int y, int w, int h);
    void drawUpright(const Texels* tex, const Image* image, const Quad& q, const Tint& tint);
    void drawCopy(const Texels& tex, const Tint& tint, float u0, float v0, int x0, int y0, int cx0,
                  int cx1, int cy0, int cy1);
    void drawTurned(const Texels* tex, const Quad& q, const Tint& tint);

    SDL_Surface* target_ = nullptr;
    SDL_Surface* shadow_ = nullptr;
    SDL_Window* window_ = nullptr;
    bool owned_ = false;
    int w_ = 0, h_ = 0;
    SDL_Rect clip_{};
    std::vector<Tap> columns_;  // drawUpright's scratch
    struct Key {
        uint64_t revision, rect;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()(k.revision * 0x9e3779b97f4a7c15ull ^ k.rect);
        }
    };
    std::unordered_map<Key, Solid, KeyHash> solid_;
};

const SoftwareBackend::Solid& SoftwareBackend::solidPart(const Image* image, const Texels& t, int x,
                                                         int y, int w, int h) {
    static const Solid none;
    if (x < 0 || y < 0 || w < 3 || h < 3 || x + w > t.w || y + h > t.h || w > 0xffff || h > 0xffff)
        return none;
    const Key key{image->revision,
                  uint64_t(x) << 48 | uint64_t(y) << 32 | uint64_t(w) << 16 | uint64_t(h)};
    auto it = solid_.find(key);
    if (it != solid_.end()) return it->second;
    if (solid_.size() >= 4096) solid_.clear();
    Solid& found = solid_[key];
    const int mid = x + w / 2;
    const uint32_t c = t.row(y + h / 2)[mid];
    if ((c >> 24) != 255) return found;
    found.colour = c;
    found.runs.resize(size_t(h));
    for (int r = 0; r < h; ++r) {
        const uint32_t* row = t.row(y + r);
        int from = mid, to = mid;
        if (row[mid] == c) {
            while (from > x && row[from - 1] == c) --from;
            while (to < x + w && row[to] == c) ++to;
        }
        found.runs[size_t(r)] = {from, to};
        found.any = found.any || to > from;
    }
    return found;
}

void SoftwareBackend::drawUpright(const Texels* tex, const Image* image, const Quad& q,
                                  const Tint& tint) {
    const float xa = q.p[0].x, xb = q.p[1].x, ya = q.p[0].y, yb = q.p[3].y;
    int x0, x1, y0, y1;
    centresIn(std::min(xa, xb), std::max(xa, xb), x0, x1);
    centresIn(std::min(ya, yb), std::max(ya, yb), y0, y1);
    const int cx0 = std::max(x0, clip_.x), cx1 = std::min(x1, clip_.x + clip_.w);
    const int cy0 = std::max(y0, clip_.y), cy1 = std::min(y1, clip_.y + clip_.h);
    if (cx0 >= cx1 || cy0 >= cy1) return;
    if (!tex) {
        for (int y = cy0; y < cy1; ++y) span(pixelRow(y) + cx0, cx1 - cx0, tint.colour());
        return;
    }
    const float du = q.u1 - q.u0, dv = q.v1 - q.v0;
    if (xb > xa && yb > ya && du > 0 && dv > 0 && std::fabs((xb - xa) - du) < 1e-3f &&
        std::fabs((yb - ya) - dv) < 1e-3f) {
        drawCopy(*tex, tint, q.u0, q.v0, x0, y0, cx0, cx1, cy0, cy1);
        return;
    }
    // Texel places of the pixel centres, one axis at a time.
    const int n = cx1 - cx0;
    columns_.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
        const double s = (cx0 + k + 0.5 - xa) / (double(xb) - xa);
        columns_[size_t(k)] = tapAt(q.u0 + s * du - 0.5, tex->w);
    }
    // The inside of a shape (a wall, a block, a panel) is often one opaque colour: that
    // colour wherever both taps of both axes fall inside it.
    const int sx = int(std::floor(std::min(q.u0, q.u1))),
              sy = int(std::floor(std::min(q.v0, q.v1)));
    const int sw = int(std::ceil(std::max(q.u0, q.u1))) - sx,
              sh = int(std::ceil(std::max(q.v0, q.v1))) - sy;
    static const Solid none;
    const bool ascending = xb > xa && du > 0;  // column taps grow with the column
    const Solid& one =
        ascending && n * (cy1 - cy0) >= 256 ? solidPart(image, *tex, sx, sy, sw, sh) : none;
    const uint32_t solid = one.any ? tint.apply(one.colour) : 0;
    // The columns whose two taps both fall in the texels [from, to).
    auto columnsWithin = [&](int from, int to, int& k0, int& k1) {
        auto first = columns_.begin(), last = columns_.end();
        auto lo = std::partition_point(first, last, [from](const Tap& t) { return t.i0 < from; });
        auto hi = std::partition_point(lo, last, [to](const Tap& t) { return t.i1 < to; });
        k0 = int(lo - first);
        k1 = int(hi - first);
    };
    for (int y = cy0; y < cy1; ++y) {
        const double t = (y + 0.5 - ya) / (double(yb) - ya);
        const Tap row = tapAt(q.v0 + t * dv - 0.5, tex->h);
        uint32_t* d = pixelRow(y) + cx0;
        const uint32_t *r0 = tex->row(row.i0), *r1 = tex->row(row.i1);
        int skipFrom = n, skipTo = n;
        if (one.any && row.i0 >= sy && row.i1 < sy + sh) {
            const auto [a0, b0] = one.runs[size_t(row.i0 - sy)];
            const auto [a1, b1] = one.runs[size_t(row.i1 - sy)];
            if (std::max(a0, a1) < std::min(b0, b1))
                columnsWithin(std::max(a0, a1), std::min(b0, b1), skipFrom, skipTo);
            if (skipTo <= skipFrom) skipFrom = skipTo = n;
        }
        for (int k = 0; k < skipFrom; ++k) {
            d[k] = sampleOver(r0, r1, columns_[size_t(k)], row.w, tint, d[k]);
        }
        if (skipTo > skipFrom) span(d + skipFrom, skipTo - skipFrom, solid);
        for (int k = skipTo; k < n; ++k) {
            d[k] = sampleOver(r0, r1, columns_[size_t(k)], row.w, tint, d[k]);
        }
    }
}

// A 1:1 copy: the quad's first pixel (x0, y0) shows the texel (u0, v0); [cx0, cx1) x
// [cy0, cy1) is the part inside the clip.
void SoftwareBackend::drawCopy(const Texels& tex, const Tint& tint, float u0, float v0, int x0,
                               int y0, int cx0, int cx1, int cy0, int cy1) {
    const int tx0 = int(std::floor(u0 + 1e-3f)), ty0 = int(std::floor(v0 + 1e-3f));
    // Texels past the picture's edge (a frame rounded out of it) are left undrawn.
    const int fromX = std::max(cx0, x0 - tx0), toX = std::min(cx1, x0 - tx0 + tex.w);
    const int fromY = std::max(cy0, y0 - ty0), toY = std::min(cy1, y0 - ty0 + tex.h);
    if (fromX >= toX) return;
    const int n = toX - fromX;
    for (int y = fromY; y < toY; ++y) {
        const uint32_t* s = tex.row(ty0 + y - y0) + tx0 + fromX - x0;
        uint32_t* d = pixelRow(y) + fromX;
        if (tint.kind == Tint::Kind::None) {
            for (int k = 0; k < n; ++k) d[k] = over(s[k], d[k]);
        } else {
            for (int k = 0; k < n; ++k)
                if (s[k]) d[k] = over(tint.apply(s[k]), d[k]);
        }
    }
}

// Any parallelogram: per row, the run of pixel centres whose place in the picture is in
// [0, 1) x [0, 1), then the texel place stepped along it.
void SoftwareBackend::drawTurned(const Texels* tex, const Quad& q, const Tint& tint) {
    const Vec2 o = q.p[0];
    const double e1x = q.p[1].x - o.x, e1y = q.p[1].y - o.y;
    const double e2x = q.p[3].x - o.x, e2y = q.p[3].y - o.y;
    const double det = e1x * e2y - e1y * e2x;
    if (std::fabs(det) < 1e-9) return;
    // (s, t), the place in the picture, of the point (x, y): s0 + sx * x + sy * y, ...
    const double sx = e2y / det, sy = -e2x / det, tx = -e1y / det, ty = e1x / det;
    const double s0 = -(sx * o.x + sy * o.y), t0 = -(tx * o.x + ty * o.y);
    float minY = o.y, maxY = o.y, minX = o.x, maxX = o.x;
    for (const Vec2& p : q.p) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    int y0, y1, bx0, bx1;
    centresIn(minY, maxY, y0, y1);
    centresIn(minX, maxX, bx0, bx1);
    y0 = std::max(y0, clip_.y);
    y1 = std::min(y1, clip_.y + clip_.h);
    bx0 = std::max(bx0 - 1, clip_.x);
    bx1 = std::min(bx1 + 1, clip_.x + clip_.w);
    const double du = q.u1 - q.u0, dv = q.v1 - q.v0;
    const uint32_t solid = tint.colour();
    for (int y = y0; y < y1; ++y) {
        const double cy = y + 0.5;
        const double sRow = s0 + sy * cy, tRow = t0 + ty * cy;
        // The centres x where a linear a + b x lies in [0, 1).
        double lo = bx0, hi = bx1;
        auto within = [&](double a, double b) {
            if (b == 0) {
                if (a < 0 || a >= 1) hi = lo - 1;
                return;
            }
            double e0 = -a / b, e1 = (1 - a) / b;
            if (b < 0) std::swap(e0, e1);
            lo = std::max(lo, e0);
            hi = std::min(hi, e1);
        };
        within(sRow, sx);
        within(tRow, tx);
        if (hi < lo) continue;
        int from = std::max(bx0, int(std::floor(lo - 0.5)) - 1);
        int to = std::min(bx1, int(std::ceil(hi - 0.5)) + 1);
        auto in = [&](int x) {
            const double s = sRow + sx * (x + 0.5), t = tRow + tx * (x + 0.5);
            return s >= 0 && s < 1 && t >= 0 && t < 1;
        };
        while (from < to && !in(from)) ++from;
        while (to > from && !in(to - 1)) --to;
        if (from >= to) continue;
        uint32_t* d = pixelRow(y);
        if (!tex) {
            span(d + from, to - from, solid);
            continue;
        }
        // Texel places in 16.16 fixed point, stepped one pixel at a time.
        const double cx = from + 0.5;
        const double u = q.u0 + (sRow + sx * cx) * du - 0.5, v = q.v0 + (tRow + tx * cx) * dv - 0.5;
        int32_t uf = int32_t(std::lround(u * 65536)), vf = int32_t(std::lround(v * 65536));
        const int32_t duf = int32_t(std::lround(sx * du * 65536)),
                      dvf = int32_t(std::lround(tx * dv * 65536));
        const int wMax = tex->w - 1, hMax = tex->h - 1;
        for (int x = from; x < to; ++x, uf += duf, vf += dvf) {
            const int i = uf >> 16, j = vf >> 16;
            const Tap col{std::clamp(i, 0, wMax), std::clamp(i + 1, 0, wMax),
                          uint32_t(uf >> 8) & 255};
            const uint32_t* r0 = tex->row(std::clamp(j, 0, hMax));
            const uint32_t* r1 = tex->row(std::clamp(j + 1, 0, hMax));
            d[x] = sampleOver(r0, r1, col, uint32_t(vf >> 8) & 255, tint, d[x]);
        }
    }
}

}  // namespace

std::unique_ptr<RenderBackend> makeSoftwareBackend(SDL_Surface* target) {
    if (!target) return nullptr;
    return std::make_unique<SoftwareBackend>(target, nullptr, false);
}

std::unique_ptr<RenderBackend> makeWindowSoftwareBackend(SDL_Window* window) {
    // The window system's own framebuffer (shared memory on X11). Left to itself SDL may
    // show the surface through a texture of an OpenGL renderer, which under llvmpipe cost
    // a 1,080 x 1,920 window more than a core and 110 MB, and defeats drawing in software.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    auto b = std::make_unique<SoftwareBackend>(nullptr, window, false);
    if (!b->ready()) {
        logLine("render: cannot draw into the window's surface: %s", SDL_GetError());
        return nullptr;
    }
    return b;
}

std::unique_ptr<RenderBackend> makeHeadlessSoftwareBackend(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        logLine("render: cannot make a %dx%d surface: %s", w, h, SDL_GetError());
        return nullptr;
    }
    return std::make_unique<SoftwareBackend>(s, nullptr, true);
}

}  // namespace eng
