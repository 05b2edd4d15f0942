/*
 * Groups the quads of a frame into batches by picture and replays them on a RenderBackend. A frame
 * runs from beginFrame through drawQuad, drawRect and coverWithColor to endFrame, which flushes,
 * takes a requested screenshot and presents. Quads wait in batch_ until a flush, and a clear of
 * the whole target waits beside them as clearPending_, to go out ahead of the batches. The copy of
 * the back end's size in w_ and h_ decides which quads are dropped, whether a clip is needed and
 * whether a colour covers the target.
 */
#include "platform/render.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/log.h"
#include "platform/render_backend.h"

namespace eng {

void Image::touch() {
    // Starts at 1, so a touched image never carries the default revision 0. Relaxed order is
    // enough because only the uniqueness of the number matters.
    static std::atomic<uint64_t> next{1};
    revision = next.fetch_add(1, std::memory_order_relaxed);
}

// In place where it can be: an atlas page and a premultiplied copy of it side by side
// were a peak of 32 MB more.
SDL_Surface* premultiplied(SDL_Surface* s) {
    if (!s) return nullptr;
    SDL_Surface* out = s;
    // The loop below writes to the pixels without locking, so a surface that needs a lock is
    // converted too, whatever its format.
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(s)) {
        out = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (!out) return nullptr;
    }
    for (int y = 0; y < out->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < out->w; ++x) {
            const Uint32 p = row[x], a = p >> 24;
            if (a == 255) continue;
            // Adding 127 rounds to the nearest: 201 at alpha 128 is 25728, which plain division by
            // 255 would cut to 100, while 25855 / 255 gives 101. A second pass over the same
            // surface would darken it again.
            auto mul = [a](Uint32 c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | mul((p >> 16) & 255) << 16 | mul((p >> 8) & 255) << 8 | mul(p & 255);
        }
    }
    return out;
}

struct RenderContext::Box {
    float x0, y0, x1, y1;
    // Strict comparisons, so boxes that only share an edge do not overlap: 0 to 10 and 10 to 20
    // may stay in freely ordered batches.
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    void add(const Box& o) {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
};

namespace {

// How far back a quad may look for a batch of its picture; bounds the cost per quad.
constexpr int kLookBack = 12;

}  // namespace

// A batch being filled, with the pixel bounds of its quads for the overlap test.
struct RenderContext::Pending {
    DrawBatch batch;
    std::vector<Box> boxes;
    // A placeholder until batchFor sets the first quad's box; growing from zeros would stretch the
    // bounds to the target's origin.
    Box bounds{0, 0, 0, 0};
    bool hits(const Box& q) const {
        // The bounds also span the gaps between quads, so they can only rule a hit out; the single
        // boxes confirm it.
        if (!bounds.overlaps(q)) return false;
        for (const Box& b : boxes)
            if (b.overlaps(q)) return true;
        return false;
    }
};

// Pending batches of the frame, in submission order. The pool is kept between frames so
// steady drawing does not allocate.
struct RenderContext::Batches {
    std::vector<Pending> pool;
    size_t used = 0;
    // Leaves `bounds` from the slot's last use for the caller to overwrite. Growing the pool may
    // move its elements, so a Pending reference must not be kept across this call.
    Pending& fresh(const Image* image) {
        if (used == pool.size()) pool.emplace_back();
        Pending& b = pool[used++];
        // Only the pointer is stored and the picture is read at flush, so the Image must stay in
        // place until then.
        b.batch.image = image;
        b.batch.quads.clear();
        b.boxes.clear();
        return b;
    }
};

RenderContext::RenderContext(std::unique_ptr<RenderBackend> backend)
    : backend_(std::move(backend)), batch_(std::make_unique<Batches>()) {
    backend_->size(w_, h_);
}

// Defined here, where Batches and RenderBackend are complete types, as unique_ptr needs to delete
// them.
RenderContext::~RenderContext() = default;

std::unique_ptr<RenderContext> RenderContext::createHeadless(int w, int h) {
    if (w <= 0 || h <= 0) {
        logLine("render: bad headless size %dx%d", w, h);
        return nullptr;
    }
    auto backend = makeHeadlessSoftwareBackend(w, h);
    if (!backend) return nullptr;
    return std::make_unique<RenderContext>(std::move(backend));
}

std::unique_ptr<RenderContext> RenderContext::createForWindow(SDL_Window* window, bool software) {
    if (!window) return nullptr;
    auto backend = software ? makeWindowSoftwareBackend(window) : makeGpuBackend(window);
    if (!backend) return nullptr;
    return std::make_unique<RenderContext>(std::move(backend));
}

const char* RenderContext::backendName() const {
    return backend_->name();
}

int RenderContext::maxTextureHeight() const {
    return backend_->maxTextureHeight();
}

bool RenderContext::keepsPictures() const {
    return backend_->keepsPictures();
}

void RenderContext::resize(int w, int h) {
    if (w > 0 && h > 0 && (w != w_ || h != h_)) backend_->resize(w, h);
    // Read back even when nothing was resized, since a back end may refuse a size or follow its
    // window. The clip comes after, because clipRect compares the frame area with w_ and h_.
    backend_->size(w_, h_);
    applyClip();
}

void RenderContext::setFrameArea(int x, int y, int w, int h) {
    areaX_ = x;
    areaY_ = y;
    areaW_ = w;
    areaH_ = h;
}

bool RenderContext::clipRect(SDL_Rect* out) const {
    const bool whole = areaW_ < 0 || (areaX_ <= 0 && areaY_ <= 0 && areaX_ + areaW_ >= w_ &&
                                      areaY_ + areaH_ >= h_);
    SDL_Rect area{areaX_, areaY_, areaW_, areaH_};
    if (!clipSet_) {
        if (!whole) *out = area;
        return !whole;
    }
    SDL_Rect clip{clipX_, clipY_, clipW_, clipH_};
    // When clip and area do not meet, the result is an empty rectangle and still true: returning
    // false would make applyClip lift the cut altogether.
    if (whole)
        *out = clip;
    else if (!SDL_IntersectRect(&clip, &area, out))
        *out = {clip.x, clip.y, 0, 0};
    return true;
}

void RenderContext::applyClip() {
    SDL_Rect r;
    backend_->setClip(clipRect(&r) ? &r : nullptr);
}

void RenderContext::setClipRect(const SDL_Rect* clip) {
    // Queued quads and a pending clear carry no clip of their own, so they must go out under the
    // old one.
    flush();
    clipSet_ = clip != nullptr;
    if (clip) {
        clipX_ = clip->x;
        clipY_ = clip->y;
        clipW_ = clip->w;
        clipH_ = clip->h;
    }
    applyClip();
}

void RenderContext::beginFrame(Color3 clear) {
    batches_ = 0;
    batch_->used = 0;
    clearPending_ = false;
    clipSet_ = false;
    backend_->size(w_, h_);
    // Last frame's clip has to go first, or the bars would be filled only inside it.
    backend_->setClip(nullptr);
    SDL_Rect area;
    if (!clipRect(&area)) {
        // Filled with the first batch: a picture covering the screen (coverWithColor) may
        // replace the colour before anything is drawn, and the frame is then filled once.
        clearPending_ = true;
        clearColor_ = clear;
        return;
    }
    backend_->fill(nullptr, bars_);
    // Scenery laid out past the frame's edges must not show in the bars.
    backend_->fill(&area, clear);
    backend_->setClip(&area);
}

bool RenderContext::coverWithColor(const Affine& world, float w, float h, Color3 c) {
    // Under a clip rectangle what was drawn outside it stays visible.
    SDL_Rect unused;
    if (clipRect(&unused)) return false;
    Affine m = view_ * world;
    if (m.b != 0 || m.c != 0) return false;
    // A mirrored transform can swap the corners, hence min and max: (0, 720) and (1280, 0) still
    // cover a 1280 x 720 target.
    Vec2 p0 = m.apply({0, 0}), p1 = m.apply({w, h});
    if (std::min(p0.x, p1.x) > 0 || std::min(p0.y, p1.y) > 0 || std::max(p0.x, p1.x) < w_ ||
        std::max(p0.y, p1.y) < h_)
        return false;
    batch_->used = 0;  // hidden: never submitted
    // Also right after a flush in mid-frame: the next flush then fills over the batches already
    // submitted.
    clearPending_ = true;
    clearColor_ = c;
    return true;
}

void RenderContext::drawQuad(const Image* image, const Affine& world, float w, float h, float u0,
                             float v0, float u1, float v1, Color3 tint, uint8_t opacity) {
    if (opacity == 0) return;
    const Affine m = view_ * world;
    // Local y grows upwards: (0, h) is the picture's top-left corner (u0, v0).
    Quad quad{{m.apply({0, h}), m.apply({w, h}), m.apply({w, 0}), m.apply({0, 0})},
              u0,
              v0,
              u1,
              v1,
              SDL_Color{tint.r, tint.g, tint.b, opacity}};
    const Vec2* p = quad.p;
    Box q{p[0].x, p[0].y, p[0].x, p[0].y};
    // For a turned quad this box is larger than the quad, which can cost an extra batch but never
    // a wrong drawing order.
    for (int i = 1; i < 4; ++i) q.add({p[i].x, p[i].y, p[i].x, p[i].y});
    if (q.x1 <= 0 || q.y1 <= 0 || q.x0 >= w_ || q.y0 >= h_) return;  // off the target
    Pending& b = batchFor(image, q);
    b.batch.quads.push_back(quad);
    b.boxes.push_back(q);
    b.bounds.add(q);
}

RenderContext::Pending& RenderContext::batchFor(const Image* image, const Box& q) {
    Batches& all = *batch_;
    // Walks back from the newest batch. With sprite and label batches pending, a new sprite clear
    // of the labels passes them and joins the first batch; one that touches a label stops there
    // and opens a third.
    for (size_t k = all.used, seen = 0; k-- > 0 && seen < kLookBack; ++seen) {
        Pending& b = all.pool[k];
        // Tested before the overlap, since quads within one batch keep their order. Plain
        // rectangles share nullptr and so batch together.
        if (b.batch.image == image) return b;
        if (b.hits(q)) break;  // must stay drawn after b
    }
    Pending& b = all.fresh(image);
    b.bounds = q;
    return b;
}

void RenderContext::drawRect(const Affine& world, float w, float h, Color3 c, uint8_t opacity) {
    drawQuad(nullptr, world, w, h, 0, 0, 1, 1, c, opacity);
}

void RenderContext::flush() {
    // Done even with no batch queued, so an empty frame is still cleared.
    if (clearPending_) {
        backend_->fill(nullptr, clearColor_);
        clearPending_ = false;
    }
    Batches& all = *batch_;
    for (size_t k = 0; k < all.used; ++k) {
        const DrawBatch& b = all.pool[k].batch;
        if (b.quads.empty()) continue;
        backend_->draw(b);
        ++batches_;
    }
    all.used = 0;
}

void RenderContext::endFrame() {
    flush();
    // After the flush, so the picture is complete, and before present. The request is dropped
    // after one attempt, successful or not.
    if (!pendingShot_.empty()) {
        savePng(pendingShot_);
        pendingShot_.clear();
    }
    backend_->present();
}

void RenderContext::captureNextFrame(const std::string& path) {
    // A later call before the frame ends replaces the path; an empty one cancels the request.
    pendingShot_ = path;
}

// Does not flush: quads still queued are missing from the picture.
bool RenderContext::savePng(const std::string& path) {
    shotError_.clear();
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot || !backend_->read(shot)) {
        shotError_ = std::string("cannot read the frame: ") + SDL_GetError();
        logDebug("screenshot: %s", shotError_.c_str());
        if (shot) SDL_FreeSurface(shot);
        return false;
    }
    const int rc = IMG_SavePNG(shot, path.c_str());
    SDL_FreeSurface(shot);
    if (rc != 0) {
        shotError_ = IMG_GetError();
        logDebug("screenshot: cannot write %s: %s", path.c_str(), shotError_.c_str());
        return false;
    }
    return true;
}

}  // namespace eng
