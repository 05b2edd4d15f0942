#include "platform/render.h"

#include <SDL.h>
#include <SDL_image.h>

#include <vector>

#include "platform/log.h"

namespace eng {

struct RenderContext::Batch {
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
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
    ctx->batch_ = std::make_unique<Batch>();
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
    ctx->batch_ = std::make_unique<Batch>();
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    return ctx;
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

void RenderContext::beginFrame(Color3 clear) {
    batches_ = 0;
    batch_->vertices.clear();
    batch_->indices.clear();
    batch_->texture = nullptr;
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
    SDL_RenderClear(renderer_);
}

void RenderContext::drawQuad(SDL_Texture* tex, const Affine& world, float w, float h, float u0,
                             float v0, float u1, float v1, Color3 tint, uint8_t opacity) {
    if (opacity == 0) return;
    Batch& b = *batch_;
    if (tex != b.texture && !b.vertices.empty()) flush();
    b.texture = tex;
    Affine m = view_ * world;
    SDL_Color c{tint.r, tint.g, tint.b, opacity};
    int base = int(b.vertices.size());
    // Local y grows upwards: (0, h) is the picture's top-left corner (u0, v0).
    const float corners[4][4] = {{0, h, u0, v0}, {w, h, u1, v0}, {w, 0, u1, v1}, {0, 0, u0, v1}};
    for (auto& k : corners) {
        Vec2 p = m.apply({k[0], k[1]});
        b.vertices.push_back(SDL_Vertex{{p.x, p.y}, c, {k[2], k[3]}});
    }
    for (int i : {0, 1, 2, 0, 2, 3}) b.indices.push_back(base + i);
}

void RenderContext::drawRect(const Affine& world, float w, float h, Color3 c, uint8_t opacity) {
    drawQuad(nullptr, world, w, h, 0, 0, 1, 1, c, opacity);
}

void RenderContext::flush() {
    Batch& b = *batch_;
    if (b.vertices.empty()) return;
    SDL_RenderGeometry(renderer_, b.texture, b.vertices.data(), int(b.vertices.size()),
                       b.indices.data(), int(b.indices.size()));
    ++batches_;
    b.vertices.clear();
    b.indices.clear();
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

void RenderContext::captureNextFrame(const std::string& path) { pendingShot_ = path; }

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
