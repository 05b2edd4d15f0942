/*
 * Draws a node as one textured quad: setting a picture looks its frame up by name in the engine's
 * Resources and sizes the node to it, and each draw reads that frame.
 */
#include "platform/sprite.h"

#include "platform/engine.h"

namespace eng {

Sprite::Sprite(Engine& engine) : Node(engine) {
    setAnchor({0.5f, 0.5f});
    setContentSize({1, 1});
}

std::shared_ptr<Sprite> Sprite::createWithFrame(Engine& engine, const std::string& frame) {
    auto s = std::make_shared<Sprite>(engine);
    s->setFrame(frame);
    return s;
}

std::shared_ptr<Sprite> Sprite::createWithImage(Engine& engine, const std::string& file) {
    auto s = std::make_shared<Sprite>(engine);
    s->setImage(file);
    return s;
}

void Sprite::setFrame(const std::string& frame) {
    pictureName_ = frame;
    frame_ = engine().resources().frame(frame);
    // Every sprite of a missing frame would say it again: once per name.
    if (!frame_ && engine().files().firstTime("frame " + frame))
        logLine("sprite: no atlas frame named %s", frame.c_str());
    // Replaces whatever content size the node had, so a custom size must be set again after a
    // swap.
    setContentSize(frame_ ? frame_->size : Size{1, 1});
}

void Sprite::setImage(const std::string& file) {
    pictureName_ = file;
    frame_ = engine().resources().image(file);
    if (!frame_ && engine().files().firstTime("picture " + file))
        logLine("sprite: picture %s cannot be found", file.c_str());
    setContentSize(frame_ ? frame_->size : Size{1, 1});
}

void Sprite::draw(RenderContext& ctx, const Affine& world) {
    if (!frame_ || !frame_->texture) return;
    Texture& t = *frame_->texture;
    // Must come before solidColor() below, whose answer is known only once the picture has been
    // decoded.
    const Image* image = t.image();
    if (!image) return;
    Size s = contentSize();
    // A picture of one opaque colour over the whole screen is a clear.
    Color3 solid;
    if (opacity() == 255 && t.solidColor(&solid)) {
        Color3 tint = color();
        // Integer product, rounded down: 200 tinted by 128 gives 25600 / 255 = 100, while a tint
        // of 255 changes nothing.
        auto mod = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a * b / 255); };
        if (ctx.coverWithColor(world, s.width, s.height,
                               {mod(solid.r, tint.r), mod(solid.g, tint.g), mod(solid.b, tint.b)}))
            return;
    }
    // The source rectangle is passed as two corners: x 10 with w 32 spans 10 to 42.
    ctx.drawQuad(image, world, s.width, s.height, float(frame_->x), float(frame_->y),
                 float(frame_->x + frame_->w), float(frame_->y + frame_->h), color(), opacity());
}

}  // namespace eng
