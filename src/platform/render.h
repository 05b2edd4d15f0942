// Drawing. A RenderContext collects transformed, tinted quads and submits them with
// SDL_RenderGeometry, one batch per texture where drawing order allows: a quad joins an
// earlier batch of its texture when it overlaps nothing drawn since, so a field of
// sprites each carrying a label costs two batches, not two per sprite. Two back ends:
// an SDL window (GPU or software) and a headless software renderer on a surface, which
// works with no display. Screenshots read the same pixels in both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace eng {

class Resources;  // resources.h
class Texture;

class RenderContext {
public:
    // Headless: a software renderer drawing on a w x h pixel surface.
    static std::unique_ptr<RenderContext> createHeadless(int w, int h);
    // On an existing window (SDL video must be initialised).
    static std::unique_ptr<RenderContext> createForWindow(SDL_Window* window, bool software);
    ~RenderContext();

    SDL_Renderer* sdl() const { return renderer_; }
    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    void resize(int w, int h);

    // Maps design units to pixels: set by the engine from the director each frame.
    void setView(const Affine& designToPixels) { view_ = designToPixels; }
    const Affine& view() const { return view_; }

    // The part of the target the frame covers, in pixels; beginFrame fills the rest (the
    // bars of a window of another shape) with the bar colour, and drawing is cut to it.
    // The whole target until set.
    void setFrameArea(int x, int y, int w, int h);
    void setBarColor(Color3 c) { bars_ = c; }

    void beginFrame(Color3 clear);
    // A quad of size (w, h) in the node's local space, from local (0, 0), with texture
    // coordinates (u0, v0)-(u1, v1) (v0 at the top of the picture), tinted and faded.
    // `pixels`, the picture `tex` was made from, lets the headless target draw upright
    // quads itself, with the pixels SDL would make.
    // `glyphs`: the quad is of the glyph atlas of these resources, whose pixels are used
    // the same way while the atlas is not laid out anew.
    void drawQuad(SDL_Texture* tex, const Affine& world, float w, float h, float u0, float v0,
                  float u1, float v1, Color3 tint, uint8_t opacity, Texture* pixels = nullptr,
                  const Resources* glyphs = nullptr);
    void drawRect(const Affine& world, float w, float h, Color3 c, uint8_t opacity);
    // An opaque quad of one colour: when it covers the whole target, whatever was drawn
    // before is hidden, so the frame starts again from a clear to `c` and true is
    // returned; false when it does not cover the target (draw it as a quad then).
    bool coverWithColor(const Affine& world, float w, float h, Color3 c);
    void flush();     // submits every pending batch, in order
    void endFrame();  // flush and present
    int batchesThisFrame() const { return batches_; }
    // The tallest texture this renderer takes, pixels; 0 when it names no limit.
    int maxTextureHeight() const;

    // Writes the last drawn frame as a PNG; false on failure, with the reason in
    // shotError() for the caller's one line. On a window the frame is only readable
    // before it is presented: use captureNextFrame.
    bool savePng(const std::string& path);
    const std::string& shotError() const { return shotError_; }
    // Window back end: saves the next frame as a PNG just before it is presented.
    void captureNextFrame(const std::string& path);

private:
    RenderContext() = default;
    struct Box;
    struct Batch;
    struct Batches;
    Batch& batchFor(SDL_Texture* tex, const Box& q);
    void drawDirect(Batch& b);
    std::vector<int> columns_;  // drawDirect's scratch
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // headless target
    SDL_Window* window_ = nullptr;
    int w_ = 0, h_ = 0;
    Affine view_;
    int batches_ = 0;
    int areaX_ = 0, areaY_ = 0, areaW_ = -1, areaH_ = -1;  // -1: the whole target
    Color3 bars_ = Color3::black();
    bool clearPending_ = false;  // coverWithColor: clear before the next batch
    Color3 clearColor_;
    std::unique_ptr<Batches> batch_;
    std::string pendingShot_;
    std::string shotError_;
};

}  // namespace eng
