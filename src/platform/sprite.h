// Sprites: a textured quad from an atlas frame or a stand-alone picture, tinted by the
// node's colour and faded by its opacity. The content size is the picture's size in
// design units, the same at every content scale. The anchor defaults to (0.5, 0.5).
#pragma once

#include "platform/node.h"

namespace eng {

struct SpriteFrame;

class Sprite : public Node {
public:
    // From an atlas frame name ("square.png"), looked up among the loaded atlases.
    // A missing frame logs one line and yields an empty 1 x 1 sprite (never nullptr).
    static std::shared_ptr<Sprite> createWithFrame(Engine& engine, const std::string& frame);
    // From a stand-alone picture file ("b_setting.png"), resolved through the file service.
    static std::shared_ptr<Sprite> createWithImage(Engine& engine, const std::string& file);

    explicit Sprite(Engine& engine);
    // Swap the picture, keeping transform, colour and opacity.
    void setFrame(const std::string& frame);
    void setImage(const std::string& file);

    const char* typeName() const override { return "Sprite"; }
    std::string frameName() const override { return pictureName_; }
    void draw(RenderContext& ctx, const Affine& world) override;

    const SpriteFrame* spriteFrame() const { return frame_; }

private:
    const SpriteFrame* frame_ = nullptr;  // owned by the engine's Resources
    std::string pictureName_;
};

}  // namespace eng
