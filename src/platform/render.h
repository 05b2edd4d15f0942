// Drawing. A RenderContext collects transformed, tinted quads into batches, one per picture
// where drawing order allows (a quad joins an earlier batch of its picture when it
// overlaps nothing drawn since, so a field of sprites each carrying a label costs two
// batches, not two per sprite), and hands the list to one back end
// (render_backend.h): the GPU one on SDL's renderer (OpenGL, OpenGL ES, WebGL), or the
// engine's own software one, headless or in a window without OpenGL. Every back end
// filters pictures linearly, with premultiplied alpha. Screenshots read the same pixels
// on all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

namespace eng {

class RenderBackend;
struct DrawBatch;

// Pixels a quad samples: premultiplied ARGB8888, owned by whoever made them (Resources),
// alive until the frame that drew them is submitted. `revision` is unique in the process
// and new whenever the pixels are replaced or rewritten (touch()), so a back end that
// keeps a copy (a GPU texture) knows when to make it again.
struct Image {
    SDL_Surface* pixels = nullptr;
    uint64_t revision = 0;
    void touch();
    // Set by an owner that can make the pixels again (a picture decoded from its file):
    // a back end that keeps its own copy calls release() once it has made it, which may
    // free `pixels`, and restore() when it needs them again (a new renderer), which gives
    // the same picture under the same revision. Unset where the pixels are the only copy
    // (the glyph atlas, written glyph by glyph).
    std::function<void()> release, restore;
};

// `s` as premultiplied ARGB8888, the form every Image holds: `s` itself, premultiplied in
// place, when it is ARGB8888 already, else a converted copy (and `s` is freed); nullptr
// (with SDL's error, `s` freed) when it cannot be made. Takes `s` over either way.
SDL_Surface* premultiplied(SDL_Surface* s);

class RenderContext {
public:
    // Headless: the software back end drawing on a w x h pixel surface.
    static std::unique_ptr<RenderContext> createHeadless(int w, int h);
    // On an existing window (SDL video must be initialised): the GPU back end, or with
    // `software` the engine's own, drawing into the window's surface. nullptr (one log
    // line) when the back end cannot be made.
    static std::unique_ptr<RenderContext> createForWindow(SDL_Window* window, bool software);
    // Tests and benchmarks: any back end.
    explicit RenderContext(std::unique_ptr<RenderBackend> backend);
    ~RenderContext();

    // "software", or the SDL renderer's name ("opengl", "opengles2", ...).
    const char* backendName() const;
    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    // Headless: a new target of w x h. A window: asks the window for its size again.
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
    // A quad of size (w, h) in the node's local space, from local (0, 0), showing the
    // texels (u0, v0)-(u1, v1) of `image` (pixels, v0 at the top of the picture), tinted
    // and faded. nullptr draws the quad in the tint alone.
    void drawQuad(const Image* image, const Affine& world, float w, float h, float u0, float v0,
                  float u1, float v1, Color3 tint, uint8_t opacity);
    void drawRect(const Affine& world, float w, float h, Color3 c, uint8_t opacity);
    // An opaque quad of one colour: when it covers the whole target, whatever was drawn
    // before is hidden, so the frame starts again from a clear to `c` and true is
    // returned; false when it does not cover the target (draw it as a quad then).
    bool coverWithColor(const Affine& world, float w, float h, Color3 c);
    // Drawing from now on is cut to `clip` (pixels; nullptr: no cut beyond the frame's
    // area). What was queued before is submitted first.
    void setClipRect(const SDL_Rect* clip);
    // The cut in force, if any.
    bool clipRect(SDL_Rect* out) const;
    void flush();     // submits every pending batch, in order
    void endFrame();  // flush and present
    int batchesThisFrame() const { return batches_; }
    // The tallest texture the back end takes, pixels; 0 when it names no limit.
    int maxTextureHeight() const;
    // Whether the back end keeps its own copy of every picture it draws (GPU textures),
    // so that the pictures' own pixels may go once it has made it (Image::release).
    bool keepsPictures() const;

    // Writes the last drawn frame as a PNG; false on failure, with the reason in
    // shotError() for the caller's one line. On a GPU window the frame is only readable
    // before it is presented: use captureNextFrame.
    bool savePng(const std::string& path);
    const std::string& shotError() const { return shotError_; }
    // Window: saves the next frame as a PNG just before it is presented.
    void captureNextFrame(const std::string& path);

private:
    struct Box;
    struct Pending;
    struct Batches;
    Pending& batchFor(const Image* image, const Box& q);
    void applyClip();
    std::unique_ptr<RenderBackend> backend_;
    int w_ = 0, h_ = 0;
    Affine view_;
    int batches_ = 0;
    int areaX_ = 0, areaY_ = 0, areaW_ = -1, areaH_ = -1;  // -1: the whole target
    bool clipSet_ = false;
    int clipX_ = 0, clipY_ = 0, clipW_ = 0, clipH_ = 0;
    Color3 bars_ = Color3::black();
    bool clearPending_ = false;  // coverWithColor: clear before the next batch
    Color3 clearColor_;
    std::unique_ptr<Batches> batch_;
    std::string pendingShot_;
    std::string shotError_;
};

}  // namespace eng
