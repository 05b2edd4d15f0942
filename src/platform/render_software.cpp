// The engine's software rasteriser: the back end of headless runs and of windows without
// OpenGL. What it draws is written down in render_backend.h; how, here.
//
// Pixels are premultiplied ARGB8888 words. Channel arithmetic runs two channels at a time
// in the 16-bit halves of a word (red and blue, alpha and green), with divisions by 255
// rounded exactly, so a 1:1 copy gives the very values of a per-channel computation. The
// SSE2 forms take four pixels at a time through the very same integer steps.
//
// Speed comes from not touching what need not be touched, never from drawing otherwise:
// 1:1 copies go by runs of clear, opaque and partly covering texels; the clear texels of
// a scaled picture's rows and the one-colour insides of shapes are known per picture; and
// within a batch a quad skips the pixels a later quad's opaque inside covers (an owner map
// of quad numbers per target pixel), quads of one shape sharing their layout and samples.
// Across frames, a scaled or turned quad drawn exactly as the frame before is laid over
// the target from the samples kept of it then (see KeptKey).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/log.h"
#include "platform/render_backend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ALWAYS_INLINE inline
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

// n copies of v from d on (std::fill_n compiles to a word at a time here).
template <class T>
inline void fillRun(T* d, int n, T v) {
    int k = 0;
#if defined(__SSE2__)
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    const __m128i all = sizeof(T) == 4 ? _mm_set1_epi32(int(v)) : _mm_set1_epi16(short(v));
    constexpr int step = 16 / sizeof(T);
    for (; k + 2 * step <= n; k += 2 * step) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), all);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k + step), all);
    }
#endif
    for (; k < n; ++k) d[k] = v;
}

// Asks the processor to fetch the cache lines of p[0, n) ahead of their use.
template <class T>
inline void fetchAhead(const T* p, int n) {
#if defined(__GNUC__)
    for (int k = 0; k < n; k += int(64 / sizeof(T))) __builtin_prefetch(p + k);
    if (n > 0) __builtin_prefetch(p + n - 1);
#else
    (void)p, (void)n;
#endif
}

// Of the 16 owner marks from o on, those of a quad after self (bit k for o[k]). The map
// has 16 spare marks at its end, so reading past a row is safe.
inline uint32_t hiddenMask16(const uint16_t* o, uint16_t self) {
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi16(short(self)), zero = _mm_setzero_si128();
    // Lanes where o[k] <= self: all ones.
    const __m128i lo = _mm_cmpeq_epi16(
        _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o)), limit), zero);
    const __m128i hi = _mm_cmpeq_epi16(
        _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 8)), limit), zero);
    return ~uint32_t(_mm_movemask_epi8(_mm_packs_epi16(lo, hi))) & 0xffffu;
#else
    uint32_t mask = 0;
    for (int k = 0; k < 16; ++k) mask |= uint32_t(o[k] > self) << k;
    return mask;
#endif
}

// n pixels of one premultiplied colour laid over d.
inline void spanOver(uint32_t* d, int n, uint32_t s) {
    if ((s >> 24) == 255) {
        fillRun(d, n, s);
        return;
    }
    int k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i src = _mm_set1_epi32(int(s));
    const __m128i inv = _mm_set1_epi16(short(255 - (s >> 24)));
    for (; k + 4 <= n; k += 4) {
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        const __m128i lo = div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), inv));
        const __m128i hi = div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), inv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                         _mm_add_epi8(_mm_packus_epi16(lo, hi), src));
    }
#endif
    for (; k < n; ++k) d[k] = over(s, d[k]);
}

// n premultiplied pixels of s laid over d, each with its own alpha.
inline void blendRun(uint32_t* d, const uint32_t* s, int n) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    for (; k + 4 <= n; k += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        __m128i inv = _mm_sub_epi32(full, _mm_srli_epi32(src, 24));
        inv = _mm_or_si128(inv, _mm_slli_epi32(inv, 16));
        const __m128i lo =
            div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(inv, inv)));
        const __m128i hi =
            div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(inv, inv)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                         _mm_add_epi8(_mm_packus_epi16(lo, hi), src));
    }
#endif
    for (; k < n; ++k) d[k] = over(s[k], d[k]);
}

// n premultiplied pixels of s times the tint laid over d (tint.apply, then over).
inline void tintedRun(uint32_t* d, const uint32_t* s, int n, const Tint& tint) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i tintv =
        _mm_setr_epi16(short(tint.b), short(tint.g), short(tint.r), short(tint.a), short(tint.b),
                       short(tint.g), short(tint.r), short(tint.a));
    const __m128i full = _mm_set1_epi16(255);
    auto two = [&](__m128i src, __m128i dst) {
        src = div255x8(_mm_mullo_epi16(src, tintv));
        const __m128i inv =
            _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff));
        return _mm_add_epi16(src, div255x8(_mm_mullo_epi16(dst, inv)));
    };
    for (; k + 4 <= n; k += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        const __m128i lo = two(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
        const __m128i hi = two(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; k < n; ++k) d[k] = over(tint.apply(s[k]), d[k]);
}

#if defined(__SSE2__)
// Four pixels sampled and laid over dst, the steps of sampleOver four pixels at a time:
// a, b the texels of the first row at the two column taps, c, e those of the second row,
// wx and wy the weights of the second column and row, one per pixel (32-bit lanes).
struct Blend4 {
    bool tinted;
    __m128i tintv;
    explicit Blend4(const Tint& t)
        : tinted(t.kind != Tint::Kind::None),
          tintv(_mm_setr_epi16(short(t.b), short(t.g), short(t.r), short(t.a), short(t.b),
                               short(t.g), short(t.r), short(t.a))) {}
    ALWAYS_INLINE __m128i two(__m128i a, __m128i b, __m128i c, __m128i e, __m128i wx, __m128i w1,
                              __m128i dst) const {
        const __m128i w256 = _mm_set1_epi16(256);
        const __m128i w0 = _mm_sub_epi16(w256, w1);
        const __m128i left =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(c, w1)), 8);
        const __m128i right =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b, w0), _mm_mullo_epi16(e, w1)), 8);
        __m128i h = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(w256, wx)),
                                                 _mm_mullo_epi16(right, wx)),
                                   8);
        if (tinted) h = div255x8(_mm_mullo_epi16(h, tintv));
        __m128i inv = _mm_shufflehi_epi16(_mm_shufflelo_epi16(h, 0xff), 0xff);
        inv = _mm_sub_epi16(_mm_set1_epi16(255), inv);
        return _mm_add_epi16(h, div255x8(_mm_mullo_epi16(dst, inv)));
    }
    ALWAYS_INLINE __m128i operator()(__m128i a, __m128i b, __m128i c, __m128i e, __m128i wx,
                                     __m128i wy, __m128i dst) const {
        const __m128i zero = _mm_setzero_si128();
        wx = _mm_or_si128(wx, _mm_slli_epi32(wx, 16));
        wy = _mm_or_si128(wy, _mm_slli_epi32(wy, 16));
        const __m128i lo =
            two(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero),
                _mm_unpacklo_epi8(e, zero), _mm_unpacklo_epi32(wx, wx), _mm_unpacklo_epi32(wy, wy),
                _mm_unpacklo_epi8(dst, zero));
        const __m128i hi =
            two(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero),
                _mm_unpackhi_epi8(e, zero), _mm_unpackhi_epi32(wx, wx), _mm_unpackhi_epi32(wy, wy),
                _mm_unpackhi_epi8(dst, zero));
        return _mm_packus_epi16(lo, hi);
    }
};

inline bool allClear(__m128i a, __m128i b, __m128i c, __m128i e) {
    const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xffff;
}

#endif

// Pixels [from, to) of a row of an upright quad: the picture sampled between the texel
// rows r0 and r1 (weight wy of r1) at the column taps `col`, tinted, laid over d.
inline void sampleRun(uint32_t* d, const uint32_t* r0, const uint32_t* r1, const Tap* col, int from,
                      int to, uint32_t wy, const Tint& tint) {
    int k = from;
#if defined(__SSE2__)
    const Blend4 blend(tint);
    const __m128i wyv = _mm_set1_epi32(int(wy));
    for (; k + 4 <= to; k += 4) {
        const Tap &t0 = col[k], &t1 = col[k + 1], &t2 = col[k + 2], &t3 = col[k + 3];
        const __m128i a =
            _mm_setr_epi32(int(r0[t0.i0]), int(r0[t1.i0]), int(r0[t2.i0]), int(r0[t3.i0]));
        const __m128i b =
            _mm_setr_epi32(int(r0[t0.i1]), int(r0[t1.i1]), int(r0[t2.i1]), int(r0[t3.i1]));
        const __m128i c =
            _mm_setr_epi32(int(r1[t0.i0]), int(r1[t1.i0]), int(r1[t2.i0]), int(r1[t3.i0]));
        const __m128i e =
            _mm_setr_epi32(int(r1[t0.i1]), int(r1[t1.i1]), int(r1[t2.i1]), int(r1[t3.i1]));
        if (allClear(a, b, c, e)) continue;
        const __m128i wx = _mm_setr_epi32(int(t0.w), int(t1.w), int(t2.w), int(t3.w));
        __m128i* out = reinterpret_cast<__m128i*>(d + k);
        _mm_storeu_si128(out, blend(a, b, c, e, wx, wyv, _mm_loadu_si128(out)));
    }
#endif
    for (; k < to; ++k) d[k] = sampleOver(r0, r1, col[k], wy, tint, d[k]);
}

// n pixels of a turned quad's row from d: texel places (uf, vf) in 16.16 fixed point,
// stepped by (duf, dvf) a pixel.
// The one opaque colour inside a rectangle of a picture: for texel rows [sy, sy + sh) the
// runs of texel columns of that colour (runs nullptr: none known).
struct SolidInside {
    const std::pair<int, int>* runs = nullptr;
    int sy = 0, sh = 0;
    uint32_t colour = 0;  // tinted
    // Whether the four taps (columns i0, i1 of rows j0, j1) are all that colour.
    bool covers(int i0, int i1, int j0, int j1) const {
        if (!runs || j0 < sy || j1 >= sy + sh) return false;
        const auto [a0, b0] = runs[j0 - sy];
        const auto [a1, b1] = runs[j1 - sy];
        return i0 >= std::max(a0, a1) && i1 < std::min(b0, b1);
    }
};

inline void sampleStepped(uint32_t* d, int n, const Texels& tex, int32_t uf, int32_t vf,
                          int32_t duf, int32_t dvf, const Tint& tint, const SolidInside& solid) {
    const int wMax = tex.w - 1, hMax = tex.h - 1;
    int k = 0;
    // Where all four taps of a pixel are the solid colour, the sample is that colour.
    auto inside = [&](int32_t u, int32_t v) {
        const int i = u >> 16, j = v >> 16;
        return solid.covers(std::clamp(i, 0, wMax), std::clamp(i + 1, 0, wMax),
                            std::clamp(j, 0, hMax), std::clamp(j + 1, 0, hMax));
    };
#if defined(__SSE2__)
    const Blend4 blend(tint);
    struct Lane {
        uint32_t a, b, c, e;
        int wx, wy;
    };
    auto lane = [&](int32_t u, int32_t v) {
        const int i = u >> 16, j = v >> 16;
        const int i0 = std::clamp(i, 0, wMax), i1 = std::clamp(i + 1, 0, wMax);
        const uint32_t* r0 = tex.row(std::clamp(j, 0, hMax));
        const uint32_t* r1 = tex.row(std::clamp(j + 1, 0, hMax));
        return Lane{r0[i0], r0[i1], r1[i0], r1[i1], (u >> 8) & 255, (v >> 8) & 255};
    };
    for (; k + 4 <= n; k += 4, uf += 4 * duf, vf += 4 * dvf) {
        if (solid.runs && inside(uf, vf) && inside(uf + duf, vf + dvf) &&
            inside(uf + 2 * duf, vf + 2 * dvf) && inside(uf + 3 * duf, vf + 3 * dvf)) {
            spanOver(d + k, 4, solid.colour);
            continue;
        }
        const Lane l0 = lane(uf, vf), l1 = lane(uf + duf, vf + dvf),
                   l2 = lane(uf + 2 * duf, vf + 2 * dvf), l3 = lane(uf + 3 * duf, vf + 3 * dvf);
        const __m128i a = _mm_setr_epi32(int(l0.a), int(l1.a), int(l2.a), int(l3.a));
        const __m128i b = _mm_setr_epi32(int(l0.b), int(l1.b), int(l2.b), int(l3.b));
        const __m128i c = _mm_setr_epi32(int(l0.c), int(l1.c), int(l2.c), int(l3.c));
        const __m128i e = _mm_setr_epi32(int(l0.e), int(l1.e), int(l2.e), int(l3.e));
        if (allClear(a, b, c, e)) continue;
        const __m128i wx = _mm_setr_epi32(l0.wx, l1.wx, l2.wx, l3.wx);
        const __m128i wy = _mm_setr_epi32(l0.wy, l1.wy, l2.wy, l3.wy);
        __m128i* out = reinterpret_cast<__m128i*>(d + k);
        _mm_storeu_si128(out, blend(a, b, c, e, wx, wy, _mm_loadu_si128(out)));
    }
#endif
    for (; k < n; ++k, uf += duf, vf += dvf) {
        if (solid.runs && inside(uf, vf)) {
            d[k] = over(solid.colour, d[k]);
            continue;
        }
        const int i = uf >> 16, j = vf >> 16;
        const Tap col{std::clamp(i, 0, wMax), std::clamp(i + 1, 0, wMax), uint32_t(uf >> 8) & 255};
        const uint32_t* r0 = tex.row(std::clamp(j, 0, hMax));
        const uint32_t* r1 = tex.row(std::clamp(j + 1, 0, hMax));
        d[k] = sampleOver(r0, r1, col, uint32_t(vf >> 8) & 255, tint, d[k]);
    }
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
        for (int y = r.y; y < r.y + r.h; ++y) fillRun(pixelRow(y) + r.x, r.w, v);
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
        // A pixel under the opaque inside of a later quad of the batch is never seen: nothing
        // else is drawn between the two. Each quad first marks the pixels it covers opaquely
        // with its number (later ones over earlier ones), and a quad then skips the pixels
        // marked by a later one.
        const size_t n = batch.quads.size();
        uint32_t base = 0;
        const bool cull = from && n >= 2 && n < kOwnerLimit;
        shapes_.clear();
        layoutsUsed_ = 0;
        layoutRows_ = 0;
        samples_.clear();
        edges_.clear();
        if (parts_.size() >= 4096) parts_.clear();  // not within a batch: layouts point in
        if (cull) {
            if (ownerBase_ + n >= kOwnerLimit) resetOwners();
            base = ownerBase_;
            ownerBase_ += uint32_t(n);
            // The layouts of the quads that may hide others, with the last opaque user of
            // each; the last of a stack marks for the whole stack.
            quadLayouts_.assign(n, nullptr);
            for (size_t k = 0; k < n; ++k) {
                const Quad& q = batch.quads[k];
                Upright u;
                if (q.color.a == 0 || !upright(q) || !place(q, true, u) || u.copy || !cullable(u))
                    continue;
                Layout* L = layoutOf(*from, batch.image, q, u, true);
                if (!L) continue;  // past the batch's layouts: drawn whole
                quadLayouts_[k] = L;
                ++L->users;
                if (q.color.a == 255 && L->opaque) L->lastOpaque = int(k);
            }
            for (size_t k = 0; k < n; ++k)
                if (const Layout* L = quadLayouts_[k]; L && L->lastOpaque == int(k))
                    markOpaque(*L, uint16_t(base + k + 1));
        }
        for (size_t k = 0; k < n; ++k) {
            const Quad& q = batch.quads[k];
            const Tint tint(q.color);
            if (tint.a == 0) continue;
            if (!upright(q)) {
                drawTurned(from, batch.image, q, tint);
                continue;
            }
            Upright u;
            if (!place(q, from != nullptr, u)) continue;
            Layout* L = cull ? quadLayouts_[k] : nullptr;
            drawUpright(from, batch.image, q, tint, u, L, L ? uint16_t(base + k + 1) : 0,
                        L && L->lastOpaque > int(k));
        }
    }
    void present() override {
        endFrameOfKept();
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
    // Quad numbers in the owner map are 16 bits; a batch of more quads is drawn unculled.
    static constexpr uint32_t kOwnerLimit = 65535;
    static constexpr int kCullArea = 128 * 128;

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
        owners_.clear();
        kept_.clear();
        keptPixels_ = 0;
        ownerBase_ = 0;
        ownerTop_ = ownerBottom_ = 0;
        setClip(nullptr);
    }
    SDL_Surface* canvas() const { return shadow_ ? shadow_ : target_; }
    uint32_t* pixelRow(int y) const {
        SDL_Surface* c = canvas();
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(c->pixels) + y * c->pitch);
    }
    uint16_t ownerAt(int x, int y) const {
        return owners_.empty() ? 0 : owners_[size_t(y) * size_t(w_) + size_t(x)];
    }
    static bool upright(const Quad& q) {
        const Vec2* p = q.p;
        return p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    }
    // The owner map's marks all cleared (the rows any batch marked).
    void resetOwners() {
        if (ownerBottom_ > ownerTop_)
            std::fill(owners_.begin() + ptrdiff_t(ownerTop_) * w_,
                      owners_.begin() + ptrdiff_t(ownerBottom_) * w_, uint16_t(0));
        ownerBase_ = 0;
        ownerTop_ = ownerBottom_ = 0;
    }

    // Where an upright quad falls on the target.
    struct Upright {
        float xa, xb, ya, yb, du, dv;
        int x0, x1, y0, y1;      // its pixels
        int cx0, cx1, cy0, cy1;  // the part inside the clip
        bool copy;               // shown at 1:1
    };
    bool place(const Quad& q, bool textured, Upright& u) const;
    // Large quads (panels, backgrounds) are mostly filled, and seldom hidden: they neither
    // hide nor are hidden, which would cost more than it saves.
    static bool cullable(const Upright& u) {
        return (u.cx1 - u.cx0) * (u.cy1 - u.cy0) <= kCullArea;
    }
    void columnTaps(const Quad& q, const Upright& u, int texW);
    static Tap rowTap(const Quad& q, const Upright& u, int texH, int y) {
        const double t = (y + 0.5 - u.ya) / (double(u.yb) - u.ya);
        return tapAt(q.v0 + t * u.dv - 0.5, texH);
    }

    // What is known of a rectangle of a picture, for each of its texel rows (texel columns
    // [from, to) of the picture):
    // - the run of the one opaque colour of the rectangle's centre through the centre
    //   column (empty where the centre texel is another colour), when the centre is opaque;
    // - the run of opaque texels (any colour) through the centre column;
    // - the span from the first texel that is not clear to past the last one.
    // Remembered per picture revision and rectangle, a few thousand at most.
    using Run = std::pair<int, int>;
    struct Parts {
        bool ready = false;
        bool solid = false;
        bool opaque = false;
        uint32_t colour = 0;
        std::vector<Run> runs, opaqueRuns, shown;
    };
    const Parts& partsOf(const Image* image, const Texels& t, int x, int y, int w, int h);
    // The rectangle of texels an upright quad samples, and its parts when worth knowing.
    const Parts& partsFor(const Image* image, const Texels& t, const Quad& q, const Upright& u,
                          int& sx, int& sy, int& sw, int& sh);
    // A picture's rows cut into runs of clear, opaque and partly covering texels, for 1:1
    // copies.
    struct Segment {
        int from, to;
        enum Kind : int { Clear, Opaque, Partial } kind;
    };
    struct Segments {
        std::vector<uint32_t> start;  // per row, into `list`; one more at the end
        std::vector<Segment> list;
    };
    const Segments& segmentsOf(const Image* image, const Texels& t, int x, int y, int w, int h);

    struct Layout {
        Upright u;
        int n;         // columns
        int in0, in1;  // columns with both taps inside the picture's rectangle
        bool solid, opaque;
        uint32_t colour;
        int lastOpaque = -1;  // in the batch: the last quad of this shape that is opaque
        int users = 0;        // quads of the batch of this shape
        // With more than one user: the picture as sampled and tinted for `cacheTint`, to
        // be laid over the target by each (rows of n pixels, from cy0, in samples_).
        bool cached = false;
        SDL_Color cacheTint{};
        size_t cacheAt = 0;  // in samples_
        // Of the cache, the pixels outside the opaque inside that are not clear: all that a
        // quad under a later one of its shape draws; [edgeAt, edgeTo) of edges_.
        size_t edgeAt = 0, edgeTo = 0;
        std::vector<Tap> columns;
        struct Row {
            Tap tap;
            int solidFrom, solidTo;    // the solid colour
            int shownFrom, shownTo;    // of [in0, in1), not all clear
            int opaqueFrom, opaqueTo;  // opaque pixels
        };
        std::vector<Row> rows;  // from cy0
    };
    void layOut(const Texels& tex, const Image* image, const Quad& q, const Upright& u, Layout& L);
    Layout* layoutOf(const Texels& tex, const Image* image, const Quad& q, const Upright& u,
                     bool keep);
    void markOpaque(const Layout& L, uint16_t self);
    // self: the quad's number in the owner map (0: not culled); stacked: a later quad of
    // the same shape hides its opaque inside.
    void drawUpright(const Texels* tex, const Image* image, const Quad& q, const Tint& tint,
                     const Upright& u, Layout* L, uint16_t self, bool stacked);
    void drawCopy(const Texels& tex, const Image* image, const Tint& tint, const Quad& q,
                  const Upright& u);
    void drawTurned(const Texels* tex, const Image* image, const Quad& q, const Tint& tint);
    // The rows of a turned quad: f(y, from, to, uf, vf, duf, dvf) for each row y with
    // pixels [from, to) inside the quad, whose first pixel's texel place is (uf, vf) in
    // 16.16 fixed point, stepped by (duf, dvf) a pixel.
    template <class F>
    void turnedRows(const Quad& q, F f) const;
    // The solid inside of a turned quad's picture, if known.
    SolidInside insideOf(const Texels& tex, const Image* image, const Quad& q, const Tint& tint,
                         int pixels);

    // A scaled or turned picture drawn again as it was the frame before (the same picture,
    // corners, texels, tint and clip: a cannon at rest, the pause button, the score's
    // panel) is laid over the target from its samples, kept from the second frame it is
    // seen in: sampling over clear pixels gives the sample itself, and laying that over
    // the target what sampling over it gives. Its opaque runs are then copies. Kept until
    // a frame does not draw it, within a budget of pixels. (Upright quads that may hide
    // others or be hidden within their batch are drawn as ever.)
    struct KeptKey {
        uint64_t revision;
        // Three corners (a turned quad needs them all: two quads can share a diagonal)
        // and the texels.
        uint32_t bits[10];
        uint32_t colour;
        int32_t clip[4];
        bool operator==(const KeptKey&) const = default;
    };
    struct KeptHash {
        size_t operator()(const KeptKey& k) const {
            uint64_t h = k.revision * 0x9e3779b97f4a7c15ull;
            for (uint32_t b : k.bits) h = (h ^ b) * 0x100000001b3ull;
            h = (h ^ k.colour) * 0x100000001b3ull;
            for (int32_t c : k.clip) h = (h ^ uint32_t(c)) * 0x100000001b3ull;
            return size_t(h ^ (h >> 29));
        }
    };
    struct Kept {
        uint64_t frame = 0;  // the last frame that drew it
        bool sampled = false;
        bool plain = false;  // mostly one colour: cheaper filled than copied, never kept
        // Runs of samples that are not clear: opaque ones are copied, the others laid over.
        struct Run {
            int y, from, to;
            bool opaque;
            size_t at;  // in samples
        };
        std::vector<Run> runs;
        std::vector<uint32_t> samples;
        // Row y's samples s[0, n), of the pixels from x on; its clear ones are dropped.
        void addRow(int y, int x, const uint32_t* s, int n);
    };
    // The kept samples of the quad, to be made first when not yet `sampled`; nullptr when
    // it is to be drawn as ever (seen for the first time, or past the budget). pixels: at
    // most that many samples.
    Kept* keptFor(const Image* image, const Quad& q, int pixels);
    void keep(Kept& k);  // made
    void layKept(const Kept& k);
    static constexpr size_t kKeptBudget = size_t(1) << 20;  // pixels
    static constexpr size_t kKeptLimit = 512;               // pictures
    // Forgets what this frame did not draw.
    void endFrameOfKept();

    SDL_Surface* target_ = nullptr;
    SDL_Surface* shadow_ = nullptr;
    SDL_Window* window_ = nullptr;
    bool owned_ = false;
    int w_ = 0, h_ = 0;
    SDL_Rect clip_{};
    std::vector<Tap> columns_;          // layOut's scratch
    std::vector<int> first0_, first1_;  // layOut's scratch
    // The owner map: per target pixel, the number of the last quad whose opaque inside
    // covers it, from ownerBase_ + 1 up within a batch; rows [ownerTop_, ownerBottom_)
    // hold marks.
    std::vector<uint16_t> owners_;
    uint32_t ownerBase_ = 0;
    int ownerTop_ = 0, ownerBottom_ = 0;
    struct Key {
        uint64_t revision, rect;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()(k.revision * 0x9e3779b97f4a7c15ull ^ k.rect);
        }
    };
    static Key keyOf(const Image* image, int x, int y, int w, int h) {
        return {image->revision,
                uint64_t(x) << 48 | uint64_t(y) << 32 | uint64_t(w) << 16 | uint64_t(h)};
    }
    std::unordered_map<Key, Parts, KeyHash> parts_;
    // The batch's layouts by shape (corners and texels), and each quad's.
    struct ShapeKey {
        uint32_t bits[8];
        bool operator==(const ShapeKey&) const = default;
    };
    struct ShapeHash {
        size_t operator()(const ShapeKey& k) const {
            uint64_t h = 0;
            for (uint32_t b : k.bits) h = (h ^ b) * 0x100000001b3ull;
            return size_t(h ^ (h >> 29));
        }
    };
    std::unordered_map<ShapeKey, size_t, ShapeHash> shapes_;
    std::deque<Layout> layouts_;  // kept between batches; pointers stay good as it grows
    size_t layoutsUsed_ = 0;
    Layout scratch_;
    std::vector<Layout*> quadLayouts_;
    // The batch's samples of shapes drawn more than once, and their edges.
    static constexpr size_t kSampleBudget = size_t(1) << 20;
    static constexpr size_t kMaxLayouts = 8192, kMaxLayoutRows = size_t(1) << 19;
    size_t layoutRows_ = 0;
    struct Edge {
        uint16_t row, column;
        uint16_t owner;  // the mark under it (the marks are all made before drawing)
        uint32_t colour;
    };
    std::vector<uint32_t> samples_;
    std::vector<Edge> edges_;
    std::unordered_map<Key, Segments, KeyHash> segments_;
    std::unordered_map<KeptKey, Kept, KeptHash> kept_;
    std::vector<uint32_t> keptRow_;  // one row sampled over clear pixels
    size_t keptPixels_ = 0;
    uint64_t frame_ = 1;
};

const SoftwareBackend::Parts& SoftwareBackend::partsOf(const Image* image, const Texels& t, int x,
                                                       int y, int w, int h) {
    static const Parts none;
    if (x < 0 || y < 0 || w < 3 || h < 3 || x + w > t.w || y + h > t.h || w > 0xffff || h > 0xffff)
        return none;
    const Key key = keyOf(image, x, y, w, h);
    auto it = parts_.find(key);
    if (it != parts_.end()) return it->second;
    Parts& found = parts_[key];
    found.ready = true;
    const int mid = x + w / 2;
    const uint32_t c = t.row(y + h / 2)[mid];
    const bool centreOpaque = (c >> 24) == 255;
    found.colour = c;
    found.runs.resize(size_t(h));
    found.opaqueRuns.resize(size_t(h));
    found.shown.resize(size_t(h));
    for (int r = 0; r < h; ++r) {
        const uint32_t* row = t.row(y + r);
        int from = mid, to = mid;
        if (centreOpaque && row[mid] == c) {
            while (from > x && row[from - 1] == c) --from;
            while (to < x + w && row[to] == c) ++to;
        }
        found.runs[size_t(r)] = {from, to};
        found.solid = found.solid || to > from;
        from = to = mid;
        if ((row[mid] >> 24) == 255) {
            while (from > x && (row[from - 1] >> 24) == 255) --from;
            while (to < x + w && (row[to] >> 24) == 255) ++to;
        }
        found.opaqueRuns[size_t(r)] = {from, to};
        found.opaque = found.opaque || to > from;
        int first = x, last = x + w;
        while (first < last && row[first] == 0) ++first;
        while (last > first && row[last - 1] == 0) --last;
        found.shown[size_t(r)] = first < last ? Run{first, last} : Run{x + w, x};
    }
    return found;
}

const SoftwareBackend::Segments& SoftwareBackend::segmentsOf(const Image* image, const Texels& t,
                                                             int x, int y, int w, int h) {
    const Key key = keyOf(image, x, y, w, h);
    auto it = segments_.find(key);
    if (it != segments_.end()) return it->second;
    if (segments_.size() >= 4096) segments_.clear();
    Segments& found = segments_[key];
    found.start.reserve(size_t(h) + 1);
    for (int r = 0; r < h; ++r) {
        found.start.push_back(uint32_t(found.list.size()));
        const uint32_t* row = t.row(y + r);
        auto kindOf = [](uint32_t p) {
            const uint32_t a = p >> 24;
            return a == 0 ? Segment::Clear : a == 255 ? Segment::Opaque : Segment::Partial;
        };
        for (int k = x; k < x + w;) {
            const Segment::Kind kind = kindOf(row[k]);
            int e = k + 1;
            while (e < x + w && kindOf(row[e]) == kind) ++e;
            if (kind != Segment::Clear) found.list.push_back({k, e, kind});
            k = e;
        }
    }
    found.start.push_back(uint32_t(found.list.size()));
    return found;
}

bool SoftwareBackend::place(const Quad& q, bool textured, Upright& u) const {
    u.xa = q.p[0].x, u.xb = q.p[1].x, u.ya = q.p[0].y, u.yb = q.p[3].y;
    centresIn(std::min(u.xa, u.xb), std::max(u.xa, u.xb), u.x0, u.x1);
    centresIn(std::min(u.ya, u.yb), std::max(u.ya, u.yb), u.y0, u.y1);
    u.cx0 = std::max(u.x0, clip_.x), u.cx1 = std::min(u.x1, clip_.x + clip_.w);
    u.cy0 = std::max(u.y0, clip_.y), u.cy1 = std::min(u.y1, clip_.y + clip_.h);
    if (u.cx0 >= u.cx1 || u.cy0 >= u.cy1) return false;
    u.du = q.u1 - q.u0, u.dv = q.v1 - q.v0;
    u.copy = textured && u.xb > u.xa && u.yb > u.ya && u.du > 0 && u.dv > 0 &&
             std::fabs((u.xb - u.xa) - u.du) < 1e-3f && std::fabs((u.yb - u.ya) - u.dv) < 1e-3f;
    return true;
}

// Texel places of the pixel centres of the quad's columns.
void SoftwareBackend::columnTaps(const Quad& q, const Upright& u, int texW) {
    const int n = u.cx1 - u.cx0;
    columns_.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
        const double s = (u.cx0 + k + 0.5 - u.xa) / (double(u.xb) - u.xa);
        columns_[size_t(k)] = tapAt(q.u0 + s * u.du - 0.5, texW);
    }
}

const SoftwareBackend::Parts& SoftwareBackend::partsFor(const Image* image, const Texels& t,
                                                        const Quad& q, const Upright& u, int& sx,
                                                        int& sy, int& sw, int& sh) {
    static const Parts none;
    sx = int(std::floor(std::min(q.u0, q.u1))), sy = int(std::floor(std::min(q.v0, q.v1)));
    sw = int(std::ceil(std::max(q.u0, q.u1))) - sx, sh = int(std::ceil(std::max(q.v0, q.v1))) - sy;
    // Column taps grow with the column only then.
    const bool ascending = u.xb > u.xa && u.du > 0;
    if (!ascending || (u.cx1 - u.cx0) * (u.cy1 - u.cy0) < 256) return none;
    return partsOf(image, t, sx, sy, sw, sh);
}

// The first of the columns, from `from` on, whose tap satisfies `past`.
template <class F>
inline int firstColumn(const std::vector<Tap>& columns, int from, F past) {
    return int(std::partition_point(columns.begin() + from, columns.end(),
                                    [&](const Tap& t) { return !past(t); }) -
               columns.begin());
}

// Everything about an upright scaled quad that does not depend on what lies under it: its
// place, the taps of its columns, and per drawn row the row's taps and its runs of
// columns (of the one solid colour, of texels not all clear, of opaque pixels).
void SoftwareBackend::layOut(const Texels& tex, const Image* image, const Quad& q, const Upright& u,
                             Layout& L) {
    L.u = u;
    L.n = u.cx1 - u.cx0;
    const int n = L.n;
    columnTaps(q, u, tex.w);
    L.columns.assign(columns_.begin(), columns_.end());
    int sx, sy, sw, sh;
    const Parts& parts = partsFor(image, tex, q, u, sx, sy, sw, sh);
    L.solid = parts.solid;
    L.colour = parts.colour;
    L.opaque = parts.opaque;
    // Columns [in0, in1) have both taps inside the rectangle.
    int in0 = n, in1 = n;
    if (parts.ready) {
        in0 = firstColumn(columns_, 0, [sx](const Tap& t) { return t.i0 >= sx; });
        in1 = firstColumn(columns_, in0, [end = sx + sw](const Tap& t) { return t.i1 >= end; });
    }
    L.in0 = in0, L.in1 = in1;
    // The first column whose first (or second) tap is at a texel t or past it, for t in
    // [sx, sx + sw]: the column taps grow with the column, so one sweep finds them all.
    const bool table = parts.ready && sw <= 4 * n + 256;
    if (table) {
        first0_.resize(size_t(sw) + 1);
        first1_.resize(size_t(sw) + 1);
        for (int t = 0, k0 = 0, k1 = 0; t <= sw; ++t) {
            while (k0 < n && columns_[size_t(k0)].i0 < sx + t) ++k0;
            while (k1 < n && columns_[size_t(k1)].i1 < sx + t) ++k1;
            first0_[size_t(t)] = k0;
            first1_[size_t(t)] = k1;
        }
    }
    auto byFirst = [&](int from, int texel) {
        return std::max(from, table ? first0_[size_t(texel - sx)]
                                    : firstColumn(columns_, from,
                                                  [texel](const Tap& t) { return t.i0 >= texel; }));
    };
    auto bySecond = [&](int from, int texel) {
        return std::max(from, table ? first1_[size_t(texel - sx)]
                                    : firstColumn(columns_, from,
                                                  [texel](const Tap& t) { return t.i1 >= texel; }));
    };
    L.rows.resize(size_t(u.cy1 - u.cy0));
    for (int y = u.cy0; y < u.cy1; ++y) {
        Layout::Row& r = L.rows[size_t(y - u.cy0)];
        r.tap = rowTap(q, u, tex.h, y);
        r.solidFrom = r.solidTo = n;
        r.opaqueFrom = r.opaqueTo = 0;
        r.shownFrom = in0, r.shownTo = in1;
        if (!parts.ready || r.tap.i0 < sy || r.tap.i1 >= sy + sh) continue;
        const size_t j0 = size_t(r.tap.i0 - sy), j1 = size_t(r.tap.i1 - sy);
        // The columns whose taps all fall in [from, to) of both texel rows.
        auto within = [&](const std::vector<Run>& runs, int& k0, int& k1) {
            const int from = std::max(runs[j0].first, runs[j1].first);
            const int to = std::min(runs[j0].second, runs[j1].second);
            if (from >= to) return false;
            k0 = byFirst(0, from);
            k1 = bySecond(k0, to);
            return k1 > k0;
        };
        if (parts.solid && !within(parts.runs, r.solidFrom, r.solidTo)) r.solidFrom = r.solidTo = n;
        if (parts.opaque && !within(parts.opaqueRuns, r.opaqueFrom, r.opaqueTo))
            r.opaqueFrom = r.opaqueTo = 0;
        // Of [in0, in1), the columns whose taps are not all clear.
        const int from = std::min(parts.shown[j0].first, parts.shown[j1].first);
        const int to = std::max(parts.shown[j0].second, parts.shown[j1].second);
        if (from < to) {
            r.shownFrom = std::min(in1, bySecond(in0, from));
            r.shownTo = std::clamp(byFirst(r.shownFrom, to), r.shownFrom, in1);
        } else {
            r.shownFrom = r.shownTo = in0;
        }
    }
}

// The layout of a quad of the batch being drawn: kept for the batch when the quad is one
// that may hide or be hidden (a stack of balls shares one), else made afresh. nullptr
// when the batch holds as many layouts as it may keep (the quad is then drawn whole).
SoftwareBackend::Layout* SoftwareBackend::layoutOf(const Texels& tex, const Image* image,
                                                   const Quad& q, const Upright& u, bool keep) {
    if (!keep) {
        scratch_.lastOpaque = -1;
        scratch_.users = 1;
        scratch_.cached = false;
        layOut(tex, image, q, u, scratch_);
        return &scratch_;
    }
    ShapeKey key;
    std::memcpy(key.bits, &q.p[0], 8);
    std::memcpy(key.bits + 2, &q.p[2], 8);
    std::memcpy(key.bits + 4, &q.u0, 16);
    if (layoutsUsed_ >= kMaxLayouts || layoutRows_ + size_t(u.cy1 - u.cy0) > kMaxLayoutRows) {
        auto it = shapes_.find(key);
        return it == shapes_.end() ? nullptr : &layouts_[it->second];
    }
    auto [it, fresh] = shapes_.try_emplace(key, layoutsUsed_);
    if (!fresh) return &layouts_[it->second];
    if (layoutsUsed_ == layouts_.size()) layouts_.emplace_back();
    Layout& L = layouts_[layoutsUsed_++];
    L.lastOpaque = -1;
    L.users = 0;
    L.cached = false;
    layOut(tex, image, q, u, L);
    layoutRows_ += L.rows.size();
    return &L;
}

void SoftwareBackend::markOpaque(const Layout& L, uint16_t self) {
    if (owners_.empty()) owners_.assign(size_t(w_) * size_t(h_) + 16, 0);
    for (int y = L.u.cy0; y < L.u.cy1; ++y) {
        const Layout::Row& r = L.rows[size_t(y - L.u.cy0)];
        if (r.opaqueTo <= r.opaqueFrom) continue;
        fillRun(owners_.data() + size_t(y) * size_t(w_) + size_t(L.u.cx0 + r.opaqueFrom),
                r.opaqueTo - r.opaqueFrom, self);
        if (ownerBottom_ <= ownerTop_) ownerTop_ = y;
        ownerTop_ = std::min(ownerTop_, y);
        ownerBottom_ = std::max(ownerBottom_, y + 1);
    }
}

void SoftwareBackend::drawUpright(const Texels* tex, const Image* image, const Quad& q,
                                  const Tint& tint, const Upright& u, Layout* L, uint16_t self,
                                  bool stacked) {
    if (!tex) {
        for (int y = u.cy0; y < u.cy1; ++y)
            spanOver(pixelRow(y) + u.cx0, u.cx1 - u.cx0, tint.colour());
        return;
    }
    if (u.copy) {
        drawCopy(*tex, image, tint, q, u);
        return;
    }
    if (!L) {
        // Neither hiding nor hidden in its batch: drawn whole, and kept when drawn again.
        Kept* k = keptFor(image, q, (u.cx1 - u.cx0) * (u.cy1 - u.cy0));
        if (k && k->sampled) {
            layKept(*k);
            return;
        }
        L = layoutOf(*tex, image, q, u, false);
        if (k && L->solid) {
            // A panel of one colour is filled faster than it is copied.
            size_t solid = 0;
            for (const Layout::Row& r : L->rows)
                solid += size_t(std::max(0, r.solidTo - r.solidFrom));
            if (2 * solid >= size_t(L->n) * L->rows.size()) {
                k->plain = true;
                k = nullptr;
            }
        }
        if (k) {
            const Tap* col = L->columns.data();
            for (int y = u.cy0; y < u.cy1; ++y) {
                const Layout::Row& r = L->rows[size_t(y - u.cy0)];
                keptRow_.assign(size_t(L->n), 0);
                sampleRun(keptRow_.data(), tex->row(r.tap.i0), tex->row(r.tap.i1), col, 0, L->n,
                          r.tap.w, tint);
                k->addRow(y, u.cx0, keptRow_.data(), L->n);
            }
            keep(*k);
            layKept(*k);
            return;
        }
    }
    const int n = L->n;
    const uint32_t solid = L->solid ? tint.apply(L->colour) : 0;
    const Tap* col = L->columns.data();
    // A shape drawn again and again (a stack of balls) is sampled once, and then only laid
    // over the target: sampling over clear pixels gives the sample itself.
    const size_t area = size_t(n) * L->rows.size();
    const bool hit = L->cached && std::memcmp(&L->cacheTint, &q.color, sizeof q.color) == 0;
    // The samples of a batch are held within a budget (a few frames' worth of balls).
    const bool reuse = L->users > 1 && (hit || samples_.size() + area <= kSampleBudget);
    if (reuse && !hit) {
        L->cacheAt = samples_.size();
        samples_.resize(samples_.size() + area, 0);
        for (int y = u.cy0; y < u.cy1; ++y) {
            const Layout::Row& r = L->rows[size_t(y - u.cy0)];
            sampleRun(samples_.data() + L->cacheAt + size_t(y - u.cy0) * size_t(n),
                      tex->row(r.tap.i0), tex->row(r.tap.i1), col, 0, n, r.tap.w, tint);
        }
        L->edgeAt = edges_.size();
        for (size_t y = 0; y < L->rows.size(); ++y) {
            const Layout::Row& r = L->rows[y];
            const uint32_t* c = samples_.data() + L->cacheAt + y * size_t(n);
            // The marks of the row four further down, fetched ahead: the map (4 MB at
            // 1,080 x 1,920) is larger than the cache, and was all marked before drawing.
            if (!owners_.empty() && u.cy0 + int(y) + 4 < u.cy1) {
                fetchAhead(owners_.data() + size_t(u.cy0 + int(y) + 4) * size_t(w_) + size_t(u.cx0),
                           n);
            }
            for (int k = 0; k < n; ++k)
                if (c[k] && (k < r.opaqueFrom || k >= r.opaqueTo))
                    edges_.push_back(
                        {uint16_t(y), uint16_t(k), ownerAt(u.cx0 + k, u.cy0 + int(y)), c[k]});
        }
        L->edgeTo = edges_.size();
        L->cached = true;
        L->cacheTint = q.color;
    }
    const bool culled = self && !owners_.empty() && u.cy0 < ownerBottom_ && ownerTop_ < u.cy1;
    if (reuse && stacked && n <= 0xffff && L->rows.size() <= 0xffff) {
        // The edges' pixels are seldom in the cache (the stack's quads lie far apart in
        // the batch, and the target is larger than the cache): each is fetched a few
        // edges ahead.
        uint32_t* origin = pixelRow(u.cy0) + u.cx0;
        const ptrdiff_t pitch = canvas()->pitch / ptrdiff_t(sizeof(uint32_t));
        constexpr size_t ahead = 8;
        for (size_t i = L->edgeAt; i < L->edgeTo; ++i) {
            if (i + ahead < L->edgeTo) {
                const Edge& next = edges_[i + ahead];
                fetchAhead(origin + next.row * pitch + next.column, 1);
            }
            const Edge& e = edges_[i];
            if (e.owner > self) continue;
            uint32_t& d = origin[e.row * pitch + e.column];
            d = over(e.colour, d);
        }
        return;
    }
    for (int y = u.cy0; y < u.cy1; ++y) {
        const Layout::Row& r = L->rows[size_t(y - u.cy0)];
        uint32_t* d = pixelRow(y) + u.cx0;
        if (y + 4 < u.cy1) {
            // The target's and the marks' row four further down, fetched ahead: a quad's
            // rows are too few for the processor to see the stride and fetch them itself.
            fetchAhead(pixelRow(y + 4) + u.cx0, n);
            if (culled) fetchAhead(owners_.data() + size_t(y + 4) * size_t(w_) + size_t(u.cx0), n);
        }
        const uint32_t *r0 = tex->row(r.tap.i0), *r1 = tex->row(r.tap.i1);
        // Columns [a, b): sampled, or filled where they are the solid colour.
        const uint32_t* sampled =
            reuse ? samples_.data() + L->cacheAt + size_t(y - u.cy0) * size_t(n) : nullptr;
        auto sample = [&](int a, int b) {
            if (sampled)
                blendRun(d + a, sampled + a, b - a);
            else
                sampleRun(d, r0, r1, col, a, b, r.tap.w, tint);
        };
        auto emit = [&](int a, int b) {
            const int fa = std::max(a, r.solidFrom), fb = std::min(b, r.solidTo);
            if (fa >= fb) {
                sample(a, b);
                return;
            }
            sample(a, fa);
            spanOver(d + fa, fb - fa, solid);
            sample(fb, b);
        };
        // ... less the pixels a later quad of the batch hides: all of the opaque inside
        // when a later quad of the very same shape covers it.
        const uint16_t* owner =
            culled ? owners_.data() + size_t(y) * size_t(w_) + size_t(u.cx0) : nullptr;
        auto scan = [&](int a, int b) {
            if (!owner) {
                if (a < b) emit(a, b);
                return;
            }
            int start = -1;  // of the run of visible pixels being gathered
            for (int c = a; c < b; c += 16) {
                const int m = std::min(16, b - c);
                const uint32_t all = (1u << m) - 1;
                const uint32_t hidden = hiddenMask16(owner + c, self) & all;
                if (hidden == 0) {
                    if (start < 0) start = c;
                } else if (hidden == all) {
                    if (start >= 0) emit(start, c);
                    start = -1;
                } else {
                    for (int k = 0; k < m; ++k) {
                        const bool h = (hidden >> k) & 1;
                        if (!h && start < 0) start = c + k;
                        if (h && start >= 0) {
                            emit(start, c + k);
                            start = -1;
                        }
                    }
                }
            }
            if (start >= 0) emit(start, b);
        };
        auto visible = [&](int a, int b) {
            if (!stacked || r.opaqueTo <= r.opaqueFrom) {
                scan(a, b);
                return;
            }
            scan(a, std::min(b, r.opaqueFrom));
            scan(std::max(a, r.opaqueTo), b);
        };
        visible(0, L->in0);
        visible(r.shownFrom, r.shownTo);
        visible(L->in1, n);
    }
}

// A 1:1 copy: the quad's first pixel (x0, y0) shows the texel (u0, v0). Opaque runs of
// the picture are copied, clear ones skipped, the rest blended.
void SoftwareBackend::drawCopy(const Texels& tex, const Image* image, const Tint& tint,
                               const Quad& q, const Upright& u) {
    const int tx0 = int(std::floor(q.u0 + 1e-3f)), ty0 = int(std::floor(q.v0 + 1e-3f));
    // Texels past the picture's edge (a frame rounded out of it) are left undrawn.
    const int fromX = std::max(u.cx0, u.x0 - tx0), toX = std::min(u.cx1, u.x0 - tx0 + tex.w);
    const int fromY = std::max(u.cy0, u.y0 - ty0), toY = std::min(u.cy1, u.y0 - ty0 + tex.h);
    if (fromX >= toX || fromY >= toY) return;
    // The texels of the whole quad, clip or not, so that a copy cut by a moving clip
    // still finds its runs.
    const int rx = std::max(0, tx0), ry = std::max(0, ty0);
    const int rw = std::min(tex.w, tx0 + (u.x1 - u.x0)) - rx;
    const int rh = std::min(tex.h, ty0 + (u.y1 - u.y0)) - ry;
    const Segments& segs = segmentsOf(image, tex, rx, ry, rw, rh);
    const int ca = tx0 + fromX - u.x0, cb = tx0 + toX - u.x0;  // texel columns drawn
    const int shift = u.x0 - tx0;                              // pixel x of texel column 0
    for (int y = fromY; y < toY; ++y) {
        const int ty = ty0 + y - u.y0;
        const uint32_t* s = tex.row(ty);
        uint32_t* d = pixelRow(y);
        const size_t r = size_t(ty - ry);
        const uint32_t first = segs.start[r], last = segs.start[r + 1];
        if (tint.kind != Tint::Kind::None) {
            // Tinted, every texel takes the same steps: the row from its first texel that
            // is not clear to its last goes in one run (a clear texel leaves the target).
            if (first == last) continue;
            const int a = std::max(segs.list[first].from, ca);
            const int b = std::min(segs.list[last - 1].to, cb);
            if (a < b) tintedRun(d + (a + shift), s + a, b - a, tint);
            continue;
        }
        for (uint32_t k = first; k < last; ++k) {
            const Segment& g = segs.list[k];
            const int a = std::max(g.from, ca), b = std::min(g.to, cb);
            if (a >= b) continue;
            uint32_t* out = d + (a + shift);
            if (g.kind == Segment::Opaque)
                std::memcpy(out, s + a, size_t(b - a) * sizeof(uint32_t));
            else
                blendRun(out, s + a, b - a);
        }
    }
}

// Any parallelogram: per row, the run of pixel centres whose place in the picture is in
// [0, 1) x [0, 1), then the texel place stepped along it.
template <class F>
void SoftwareBackend::turnedRows(const Quad& q, F f) const {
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
        // Texel places in 16.16 fixed point, stepped one pixel at a time.
        const double cx = from + 0.5;
        const double u = q.u0 + (sRow + sx * cx) * du - 0.5, v = q.v0 + (tRow + tx * cx) * dv - 0.5;
        f(y, from, to, int32_t(std::lround(u * 65536)), int32_t(std::lround(v * 65536)),
          int32_t(std::lround(sx * du * 65536)), int32_t(std::lround(tx * dv * 65536)));
    }
}

// A turned shape's one-colour inside (a block's) is filled, not sampled.
SolidInside SoftwareBackend::insideOf(const Texels& tex, const Image* image, const Quad& q,
                                      const Tint& tint, int pixels) {
    SolidInside inside;
    if (pixels < 256) return inside;
    const int rx = int(std::floor(std::min(q.u0, q.u1))),
              ry = int(std::floor(std::min(q.v0, q.v1)));
    const int rw = int(std::ceil(std::max(q.u0, q.u1))) - rx,
              rh = int(std::ceil(std::max(q.v0, q.v1))) - ry;
    const Parts& parts = partsOf(image, tex, rx, ry, rw, rh);
    if (parts.solid) inside = {parts.runs.data(), ry, rh, tint.apply(parts.colour)};
    return inside;
}

void SoftwareBackend::drawTurned(const Texels* tex, const Image* image, const Quad& q,
                                 const Tint& tint) {
    if (!tex) {
        const uint32_t solid = tint.colour();
        turnedRows(q, [&](int y, int from, int to, int32_t, int32_t, int32_t, int32_t) {
            spanOver(pixelRow(y) + from, to - from, solid);
        });
        return;
    }
    float minX = q.p[0].x, maxX = minX, minY = q.p[0].y, maxY = minY;
    for (const Vec2& p : q.p) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The bounding box's pixels, cut to the clip (as far as the quad's rows reach).
    int y0, y1, bx0, bx1;
    centresIn(minY, maxY, y0, y1);
    centresIn(minX, maxX, bx0, bx1);
    bx0 = std::max(bx0 - 1, clip_.x), bx1 = std::min(bx1 + 1, clip_.x + clip_.w);
    y0 = std::max(y0, clip_.y), y1 = std::min(y1, clip_.y + clip_.h);
    const int pixels = std::max(0, bx1 - bx0) * std::max(0, y1 - y0);
    Kept* k = keptFor(image, q, pixels);
    if (k && k->sampled) {
        layKept(*k);
        return;
    }
    const SolidInside inside = insideOf(*tex, image, q, tint, pixels);
    if (!k) {
        turnedRows(
            q, [&](int y, int from, int to, int32_t uf, int32_t vf, int32_t duf, int32_t dvf) {
                sampleStepped(pixelRow(y) + from, to - from, *tex, uf, vf, duf, dvf, tint, inside);
            });
        return;
    }
    turnedRows(q, [&](int y, int from, int to, int32_t uf, int32_t vf, int32_t duf, int32_t dvf) {
        keptRow_.assign(size_t(to - from), 0);
        sampleStepped(keptRow_.data(), to - from, *tex, uf, vf, duf, dvf, tint, inside);
        k->addRow(y, from, keptRow_.data(), to - from);
    });
    keep(*k);
    layKept(*k);
}

SoftwareBackend::Kept* SoftwareBackend::keptFor(const Image* image, const Quad& q, int pixels) {
    KeptKey key{image->revision, {}, 0, {clip_.x, clip_.y, clip_.w, clip_.h}};
    static_assert(sizeof(q.p[0]) == 8 && sizeof(key.bits) == 3 * 8 + 16);
    std::memcpy(key.bits, &q.p[0], 3 * 8);
    std::memcpy(key.bits + 6, &q.u0, 16);
    std::memcpy(&key.colour, &q.color, 4);
    auto it = kept_.find(key);
    if (it == kept_.end()) {
        // Seen once: drawn as ever, and remembered.
        if (kept_.size() < kKeptLimit) kept_[key].frame = frame_;
        return nullptr;
    }
    Kept& k = it->second;
    k.frame = frame_;
    if (k.plain) return nullptr;
    if (!k.sampled && keptPixels_ + size_t(std::max(pixels, 0)) > kKeptBudget) return nullptr;
    return &k;
}

void SoftwareBackend::Kept::addRow(int y, int x, const uint32_t* s, int n) {
    for (int k = 0; k < n;) {
        int e = k + 1;
        if (s[k] == 0) {
            while (e < n && s[e] == 0) ++e;
        } else {
            const bool opaque = (s[k] >> 24) == 255;
            while (e < n && s[e] != 0 && ((s[e] >> 24) == 255) == opaque) ++e;
            runs.push_back({y, x + k, x + e, opaque, samples.size()});
            samples.insert(samples.end(), s + k, s + e);
        }
        k = e;
    }
}

void SoftwareBackend::keep(Kept& k) {
    k.sampled = true;
    keptPixels_ += k.samples.size();
}

void SoftwareBackend::layKept(const Kept& k) {
    for (const Kept::Run& r : k.runs) {
        uint32_t* d = pixelRow(r.y) + r.from;
        if (r.opaque)
            std::memcpy(d, k.samples.data() + r.at, size_t(r.to - r.from) * sizeof(uint32_t));
        else
            blendRun(d, k.samples.data() + r.at, r.to - r.from);
    }
}

void SoftwareBackend::endFrameOfKept() {
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (it->second.frame == frame_) {
            ++it;
            continue;
        }
        keptPixels_ -= it->second.samples.size();
        it = kept_.erase(it);
    }
    ++frame_;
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
