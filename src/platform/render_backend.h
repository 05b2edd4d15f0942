// The back ends behind RenderContext, one small table of functions each, the way SDL
// keeps its render back ends. The context hands a back end the frame as batches in
// drawing order; a back end draws each batch in one go (one SDL_RenderGeometry call, or
// one loop of the software rasteriser).
//
// What every back end draws, and what the software one's tests hold it to:
// - A quad is a parallelogram (an affine image of the picture's rectangle). A pixel is
//   drawn when its centre maps into the picture's rectangle, [0, 1) along each side.
// - Its colour is the picture sampled bilinearly at that point (texel centres at
//   half-integers, clamped to the picture's edge), times the premultiplied tint
//   (r * a, g * a, b * a, a), laid over the target: src + dst * (1 - src alpha).
// - A quad shown at exactly 1:1, upright and unflipped, is a plain copy: the texel under
//   each pixel, the quad's corner cut to the pixel grid (no blur from half-pixel places).
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/render.h"
#include "platform/types.h"

namespace eng {

struct Quad {
    // Target pixels: the picture's top-left, top-right, bottom-right and bottom-left.
    Vec2 p[4];
    // Texels of the picture at p[0] and p[2].
    float u0, v0, u1, v1;
    // Tint and opacity, not premultiplied.
    SDL_Color color;
};

struct DrawBatch {
    const Image* image = nullptr;  // nullptr: quads in their colour alone
    std::vector<Quad> quads;
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual const char* name() const = 0;
    // The target's size in pixels (a window's, asked again).
    virtual void size(int& w, int& h) = 0;
    // A headless target of a new size; false (one log line) when it cannot be made.
    virtual bool resize(int w, int h) = 0;
    // Drawing and fills are cut to `clip` (nullptr: the whole target).
    virtual void setClip(const SDL_Rect* clip) = 0;
    // An opaque fill of `rect` (nullptr: the whole target), within the clip.
    virtual void fill(const SDL_Rect* rect, Color3 c) = 0;
    virtual void draw(const DrawBatch& batch) = 0;
    virtual void present() = 0;
    // The frame drawn so far into `into` (ARGB8888, the target's size); false on failure.
    virtual bool read(SDL_Surface* into) = 0;
    // The tallest texture taken, pixels; 0: no limit.
    virtual int maxTextureHeight() const = 0;
    // True for a back end that draws from copies of its own (textures): it calls
    // Image::release after making one and Image::restore when it needs the pixels again.
    virtual bool keepsPictures() const { return false; }
};

// The engine's software rasteriser on `target` (not owned; ARGB8888 or RGB888 drawn in
// place, other formats through a copy). With `window`, the target is the window's surface,
// asked for again on a resize and shown on present; `target` is then ignored.
std::unique_ptr<RenderBackend> makeSoftwareBackend(SDL_Surface* target);
std::unique_ptr<RenderBackend> makeWindowSoftwareBackend(SDL_Window* window);
// A headless target the back end owns.
std::unique_ptr<RenderBackend> makeHeadlessSoftwareBackend(int w, int h);
// SDL's accelerated renderer on `window`; nullptr (a line of the verbose log) when there
// is none. `oneColourParts` false draws every quad whole (for its tests: the picture must
// be the same either way).
std::unique_ptr<RenderBackend> makeGpuBackend(SDL_Window* window, bool oneColourParts = true);

}  // namespace eng
