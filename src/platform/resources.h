// Pictures, atlases and fonts.
//
// Every picture has a density: pixels per design unit. A picture's size in design units is
// its pixel size / density, the same at every screen resolution. Atlas descriptions
// (property lists, format in resources/README.md) give the density of their picture; the
// manifest "pictures.plist" at the resource root gives it for stand-alone pictures; a
// picture in neither uses the director's content scale factor.
//
// Pictures are decoded the first time they are drawn, so headless runs that never draw
// load only sizes; the render back ends make their own copies (GPU textures) from them,
// and on the GPU back end the decoded pixels then go (keepPicturePixels).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render.h"
#include "platform/types.h"

struct SDL_Surface;
struct _TTF_Font;

namespace eng {

class Engine;
class FileService;

// Pictures larger than this many pixels on a side are refused (one log line) before they
// are decoded: a small file can claim a picture of gigabytes.
inline constexpr int kMaxPictureSide = 4096;
// Densities (pixels per design unit) outside this range are refused: too small a density
// makes a picture thousands of units wide, which neither the renderer nor the physics
// world survives.
inline constexpr double kMinDensity = 0.5;
inline constexpr double kMaxDensity = 100;

// What the first 24 bytes of a PNG say about its size, without decoding anything.
enum class PngHeader { Ok, NotPng, TooLarge };
PngHeader pngHeaderSize(const uint8_t* data, size_t size, int& w, int& h);

// Code points of UTF-8 text; each malformed byte reads as U+FFFD.
std::u32string decodeUtf8(const std::string& s);

class Texture {
public:
    Texture() = default;
    // Its Image's release and restore act on this very texture.
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();
    int pixelWidth() const { return pw_; }
    int pixelHeight() const { return ph_; }
    float density() const { return density_; }
    // The pixels to draw from, decoded (once) on the first call, premultiplied; nullptr
    // (one log line) when the picture cannot be read.
    const Image* image();
    // A picture (not a page) whose every pixel is the same opaque colour: true, with the
    // colour. Known once the picture was decoded.
    bool solidColor(Color3* c) const {
        if (solid_) *c = solidColor_;
        return solid_;
    }

private:
    friend class Resources;
    // A page: atlas pictures of one width stacked top to bottom in one texture, so frames
    // of different atlases share draw batches. Empty: the picture at path_ alone.
    struct Part {
        std::string path;
        int y = 0;
    };
    std::vector<Part> parts_;
    int used_ = 0;  // rows of the page taken by parts
    SDL_Surface* composePage();
    // The picture decoded and premultiplied; nullptr (one log line) when it cannot be.
    SDL_Surface* decode();
    std::string path_;
    Image image_;
    int pw_ = 0, ph_ = 0;
    float density_ = 1;
    bool failed_ = false;
    // The pixels went once the renderer held its own copy (Image::release).
    bool released_ = false;
    const bool* picturesMayGo_ = nullptr;  // Resources' setting, see keepPicturePixels
    bool solid_ = false;
    Color3 solidColor_;
};

struct SpriteFrame {
    std::string name;
    Texture* texture = nullptr;
    // Pixel rectangle in the texture.
    int x = 0, y = 0, w = 0, h = 0;
    // Size in design units.
    Size size;
};

// A glyph rasterised into the shared glyph atlas. Pixels of the atlas; the rectangle is
// the glyph's whole line box (font height tall), to be placed at the pen position.
struct Glyph {
    int x = 0, y = 0, w = 0, h = 0;  // w == 0: nothing to draw (a space)
    float advance = 0;               // pixels
};

// A face at a pixel size, as labels use it. Owned by Resources.
struct FontFace {
    _TTF_Font* font = nullptr;
    int pixelSize = 0;
    float height = 0, lineSkip = 0, ascent = 0;  // pixels
    int id = 0;                                  // unique per face and size
};

class PhraseModel;  // phrases.h

class Resources {
public:
    explicit Resources(Engine& engine);
    ~Resources();

    // Loads an atlas description and its picture; frames become available by name.
    // Loading an atlas twice is a no-op. False (one log line) when it cannot be read.
    bool loadAtlas(const std::string& plist);
    // A frame by name, or nullptr (the caller logs).
    const SpriteFrame* frame(const std::string& name);
    // A stand-alone picture as a whole-texture frame, or nullptr.
    const SpriteFrame* image(const std::string& file);
    bool hasFrame(const std::string& name) const;

    // Font file for a system font name that covers every character of `text`.
    std::string fontFileFor(const std::string& fontName, const std::string& text);

    // The face for a system font name at `pixelSize` pixels that covers every character
    // of `text` (falling back to faces that do); nullptr (logged once) when no font opens.
    const FontFace* face(const std::string& fontName, const std::string& text, int pixelSize);
    // A glyph of a face, rasterised into the glyph atlas on first use.
    const Glyph& glyph(const FontFace& face, char32_t codepoint);
    // A glyph's advance, pixels (glyph(...).advance), without rasterising it: measuring a
    // text at the sizes a label tries on the way to the one it keeps needs no pixels.
    float advance(const FontFace& face, char32_t codepoint);
    // Kerning between two codepoints, pixels.
    float kerning(const FontFace& face, char32_t left, char32_t right);
    // The one glyph atlas every label draws from (one batch for all text), with a small
    // opaque white square in it for underlines; nullptr when it cannot be made. Glyphs
    // keep their place when the atlas grows, so quads queued before still show them.
    const Image* glyphImage();
    int glyphAtlasWidth() const;
    int glyphAtlasHeight() const;
    Glyph whitePatch() const;
    // Changes when the atlas had to be cleared; labels lay out again when it does.
    int glyphGeneration() const;
    // Faces open and glyphs in the atlas, for the long-run benchmark.
    int openFaceCount() const;
    int glyphCount() const;

    // The tallest texture the renderer takes (pixels, 0 for no limit): atlas pages loaded
    // from now on stay within it. The engine sets it with each render context.
    void setMaxTextureHeight(int pixels);
    // After a frame was submitted: frees the pixels of atlas pages made again during it.
    void frameDrawn();
    // Whether pictures keep their decoded pixels once the renderer made its own copy of
    // them: false for a renderer that keeps copies (a GPU one), which then frees them (a
    // picture is decoded again if a renderer needs it again); true (the default) for the
    // software one, which draws from them. Set by the engine with each render context;
    // pictures whose pixels went are decoded again when it becomes true.
    void keepPicturePixels(bool keep);

    // The phrase model that Chinese and Japanese lines break by (none: the line-breaking
    // rules alone). The language's owner sets it when it picks the language.
    void setPhraseModel(std::shared_ptr<const PhraseModel> model) { phrases_ = std::move(model); }
    const PhraseModel* phraseModel() const { return phrases_.get(); }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<const PhraseModel> phrases_;
};

}  // namespace eng
