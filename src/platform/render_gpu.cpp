// The GPU back end: SDL's accelerated renderer (OpenGL, OpenGL ES, WebGL in the browser).
// A batch is one SDL_RenderGeometry call. Textures hold premultiplied pixels, are filtered
// linearly and blended as premultiplied (one, one minus source alpha); the vertex colours
// carry the tint premultiplied by the opacity.
//
// On a software OpenGL (Mesa's llvmpipe) every fragment is the CPU's work, and a filtered,
// blended one costs about twice an opaque fill of one colour. So the back end draws no
// more of that than the picture needs: a frame is cleared with glClear, and where an
// opaque quad shows a part of its picture that is one opaque colour (the inside of a
// block, a bar, a button), that part is drawn as untextured colour with blending off and
// only the rim around it is sampled and blended. The picture stays the same: inside that
// part every bilinear sample is the colour itself.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/log.h"
#include "platform/render_backend.h"

namespace eng {
namespace {

SDL_BlendMode premultipliedBlend() {
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                      SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                      SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

// Rows of a picture as runs of one opaque colour, at least kMinRun texels long: what the
// back end needs to find the one-colour part of a frame, kept beside the texture (a small
// fraction of the picture's size).
constexpr int kMinRun = 8;
struct Run {
    int x0, x1;  // texels [x0, x1)
    Uint32 argb;
};
struct Runs {
    std::vector<uint32_t> rowStart;  // runs of row y: [rowStart[y], rowStart[y + 1])
    std::vector<Run> runs;
    int w = 0, h = 0;
    const Run* at(int x, int y) const {
        if (y < 0 || y >= h) return nullptr;
        auto first = runs.begin() + rowStart[y], last = runs.begin() + rowStart[y + 1];
        auto it = std::upper_bound(first, last, x, [](int v, const Run& r) { return v < r.x0; });
        if (it == first) return nullptr;
        --it;
        return x < it->x1 ? &*it : nullptr;
    }
};

Runs runsOf(const SDL_Surface* px) {
    Runs out;
    out.w = px->w;
    out.h = px->h;
    out.rowStart.reserve(size_t(px->h) + 1);
    for (int y = 0; y < px->h; ++y) {
        out.rowStart.push_back(uint32_t(out.runs.size()));
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(px->pixels) + y * px->pitch);
        for (int x = 0; x < px->w;) {
            const Uint32 c = row[x];
            int e = x + 1;
            while (e < px->w && row[e] == c) ++e;
            if ((c >> 24) == 255 && e - x >= kMinRun) out.runs.push_back({x, e, c});
            x = e;
        }
    }
    out.rowStart.push_back(uint32_t(out.runs.size()));
    return out;
}

// The part of a frame (texels [ux0, ux1) x [vy0, vy1)) where bilinear samples give one
// opaque colour, in texel coordinates; none when the frame's middle is not such a colour.
struct SolidPart {
    bool any = false;
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    Uint32 argb = 0;
};

SolidPart solidPartOf(const Runs& runs, float ua, float ub, float va, float vb) {
    SolidPart out;
    const float umin = std::min(ua, ub), umax = std::max(ua, ub);
    const float vmin = std::min(va, vb), vmax = std::max(va, vb);
    const int xa = std::max(0, int(std::floor(umin))), xb = std::min(runs.w, int(std::ceil(umax)));
    const int ya = std::max(0, int(std::floor(vmin))), yb = std::min(runs.h, int(std::ceil(vmax)));
    if (xb - xa < kMinRun || yb - ya < 3) return out;
    const int cx = (xa + xb) / 2, cy = (ya + yb) / 2;
    const Run* mid = runs.at(cx, cy);
    if (!mid) return out;
    const Uint32 c = mid->argb;
    // The rows around the middle whose run through the middle column has that colour:
    // their spans, clipped to the frame. A search of every top and bottom row pair, the
    // rows kept to at most 512 either side so that a tall picture costs little.
    const int reach = 512;
    std::vector<std::pair<int, int>> span;  // index: y - top
    int top = cy, bottom = cy;
    auto spanOf = [&](int y, std::pair<int, int>& s) {
        const Run* r = runs.at(cx, y);
        if (!r || r->argb != c) return false;
        s = {std::max(r->x0, xa), std::min(r->x1, xb)};
        return true;
    };
    std::pair<int, int> s;
    while (top > ya && cy - top < reach && spanOf(top - 1, s)) --top;
    while (bottom + 1 < yb && bottom - cy < reach && spanOf(bottom + 1, s)) ++bottom;
    span.resize(size_t(bottom - top + 1));
    for (int y = top; y <= bottom; ++y) spanOf(y, span[size_t(y - top)]);
    long best = 0;
    int bt = 0, bb = 0, bl = 0, br = 0;
    int l0 = span[size_t(cy - top)].first, r0 = span[size_t(cy - top)].second;
    for (int t = cy; t >= top; --t) {
        l0 = std::max(l0, span[size_t(t - top)].first);
        r0 = std::min(r0, span[size_t(t - top)].second);
        int l = l0, r = r0;
        for (int b = cy; b <= bottom && r > l; ++b) {
            l = std::max(l, span[size_t(b - top)].first);
            r = std::min(r, span[size_t(b - top)].second);
            const long area = long(r - l) * (b - t + 1);
            if (r > l && area > best) {
                best = area;
                bt = t;
                bb = b;
                bl = l;
                br = r;
            }
        }
    }
    // Texels [bl, br) x [bt, bb]: samples in [bl + 0.5, br - 0.5] read only them, and at
    // the picture's edge the clamp reads the edge texel itself.
    out.s0 = std::max(umin, bl == 0 ? umin : bl + 0.5f);
    out.s1 = std::min(umax, br == runs.w ? umax : br - 0.5f);
    out.t0 = std::max(vmin, bt == 0 ? vmin : bt + 0.5f);
    out.t1 = std::min(vmax, bb + 1 == runs.h ? vmax : bb + 0.5f);
    out.any = out.s1 > out.s0 && out.t1 > out.t0;
    out.argb = c;
    return out;
}

class GpuBackend final : public RenderBackend {
public:
    GpuBackend(SDL_Window* window, SDL_Renderer* r, bool oneColourParts)
        : window_(window), renderer_(r), split_(oneColourParts) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(r, &info) == 0) {
            name_ = info.name ? info.name : "gpu";
            maxHeight_ = info.max_texture_height;
        }
        blend_ = premultipliedBlend();
        if (SDL_SetRenderDrawBlendMode(r, blend_) != 0) {
            logLine("render: %s cannot blend premultiplied pictures: %s", name_.c_str(),
                    SDL_GetError());
            blend_ = SDL_BLENDMODE_BLEND;
            SDL_SetRenderDrawBlendMode(r, blend_);
        }
    }
    ~GpuBackend() override {
        for (auto& [image, t] : textures_) SDL_DestroyTexture(t.texture);
        SDL_DestroyRenderer(renderer_);
    }

    const char* name() const override { return name_.c_str(); }
    void size(int& w, int& h) override { SDL_GetRendererOutputSize(renderer_, &w, &h); }
    bool resize(int, int) override { return false; }
    void setClip(const SDL_Rect* clip) override {
        clipped_ = clip != nullptr;
        SDL_RenderSetClipRect(renderer_, clip);
    }
    void fill(const SDL_Rect* rect, Color3 c) override {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        // A clear is a fill of memory; a rectangle is a shaded quad.
        if (!rect && !clipped_)
            SDL_RenderClear(renderer_);
        else
            SDL_RenderFillRect(renderer_, rect);
        SDL_SetRenderDrawBlendMode(renderer_, blend_);
    }
    void draw(const DrawBatch& batch) override {
        SDL_Texture* tex = nullptr;
        Uploaded* up = nullptr;
        if (batch.image) {
            up = textureFor(*batch.image);
            if (!up) return;
            tex = up->texture;
        }
        int flushes = 0;
        for (const Quad& q : batch.quads) {
            const SDL_Color& c = q.color;
            auto pm = [&c](Uint8 v) { return Uint8((v * c.a + 127) / 255); };
            const SDL_Color col{pm(c.r), pm(c.g), pm(c.b), c.a};
            if (up && split_ && c.a == 255) {
                Split split = splitAroundSolid(*up, q, col);
                if (split == Split::Blocked && flushes < kMaxFlushes) {
                    // Under an earlier quad of the batch: what is queued goes first.
                    submit(tex);
                    ++flushes;
                    split = splitAroundSolid(*up, q, col);
                }
                if (split == Split::Done) continue;
            }
            drawn_.push_back({boundsOf(q.p), {}, false});
            addQuad(vertices_, indices_, q.p, q.u0, q.v0, q.u1, q.v1, col, up);
        }
        submit(tex);
    }
    void present() override { SDL_RenderPresent(renderer_); }
    bool read(SDL_Surface* into) override {
        return SDL_RenderReadPixels(renderer_, nullptr, into->format->format, into->pixels,
                                    into->pitch) == 0;
    }
    int maxTextureHeight() const override { return maxHeight_; }
    bool keepsPictures() const override { return true; }

private:
    struct Uploaded {
        SDL_Texture* texture = nullptr;
        uint64_t revision = 0;
        int w = 0, h = 0;
        Runs runs;
        // The one-colour part of each frame drawn, found once per picture revision.
        std::unordered_map<uint64_t, SolidPart> solid;
    };
    struct Box {
        float x0, y0, x1, y1;
        bool overlaps(const Box& o) const {
            return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
        }
        bool inside(const Box& o) const {
            return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1;
        }
    };
    // A quad of the batch as drawn so far: its bounds, and the one-colour box it drew
    // ahead of the rest (upright quads only).
    struct Drawn {
        Box bounds;
        Box solid;
        bool hasSolid;
    };
    static Box boundsOf(const Vec2* p) {
        Box b{p[0].x, p[0].y, p[0].x, p[0].y};
        for (int i = 1; i < 4; ++i) {
            b.x0 = std::min(b.x0, p[i].x);
            b.y0 = std::min(b.y0, p[i].y);
            b.x1 = std::max(b.x1, p[i].x);
            b.y1 = std::max(b.y1, p[i].y);
        }
        return b;
    }
    static void addQuad(std::vector<SDL_Vertex>& verts, std::vector<int>& idx, const Vec2* p,
                        float u0, float v0, float u1, float v1, SDL_Color col, const Uploaded* up) {
        const float tw = up ? float(up->w) : 1, th = up ? float(up->h) : 1;
        const float u[4] = {u0 / tw, u1 / tw, u1 / tw, u0 / tw};
        const float v[4] = {v0 / th, v0 / th, v1 / th, v1 / th};
        const int base = int(verts.size());
        for (int i = 0; i < 4; ++i)
            verts.push_back(SDL_Vertex{{p[i].x, p[i].y}, col, {u[i], v[i]}});
        for (int i : {0, 1, 2, 0, 2, 3}) idx.push_back(base + i);
    }

    // A batch goes out in parts when a one-colour part lies under an earlier quad; at
    // most this many times, then such quads are drawn whole.
    static constexpr int kMaxFlushes = 8;

    // What is queued: the one-colour parts first (none of them lies under an earlier
    // textured quad of the queue, which splitAroundSolid makes sure of), then the rest.
    void submit(SDL_Texture* tex) {
        if (!solidVertices_.empty()) {
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_RenderGeometry(renderer_, nullptr, solidVertices_.data(),
                               int(solidVertices_.size()), solidIndices_.data(),
                               int(solidIndices_.size()));
            SDL_SetRenderDrawBlendMode(renderer_, blend_);
        }
        if (!vertices_.empty())
            SDL_RenderGeometry(renderer_, tex, vertices_.data(), int(vertices_.size()),
                               indices_.data(), int(indices_.size()));
        vertices_.clear();
        indices_.clear();
        solidVertices_.clear();
        solidIndices_.clear();
        drawn_.clear();
    }

    enum class Split { Done, Whole, Blocked };
    // An opaque quad whose frame has a one-colour part of some size: that part as colour
    // (queued in solidVertices_), the rim around it as up to four textured quads (Done).
    // Whole: nothing queued, the quad is to be drawn as it is; Blocked: the same, because
    // the part lies under a quad queued before.
    Split splitAroundSolid(Uploaded& up, const Quad& q, SDL_Color col) {
        const float du = q.u1 - q.u0, dv = q.v1 - q.v0;
        if (du == 0 || dv == 0) return Split::Whole;
        // Frames are whole texels; a key of their four corners.
        const auto key = [](float a) { return uint64_t(uint16_t(int(std::lround(a)))); };
        if (q.u0 != std::round(q.u0) || q.v0 != std::round(q.v0) || q.u1 != std::round(q.u1) ||
            q.v1 != std::round(q.v1))
            return Split::Whole;
        const uint64_t k = key(q.u0) << 48 | key(q.v0) << 32 | key(q.u1) << 16 | key(q.v1);
        auto [it, added] = up.solid.try_emplace(k);
        if (added) it->second = solidPartOf(up.runs, q.u0, q.u1, q.v0, q.v1);
        const SolidPart& part = it->second;
        if (!part.any) return Split::Whole;
        // Where (u, v) of the picture lands: p0 + (u - u0) / du * (p1 - p0) + ...
        const Vec2 ex{(q.p[1].x - q.p[0].x) / du, (q.p[1].y - q.p[0].y) / du};
        const Vec2 ey{(q.p[3].x - q.p[0].x) / dv, (q.p[3].y - q.p[0].y) / dv};
        // Not worth five quads for a few hundred pixels.
        const float pixels =
            std::fabs(ex.x * ey.y - ex.y * ey.x) * (part.s1 - part.s0) * (part.t1 - part.t0);
        if (pixels < 1024) return Split::Whole;
        // The cuts of the frame, in its own direction (u0 to u1, v0 to v1).
        const bool fu = du < 0, fv = dv < 0;
        const float us[4] = {q.u0, fu ? part.s1 : part.s0, fu ? part.s0 : part.s1, q.u1};
        const float vs[4] = {q.v0, fv ? part.t1 : part.t0, fv ? part.t0 : part.t1, q.v1};
        Vec2 g[4][4];  // g[row][column], shared by the pieces so that their edges meet
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const float a = us[c] - q.u0, b = vs[r] - q.v0;
                g[r][c] = {q.p[0].x + a * ex.x + b * ey.x, q.p[0].y + a * ex.y + b * ey.y};
            }
        g[0][0] = q.p[0];
        g[0][3] = q.p[1];
        g[3][3] = q.p[2];
        g[3][0] = q.p[3];
        const Vec2 mid[4] = {g[1][1], g[1][2], g[2][2], g[2][1]};
        const Box solid = boundsOf(mid);
        const bool upright = q.p[0].y == q.p[1].y && q.p[0].x == q.p[3].x;
        // Drawn ahead of the batch's textured quads, so it must not lie under an earlier
        // one, unless only under that one's own one-colour part.
        for (const Drawn& d : drawn_)
            if (d.bounds.overlaps(solid) && !(d.hasSolid && solid.inside(d.solid)))
                return Split::Blocked;
        const Uint32 c = part.argb;
        auto mod = [](Uint32 v, Uint8 t) { return Uint8((v * t + 127) / 255); };
        const SDL_Color sc{mod((c >> 16) & 255, col.r), mod((c >> 8) & 255, col.g),
                           mod(c & 255, col.b), 255};
        addQuad(solidVertices_, solidIndices_, mid, 0, 0, 0, 0, sc, nullptr);
        auto piece = [&](int r0, int c0, int r1, int c1) {
            if (us[c0] == us[c1] || vs[r0] == vs[r1]) return;
            const Vec2 p[4] = {g[r0][c0], g[r0][c1], g[r1][c1], g[r1][c0]};
            addQuad(vertices_, indices_, p, us[c0], vs[r0], us[c1], vs[r1], col, &up);
        };
        piece(0, 0, 1, 3);  // the top, whole width
        piece(2, 0, 3, 3);  // the bottom
        piece(1, 0, 2, 1);  // the left and right between them
        piece(1, 2, 2, 3);
        drawn_.push_back({boundsOf(q.p), solid, upright});
        return Split::Done;
    }

    // The texture of an image, made again when its pixels changed: in place when the size
    // is the same (the glyph atlas gaining glyphs), else anew. A picture's own pixels may
    // go once the texture holds them; they are asked for again only by a renderer that
    // has no texture of them yet.
    Uploaded* textureFor(const Image& image) {
        Uploaded& t = textures_[&image];
        if (t.texture && t.revision == image.revision) return &t;
        if (!image.pixels && image.restore) image.restore();
        SDL_Surface* px = image.pixels;
        if (!px) return nullptr;
        if (t.texture && (t.w != px->w || t.h != px->h)) {
            SDL_DestroyTexture(t.texture);
            t.texture = nullptr;
        }
        if (!t.texture) {
            t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, px->w, px->h);
            if (!t.texture) {
                if (t.revision != image.revision)
                    logLine("render: a %d x %d picture cannot become a texture: %s", px->w, px->h,
                            SDL_GetError());
                t.revision = image.revision;  // said once
                return nullptr;
            }
            SDL_SetTextureBlendMode(t.texture, blend_);
            SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
            t.w = px->w;
            t.h = px->h;
        }
        SDL_UpdateTexture(t.texture, nullptr, px->pixels, px->pitch);
        t.revision = image.revision;
        t.runs = runsOf(px);
        t.solid.clear();
        if (image.release) image.release();
        return &t;
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    std::string name_ = "gpu";
    int maxHeight_ = 0;
    SDL_BlendMode blend_ = SDL_BLENDMODE_BLEND;
    bool split_ = true;
    bool clipped_ = false;
    std::unordered_map<const Image*, Uploaded> textures_;
    std::vector<SDL_Vertex> vertices_, solidVertices_;
    std::vector<int> indices_, solidIndices_;
    std::vector<Drawn> drawn_;
};

}  // namespace

std::unique_ptr<RenderBackend> makeGpuBackend(SDL_Window* window, bool oneColourParts) {
    if (!window) return nullptr;
    // Draw calls go to OpenGL in batches, also when SDL_RENDER_DRIVER names the driver
    // (which turns SDL's batching off unless asked for).
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Renderer* r =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) {
        // Not an error: the host falls back to the software back end, and says so.
        logDebug("render: no accelerated renderer for the window: %s", SDL_GetError());
        return nullptr;
    }
    return std::make_unique<GpuBackend>(window, r, oneColourParts);
}

}  // namespace eng
