// The GPU back end: SDL's accelerated renderer (OpenGL, OpenGL ES, WebGL in the browser).
// A batch is one SDL_RenderGeometry call. Textures hold premultiplied pixels, are filtered
// linearly and blended as premultiplied (one, one minus source alpha); the vertex colours
// carry the tint premultiplied by the opacity.
#include <algorithm>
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

class GpuBackend final : public RenderBackend {
public:
    GpuBackend(SDL_Window* window, SDL_Renderer* r) : window_(window), renderer_(r) {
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
    void setClip(const SDL_Rect* clip) override { SDL_RenderSetClipRect(renderer_, clip); }
    void fill(const SDL_Rect* rect, Color3 c) override {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        SDL_RenderFillRect(renderer_, rect);
        SDL_SetRenderDrawBlendMode(renderer_, blend_);
    }
    void draw(const DrawBatch& batch) override {
        SDL_Texture* tex = nullptr;
        float tw = 1, th = 1;
        if (batch.image) {
            tex = textureFor(*batch.image);
            if (!tex) return;
            tw = float(batch.image->pixels->w);
            th = float(batch.image->pixels->h);
        }
        vertices_.clear();
        indices_.clear();
        for (const Quad& q : batch.quads) {
            const SDL_Color& c = q.color;
            auto pm = [&c](Uint8 v) { return Uint8((v * c.a + 127) / 255); };
            const SDL_Color col{pm(c.r), pm(c.g), pm(c.b), c.a};
            const float u[4] = {q.u0 / tw, q.u1 / tw, q.u1 / tw, q.u0 / tw};
            const float v[4] = {q.v0 / th, q.v0 / th, q.v1 / th, q.v1 / th};
            const int base = int(vertices_.size());
            for (int i = 0; i < 4; ++i)
                vertices_.push_back(SDL_Vertex{{q.p[i].x, q.p[i].y}, col, {u[i], v[i]}});
            for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
        }
        if (!vertices_.empty())
            SDL_RenderGeometry(renderer_, tex, vertices_.data(), int(vertices_.size()),
                               indices_.data(), int(indices_.size()));
    }
    void present() override { SDL_RenderPresent(renderer_); }
    bool read(SDL_Surface* into) override {
        return SDL_RenderReadPixels(renderer_, nullptr, into->format->format, into->pixels,
                                    into->pitch) == 0;
    }
    int maxTextureHeight() const override { return maxHeight_; }

private:
    struct Uploaded {
        SDL_Texture* texture = nullptr;
        uint64_t revision = 0;
        int w = 0, h = 0;
    };
    // The texture of an image, made again when its pixels changed: in place when the size
    // is the same (the glyph atlas gaining glyphs), else anew.
    SDL_Texture* textureFor(const Image& image) {
        SDL_Surface* px = image.pixels;
        if (!px) return nullptr;
        Uploaded& t = textures_[&image];
        if (t.texture && t.revision == image.revision) return t.texture;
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
        return t.texture;
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    std::string name_ = "gpu";
    int maxHeight_ = 0;
    SDL_BlendMode blend_ = SDL_BLENDMODE_BLEND;
    std::unordered_map<const Image*, Uploaded> textures_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace

std::unique_ptr<RenderBackend> makeGpuBackend(SDL_Window* window) {
    if (!window) return nullptr;
    SDL_Renderer* r =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) {
        // Not an error: the host falls back to the software back end, and says so.
        logDebug("render: no accelerated renderer for the window: %s", SDL_GetError());
        return nullptr;
    }
    return std::make_unique<GpuBackend>(window, r);
}

}  // namespace eng
