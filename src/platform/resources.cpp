#include "platform/resources.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "platform/engine.h"

namespace eng {

// --- textures ----------------------------------------------------------------------------

Texture::~Texture() {
    if (image_.pixels) SDL_FreeSurface(image_.pixels);
}

// Whether every pixel of `s` (ARGB8888) is the same opaque colour, and which.
static bool oneOpaqueColour(SDL_Surface* s, Color3* c) {
    if (s->w <= 0 || s->h <= 0) return false;
    const auto* row0 = static_cast<const Uint32*>(s->pixels);
    const Uint32 first = row0[0];
    bool one = (first >> 24) == 255;
    for (int y = 0; one && y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; one && x < s->w; ++x) one = row[x] == first;
    }
    *c = {static_cast<uint8_t>(first >> 16), static_cast<uint8_t>(first >> 8),
          static_cast<uint8_t>(first)};
    return one;
}

SDL_Surface* Texture::decode() {
    SDL_Surface* decoded = parts_.empty() ? IMG_Load(path_.c_str()) : composePage();
    if (!decoded) {
        logLine("picture %s cannot be read: %s", path_.c_str(), IMG_GetError());
        return nullptr;
    }
    SDL_Surface* px = premultiplied(decoded);
    if (!px) logLine("picture %s cannot be converted: %s", path_.c_str(), SDL_GetError());
    return px;
}

const Image* Texture::image() {
    if (image_.pixels || released_) return &image_;
    if (failed_) return nullptr;  // one log line, not one a frame
    image_.pixels = decode();
    if (!image_.pixels) {
        failed_ = true;
        return nullptr;
    }
    image_.touch();
    if (parts_.empty()) solid_ = oneOpaqueColour(image_.pixels, &solidColor_);
    if (!image_.release) {
        image_.release = [this] {
            if (picturesMayGo_ && *picturesMayGo_ && image_.pixels) {
                SDL_FreeSurface(image_.pixels);
                image_.pixels = nullptr;
                released_ = true;
            }
        };
        image_.restore = [this] {
            if (!released_) return;
            released_ = false;
            image_.pixels = decode();  // the same picture: its revision stays
            if (!image_.pixels) failed_ = true;
        };
    }
    return &image_;
}

// Stacks the page's pictures into one transparent surface, each at the row pageFor gave it. The
// caller owns the result; null means the surface could not be created, not that a picture was
// missing.
SDL_Surface* Texture::composePage() {
    SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, pw_, ph_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!page) return nullptr;
    SDL_FillRect(page, nullptr, 0);  // rows no part covers stay transparent
    for (const Part& part : parts_) {
        SDL_Surface* picture = IMG_Load(part.path.c_str());
        if (!picture) {
            // Its frames draw nothing; the other atlases of the page still work.
            logLine("picture %s cannot be read: %s", part.path.c_str(), IMG_GetError());
            continue;
        }
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);  // copy the pixels, alpha too
        // Parts share the page's width, so each starts at column 0 and differs only in its row.
        SDL_Rect at{0, part.y, picture->w, picture->h};
        SDL_BlitSurface(picture, nullptr, page, &at);
        SDL_FreeSurface(picture);
    }
    return page;
}

// Reads a picture's size from the first 24 bytes of a PNG. `w` and `h` are written for Ok and also
// for TooLarge, so callers can log the size they refuse; NotPng leaves them alone.
PngHeader pngHeaderSize(const uint8_t* hdr, size_t size, int& w, int& h) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 24 || !std::equal(sig, sig + 8, hdr) ||
        std::string(reinterpret_cast<const char*>(hdr + 12), 4) != "IHDR")
        return PngHeader::NotPng;
    // Big-endian 32-bit read: bytes 00 00 02 80 give 640. Each byte is widened before the shift so
    // that a high bit never lands in a signed int.
    auto be = [&](int o) {
        return (uint32_t(hdr[o]) << 24) | (uint32_t(hdr[o + 1]) << 16) |
               (uint32_t(hdr[o + 2]) << 8) | uint32_t(hdr[o + 3]);
    };
    uint32_t pw = be(16), ph = be(20);
    // Values above 0x7fffffff would turn negative in the casts below and slip under the size
    // limit.
    if (pw == 0 || ph == 0 || pw > 0x7fffffffu || ph > 0x7fffffffu) return PngHeader::NotPng;
    w = int(pw);
    h = int(ph);
    return w > kMaxPictureSide || h > kMaxPictureSide ? PngHeader::TooLarge : PngHeader::Ok;
}

namespace {

// Pages of atlas pictures: at most this many rows, and a power of two tall, so that a
// frame's texture coordinates (row / page height) are exact in floating point.
constexpr int kMaxPageHeight = 4096;

// Smallest power of two that holds `rows`: 600 gives 1024, 1024 stays 1024, and 0 gives 1.
int pageHeightFor(int rows) {
    int h = 1;
    while (h < rows) h *= 2;
    return h;
}

// Width and height from a PNG's header file, without decoding the picture.
// A pipe or device in the picture's place is no PNG (and never blocks the game).
PngHeader pngSize(const std::string& path, int& w, int& h) {
    std::string why;
    int fd = openRegularFile(path, why);
    if (fd < 0) return PngHeader::NotPng;
    unsigned char hdr[24];
    ssize_t n = ::read(fd, hdr, sizeof hdr);
    ::close(fd);
    if (n != ssize_t(sizeof hdr)) return PngHeader::NotPng;
    return pngHeaderSize(hdr, sizeof hdr, w, h);
}

// Both ends are allowed. A NaN fails both comparisons and so counts as out of range.
bool densityOk(double d) {
    return d >= kMinDensity && d <= kMaxDensity;
}

// Lets loadAtlas warn about a coordinate of another type, which asInt would otherwise convert
// without a word.
bool isNumber(const Value& v) {
    return v.type() == Value::Type::Integer || v.type() == Value::Type::Real;
}

// Keeps the trailing slash so a file name can be appended directly: "a/b.plist" gives "a/", and a
// bare "b.plist" gives an empty string.
std::string dirOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What a system font name asks for, in terms of the faces we have.
struct FontWish {
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int width = FC_WIDTH_NORMAL;
};

// Picks a family, weight and width from style words found anywhere in the name, ignoring case; the
// family the name itself mentions is not looked at. Bold words win over light ones and light over
// medium, so "semibold" counts as bold, and a name with none of them gets Liberation Sans regular.
FontWish wishFor(const std::string& name) {
    std::string lower;
    // tolower is undefined for negative values, which a plain char of a non-ASCII name can be.
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* w) { return lower.find(w) != std::string::npos; };
    FontWish wish;
    bool bold = has("bold") || has("heavy") || has("black");
    bool light = !bold && (has("light") || has("thin"));
    bool medium = !bold && !light && has("medium");
    // Tested first because it fixes the width as well; within it only bold matters, and light or
    // medium are treated as the normal weight.
    if (has("condensed")) {
        wish.family = "DejaVu Sans";
        wish.width = FC_WIDTH_CONDENSED;
        wish.weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_BOOK;
    } else if (light) {
        wish.family = "DejaVu Sans";
        wish.weight = FC_WEIGHT_EXTRALIGHT;
    } else if (medium) {
        wish.family = "DejaVu Sans";  // heavier than Liberation's regular, lighter than bold
        wish.weight = FC_WEIGHT_BOOK;
    } else {
        wish.family = "Liberation Sans";
        wish.weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    }
    return wish;
}

}  // namespace

// Malformed bytes become U+FFFD, one per byte, so text never reads past its end.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte's high bits give the sequence length: 0xE2 >> 4 is 14, so 3 bytes. A stray
        // continuation byte such as 0x82 matches no case and gets 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length test keeps the reads of s[i + k] below inside the string when a sequence is
        // cut off at its end.
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask strips the length bits of the lead byte. For E2 82 AC: 0xE2 & 0x0F is 2, adding
        // 0x02 makes 0x82, adding 0x2C makes 0x20AC, the euro sign.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// --- the implementation ------------------------------------------------------------------

struct Resources::Impl {
    explicit Impl(Engine& e) : engine(e) {}
    Engine& engine;
    // Owns the Texture objects, pages included; the raw pointers in frames, `pages` and `onPage`
    // point into it, so entries must not be erased while those are in use.
    std::map<std::string, std::unique_ptr<Texture>> textures;  // by full path
    // frame() and image() hand out pointers to the values of these two maps. They survive
    // rehashing, since unordered_map does not move its elements, but erasing an entry would leave
    // callers with a dangling pointer.
    std::unordered_map<std::string, SpriteFrame> frames;       // atlas frames by name
    std::unordered_map<std::string, SpriteFrame> images;       // stand-alone, by file name
    // Names already dealt with: atlases that loaded, and pictures that could not be, so a missing
    // picture is not looked up on disk at each request.
    std::set<std::string> atlases, missingImages;

    bool manifestRead = false;
    std::optional<float> defaultDensity;
    std::unordered_map<std::string, float> densityOf;

    // Fonts: candidates per font name (best first), opened faces per file, index and size.
    struct Candidate {
        std::string file;
        int index = 0;
        // A reference owned by this entry and released in ~Impl. Copying a Candidate does not add
        // a reference, so callers work with the list in place.
        FcCharSet* charset = nullptr;
    };
    std::unordered_map<std::string, std::vector<Candidate>> candidates;
    // Keyed by file, index and pixel size. A face that failed to open stays here with a null font,
    // so the failure is logged once.
    std::map<std::tuple<std::string, int, int>, std::unique_ptr<FontFace>> faces;
    bool ttfReady = false, fontsBroken = false;
    int nextFaceId = 1;

    // Glyph atlas: shelves packed left to right, top to bottom. Its pixels are held here
    // and the surface only points at them, so that growing keeps the rows it has where
    // they are (see growAtlas).
    SDL_Surface* atlas = nullptr;
    void* atlasPixels = nullptr;
    Image atlasImage;  // the atlas as the back ends see it
    int shelfX = 0, shelfY = 0, shelfH = 0, generation = 0;
    std::unordered_map<uint64_t, Glyph> glyphs;
    // Kerning of (face, left, right): a label is measured again whenever its text changes,
    // a block's number on every hit, and SDL_ttf's own look-up was half of that.
    std::unordered_map<uint64_t, float> kerning;
    // Advances by face and codepoint, apart from the atlas: they outlive its clearing.
    std::unordered_map<uint64_t, float> advances;
    // Pixels replaced while quads of this frame may still name them: freed after it.
    std::vector<SDL_Surface*> retired;

    ~Impl();
    Texture* texture(const std::string& path, int w, int h, float density);
    // The page an atlas picture of w x h pixels goes on, and its first row there in y.
    Texture* pageFor(const std::string& path, int w, int h, float density, int& y);
    std::vector<Texture*> pages;     // owned by textures
    int pageLimit = kMaxPageHeight;  // rows a page may take on the current renderer
    bool picturesMayGo = false;      // keepPicturePixels(false)
    std::map<std::string, std::pair<Texture*, int>> onPage;  // atlas picture -> page, row
    void readManifest();
    std::vector<Candidate>& candidatesFor(const std::string& name);
    bool ensureAtlas();
    bool growAtlas(int rows);
    void clearAtlas();
    bool place(int w, int h, int& x, int& y);
};

Resources::Impl::~Impl() {
    for (auto& [key, f] : faces)
        if (f->font) TTF_CloseFont(f->font);
    for (auto& [name, list] : candidates)
        for (auto& c : list) FcCharSetDestroy(c.charset);
    for (SDL_Surface* t : retired) SDL_FreeSurface(t);
    if (atlas) SDL_FreeSurface(atlas);
    std::free(atlasPixels);
    if (ttfReady) TTF_Quit();
}

Resources::Resources(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it.
Resources::~Resources() = default;

Texture* Resources::Impl::pageFor(const std::string& path, int w, int h, float density, int& y) {
    if (auto it = onPage.find(path); it != onPage.end()) {
        y = it->second.second;
        return it->second.first;
    }
    Texture* page = nullptr;
    for (Texture* p : pages)
        if (p->pw_ == w && p->density_ == density && p->used_ + h <= pageLimit) page = p;
    if (!page) {
        if (h > pageLimit) {  // too tall to share a page: on its own, as a picture
            y = 0;
            return texture(path, w, h, density);
        }
        page = texture("\x01page " + std::to_string(pages.size()), w, 0, density);
        pages.push_back(page);
    }
    y = page->used_;
    page->parts_.push_back({path, y});
    page->used_ += h;
    if (page->image_.pixels || page->released_) {
        // Already drawn with fewer parts: built again when next drawn. Frames already
        // handed out keep working, since their coordinates are taken at draw time.
        if (page->image_.pixels) retired.push_back(page->image_.pixels);
        page->image_.pixels = nullptr;
        page->released_ = false;
    }
    page->ph_ = pageHeightFor(page->used_);
    page->failed_ = false;
    onPage[path] = {page, y};
    return page;
}

Texture* Resources::Impl::texture(const std::string& path, int w, int h, float density) {
    auto& slot = textures[path];
    if (!slot) {
        slot.reset(new Texture());
        slot->path_ = path;
        slot->pw_ = w;
        slot->ph_ = h;
        slot->density_ = density;
        slot->picturesMayGo_ = &picturesMayGo;
    }
    return slot.get();
}

// --- atlases -----------------------------------------------------------------------------

bool Resources::loadAtlas(const std::string& plist) {
    // Loading twice is harmless. A name is recorded only after success, so an atlas that failed
    // can be tried again.
    if (impl_->atlases.count(plist)) return true;
    FileService& files = impl_->engine.files();
    std::optional<Value> doc = readPlistFile(files, plist);
    if (!doc) return false;  // readPlistFile logged
    std::string full = files.fullPathFor(plist);
    std::string picture = (*doc)["texture"].asString();
    double density = (*doc)["density"].asDouble();
    if (picture.empty() || density <= 0) {
        logLine("atlas %s: needs a texture and a positive density", plist.c_str());
        return false;
    }
    if (!densityOk(density)) {
        logLine("atlas %s: density %g lies outside %g ... %g; not loaded", plist.c_str(), density,
                kMinDensity, kMaxDensity);
        return false;
    }
    // The picture is named relative to the folder of the atlas file, not to the search paths.
    std::string picturePath = dirOf(full) + picture;
    int pw = 0, ph = 0;
    // Only the header is read here, which keeps loading cheap and gives the bounds that frames are
    // checked against.
    PngHeader header = pngSize(picturePath, pw, ph);
    if (header == PngHeader::TooLarge) {
        logLine("atlas %s: picture %s is %d x %d pixels, more than %d on a side; not loaded",
                plist.c_str(), picturePath.c_str(), pw, ph, kMaxPictureSide);
        return false;
    }
    if (header != PngHeader::Ok) {
        logLine("atlas %s: picture %s is missing or not a PNG", plist.c_str(), picturePath.c_str());
        return false;
    }
    int pageY = 0;
    // Placed after the checks above, so a rejected atlas takes up no rows on a page.
    Texture* tex = impl_->pageFor(picturePath, pw, ph, float(density), pageY);
    for (const auto& [name, v] : (*doc)["frames"].asMap()) {
        SpriteFrame f;
        f.name = name;
        f.texture = tex;
        f.x = v["x"].asInt();
        f.y = v["y"].asInt();
        f.w = v["w"].asInt();
        f.h = v["h"].asInt();
        if (!isNumber(v["x"]) || !isNumber(v["y"]) || !isNumber(v["w"]) || !isNumber(v["h"]))
            logLine(
                "atlas %s: frame %s gives a coordinate that is not a number; read as %d, "
                "%d, %d x %d",
                plist.c_str(), name.c_str(), f.x, f.y, f.w, f.h);
        // Compared by subtraction: x + w of a hostile file can pass the int range.
        if (f.w <= 0 || f.h <= 0 || f.x < 0 || f.y < 0 || f.w > pw - f.x || f.h > ph - f.y) {
            logLine("atlas %s: frame %s lies outside its picture; skipped", plist.c_str(),
                    name.c_str());
            continue;
        }
        // Size in design units: 64 pixels at density 2 make 32.
        f.size = {float(f.w / density), float(f.h / density)};
        // Moves the frame from its picture's rows to the page's: row 10 of a picture placed at 300
        // becomes 310. This must follow the bounds check, which is in the picture's own rows.
        f.y += pageY;
        // A frame name already known is overwritten in place, so pointers handed out before now
        // see the new frame.
        impl_->frames[name] = f;
    }
    impl_->atlases.insert(plist);
    return true;
}

// Null for an unknown name. The pointer refers to the stored entry, so callers must not free it.
const SpriteFrame* Resources::frame(const std::string& name) {
    auto it = impl_->frames.find(name);
    return it == impl_->frames.end() ? nullptr : &it->second;
}

bool Resources::hasFrame(const std::string& name) const {
    return impl_->frames.count(name) > 0;
}

// --- stand-alone pictures ----------------------------------------------------------------

void Resources::Impl::readManifest() {
    manifestRead = true;
    FileService& files = engine.files();
    // Without the manifest every picture is read at the default density: worth a line.
    std::optional<Value> doc = readPlistFile(files, "pictures.plist");
    if (!doc) return;
    const Value& all = (*doc)["density"];
    if (!all.isNull() && densityOk(all.asDouble()))
        defaultDensity = float(all.asDouble());
    else if (!all.isNull())
        logLine("pictures.plist: density %g lies outside %g ... %g; ignored", all.asDouble(),
                kMinDensity, kMaxDensity);
    for (const auto& [name, v] : (*doc)["pictures"].asMap()) {
        if (densityOk(v.asDouble()))
            densityOf[name] = float(v.asDouble());
        else
            logLine("pictures.plist: density %g of %s lies outside %g ... %g; ignored",
                    v.asDouble(), name.c_str(), kMinDensity, kMaxDensity);
    }
}

// Gives a stand-alone picture as a frame covering all of it, remembering both success and failure
// by file name. The density comes from the picture's own manifest entry, else the manifest's
// default, else the director's scale. It is settled on the first request; a later change of scale
// does not alter a frame already cached.
const SpriteFrame* Resources::image(const std::string& file) {
    auto it = impl_->images.find(file);
    if (it != impl_->images.end()) return &it->second;
    if (impl_->missingImages.count(file)) return nullptr;
    if (!impl_->manifestRead) impl_->readManifest();
    std::string path = impl_->engine.files().fullPathFor(file);
    int pw = 0, ph = 0;
    PngHeader header = path.empty() ? PngHeader::NotPng : pngSize(path, pw, ph);
    if (header == PngHeader::TooLarge) {
        logLine("picture %s is %d x %d pixels, more than %d on a side; not loaded", file.c_str(),
                pw, ph, kMaxPictureSide);
        impl_->missingImages.insert(file);
        return nullptr;
    }
    bool known = header == PngHeader::Ok;
    if (!known && !path.empty()) {
        // Not a PNG: decode it once for its size.
        if (SDL_Surface* s = IMG_Load(path.c_str())) {
            pw = s->w;
            ph = s->h;
            known = true;
            SDL_FreeSurface(s);
        }
    }
    if (!known) {
        impl_->missingImages.insert(file);
        return nullptr;
    }
    float density = impl_->engine.director().contentScaleFactor();
    if (auto d = impl_->densityOf.find(file); d != impl_->densityOf.end())
        density = d->second;
    else if (impl_->defaultDensity)
        density = *impl_->defaultDensity;
    // Guards the divisions below against a scale of zero or less.
    if (density <= 0) density = 1;
    SpriteFrame f;
    f.name = file;
    f.texture = impl_->texture(path, pw, ph, density);
    f.w = pw;
    f.h = ph;
    // A picture 200 pixels wide at density 2 measures 100 design units.
    f.size = {pw / density, ph / density};
    // The address is that of the map's own copy, not of the local `f`.
    return &(impl_->images[file] = f);
}

// --- fonts -------------------------------------------------------------------------------

std::vector<Resources::Impl::Candidate>& Resources::Impl::candidatesFor(const std::string& name) {
    // Asks fontconfig once per font name and keeps the sorted result, even an empty one, so the
    // log line for a name without fonts appears once.
    auto it = candidates.find(name);
    if (it != candidates.end()) return it->second;
    std::vector<Candidate>& list = candidates[name];
    FontWish wish = wishFor(name);
    FcPattern* pat = FcPatternCreate();
    // Fallbacks after the wished family: they cover Cyrillic, Greek, Chinese, Japanese.
    for (const char* fam : {wish.family.c_str(), "DejaVu Sans", "Liberation Sans",
                            "Noto Sans CJK SC", "Noto Sans CJK JP", "sans-serif"})
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam));
    FcPatternAddInteger(pat, FC_WEIGHT, wish.weight);
    FcPatternAddInteger(pat, FC_WIDTH, wish.width);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    // FcFalse asks for the untrimmed list: fonts that add no new characters stay in, which matters
    // because fontFileFor wants one file covering a whole text.
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    if (set) {
        // The cap bounds how many character sets fontFileFor may have to search for a text that no
        // font covers.
        for (int i = 0; i < set->nfont && list.size() < 24; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            FcCharSet* cs = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs);
            // `file` points into the font set, so it is copied before the set is destroyed.
            std::string f = reinterpret_cast<const char*>(file);
            if (f.size() < 4 ||
                (f.substr(f.size() - 4) != ".ttf" && f.substr(f.size() - 4) != ".ttc" &&
                 f.substr(f.size() - 4) != ".otf"))
                continue;
            // The copy keeps the character set alive after the font set goes. A font that reports
            // none gets an empty set, so later calls need no null check, and it is passed over for
            // any text with visible characters.
            list.push_back({f, index, cs ? FcCharSetCopy(cs) : FcCharSetCreate()});
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pat);
    if (list.empty()) logLine("font %s: no installed font found", name.c_str());
    return list;
}

// Picks the best candidate that covers the whole text, so a label is not mixed from several fonts.
// Empty when no font is installed; if no candidate covers everything, the best match is used and
// some characters may be missing.
std::string Resources::fontFileFor(const std::string& fontName, const std::string& text) {
    auto& list = impl_->candidatesFor(fontName);
    if (list.empty()) return "";
    std::u32string cps = decodeUtf8(text);
    for (auto& c : list) {
        bool all = true;
        // Spaces and control characters are skipped, since they need no picture; an empty text
        // therefore takes the first candidate.
        for (char32_t cp : cps)
            if (cp > 0x20 && !FcCharSetHasChar(c.charset, cp)) {
                all = false;
                break;
            }
        // A face inside a collection is marked by its index, as in "x.ttc#2", which face() takes
        // apart again.
        if (all) return c.file + (c.index ? "#" + std::to_string(c.index) : "");
    }
    return list.front().file;
}

// Opens, or finds already open, the face for a font name, a text and a pixel size. The text
// matters: two labels with the same font name can get different files. Null means no usable font;
// otherwise the face stays owned by the cache.
const FontFace* Resources::face(const std::string& fontName, const std::string& text, int px) {
    // After one failed start of SDL_ttf, no further attempt is made and no further line is logged.
    if (impl_->fontsBroken) return nullptr;
    if (!impl_->ttfReady) {
        if (TTF_Init() != 0) {
            logLine("fonts: SDL_ttf cannot start: %s", TTF_GetError());
            impl_->fontsBroken = true;
            return nullptr;
        }
        impl_->ttfReady = true;
    }
    std::string spec = fontFileFor(fontName, text);
    if (spec.empty()) return nullptr;
    int index = 0;
    if (auto hash = spec.find('#'); hash != std::string::npos) {
        index = std::atoi(spec.c_str() + hash + 1);
        spec.resize(hash);
    }
    // Clamped before the key is formed, so sizes 0 and 1 share one face.
    px = std::clamp(px, 1, 1024);
    auto& slot = impl_->faces[{spec, index, px}];
    if (!slot) {
        slot = std::make_unique<FontFace>();
        slot->font = TTF_OpenFontIndex(spec.c_str(), px, index);
        slot->pixelSize = px;
        // Ids are never reused, which lets the glyph and kerning keys stand for one face for good.
        slot->id = impl_->nextFaceId++;
        if (!slot->font) {
            logLine("font %s cannot be opened: %s", spec.c_str(), TTF_GetError());
        } else {
            slot->height = float(TTF_FontHeight(slot->font));
            slot->lineSkip = float(TTF_FontLineSkip(slot->font));
            slot->ascent = float(TTF_FontAscent(slot->font));
        }
    }
    return slot->font ? slot.get() : nullptr;
}

float Resources::kerning(const FontFace& face, char32_t left, char32_t right) {
    // Code points take 21 bits; face ids stay far below 2^22.
    uint64_t key =
        (uint64_t(face.id) << 42) | (uint64_t(left & 0x1fffff) << 21) | (right & 0x1fffff);
    // A single look-up serves both cases: the font is asked only when the pair was not there yet.
    auto [it, added] = impl_->kerning.try_emplace(key, 0.0f);
    if (added) it->second = float(TTF_GetFontKerningSizeGlyphs32(face.font, left, right));
    return it->second;
}

float Resources::advance(const FontFace& face, char32_t cp) {
    uint64_t key = (uint64_t(face.id) << 32) | cp;
    auto [it, added] = impl_->advances.try_emplace(key, 0.0f);
    if (added) {
        int minx, maxx, miny, maxy, adv;
        if (TTF_GlyphMetrics32(face.font, cp, &minx, &maxx, &miny, &maxy, &adv) == 0)
            it->second = float(adv);
    }
    return it->second;
}

// --- the glyph atlas ---------------------------------------------------------------------

namespace {
// The width is fixed and the atlas grows in rows only, so a glyph's pixel position stays the same
// when it grows.
constexpr int kAtlasWidth = 1024;
constexpr int kAtlasMaxHeight = 4096;
// The atlas grows by this many rows when it runs out (1 MB), not by doubling: a long
// session that meets a few new glyphs late would otherwise take 4 or 8 MB more for them.
constexpr int kAtlasGrowRows = 256;
// Empty pixels to the right of and below each glyph, so filtered sampling at its edge does not
// pick up a neighbour.
constexpr int kPad = 1;
}  // namespace

bool Resources::Impl::ensureAtlas() {
    if (atlas) return true;
    if (!growAtlas(kAtlasGrowRows)) return false;
    clearAtlas();
    return true;
}

// The atlas made `rows` tall: the rows it had keep their pixels, the new ones are
// cleared. realloc can take a large block's pages over without copying them, so growing
// costs the new rows alone, not a new picture cleared and the old one copied into it. The
// surface is only a header over these pixels, made again for each height.
bool Resources::Impl::growAtlas(int rows) {
    const size_t pitch = size_t(kAtlasWidth) * 4, had = atlas ? size_t(atlas->h) * pitch : 0;
    void* pixels = std::realloc(atlasPixels, size_t(rows) * pitch);
    if (!pixels) return false;
    atlasPixels = pixels;
    std::memset(static_cast<uint8_t*>(pixels) + had, 0, size_t(rows) * pitch - had);
    SDL_Surface* grown = SDL_CreateRGBSurfaceWithFormatFrom(pixels, kAtlasWidth, rows, 32,
                                                            int(pitch), SDL_PIXELFORMAT_ARGB8888);
    if (!grown) {
        // The old height still holds, at the pixels' new place.
        if (atlas) atlas->pixels = pixels;
        return false;
    }
    if (atlas) SDL_FreeSurface(atlas);  // the header alone: the pixels are ours
    atlas = grown;
    atlasImage.pixels = atlas;
    atlasImage.touch();
    return true;
}

void Resources::Impl::clearAtlas() {
    SDL_FillRect(atlas, nullptr, 0);
    SDL_Rect white{0, 0, 4, 4};
    SDL_FillRect(atlas, &white, SDL_MapRGBA(atlas->format, 255, 255, 255, 255));
    shelfX = 4 + kPad;
    shelfY = 0;
    shelfH = 4;
    glyphs.clear();
    ++generation;
    atlasImage.touch();
}

bool Resources::Impl::place(int w, int h, int& x, int& y) {
    if (w + kPad > kAtlasWidth) return false;
    if (shelfX + w + kPad > kAtlasWidth) {
        shelfY += shelfH + kPad;
        shelfX = 0;
        shelfH = 0;
    }
    if (shelfY + h + kPad > atlas->h) {
        int need = shelfY + h + kPad;
        if (need > kAtlasMaxHeight) return false;
        int newH = std::min(kAtlasMaxHeight,
                            (need + kAtlasGrowRows - 1) / kAtlasGrowRows * kAtlasGrowRows);
        if (!growAtlas(newH)) return false;
    }
    x = shelfX;
    y = shelfY;
    shelfX += w + kPad;
    shelfH = std::max(shelfH, h);
    return true;
}

const Glyph& Resources::glyph(const FontFace& face, char32_t cp) {
    static const Glyph none;
    uint64_t key = (uint64_t(face.id) << 32) | cp;
    auto it = impl_->glyphs.find(key);
    if (it != impl_->glyphs.end()) return it->second;
    if (!impl_->ensureAtlas()) return none;
    Glyph g;
    int minx, maxx, miny, maxy, adv;
    if (TTF_GlyphMetrics32(face.font, cp, &minx, &maxx, &miny, &maxy, &adv) == 0)
        g.advance = float(adv);
    if (cp > 0x20 && maxx > minx) {
        SDL_Surface* blended =
            TTF_RenderGlyph32_Blended(face.font, cp, SDL_Color{255, 255, 255, 255});
        SDL_Surface* s = premultiplied(blended);
        if (s) {
            int x = 0, y = 0;
            if (!impl_->place(s->w, s->h, x, y)) {
                // Full: start again; labels notice the new generation and lay out anew.
                impl_->clearAtlas();
                impl_->place(s->w, s->h, x, y);
            }
            SDL_Rect dst{x, y, s->w, s->h};
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(s, nullptr, impl_->atlas, &dst);
            g.x = x;
            g.y = y;
            g.w = s->w;
            g.h = s->h;
            SDL_FreeSurface(s);
            impl_->atlasImage.touch();
        }
    }
    return impl_->glyphs[key] = g;
}

const Image* Resources::glyphImage() {
    if (!impl_->ensureAtlas()) return nullptr;
    return &impl_->atlasImage;
}

int Resources::glyphAtlasWidth() const {
    // Before the atlas exists this gives the width it will be created with, so texture coordinates
    // can be computed early.
    return impl_->atlas ? impl_->atlas->w : kAtlasWidth;
}
int Resources::glyphAtlasHeight() const {
    return impl_->atlas ? impl_->atlas->h : 256;
}
Glyph Resources::whitePatch() const {
    return Glyph{1, 1, 2, 2, 0};
}
int Resources::glyphGeneration() const {
    return impl_->generation;
}
// Counts cache entries, including faces that failed to open.
int Resources::openFaceCount() const {
    return int(impl_->faces.size());
}
// Counts glyphs since the atlas was last emptied.
int Resources::glyphCount() const {
    return int(impl_->glyphs.size());
}

void Resources::setMaxTextureHeight(int pixels) {
    // Largest power of two within the limit, so page coordinates stay exact.
    int limit = kMaxPageHeight;
    if (pixels > 0)
        while (limit > pixels) limit /= 2;
    // A limit of 3000 gives 2048, and 0 keeps 4096. Pages already built are not split; the new
    // limit applies to pictures placed from now on.
    impl_->pageLimit = limit;
}

void Resources::keepPicturePixels(bool keep) {
    impl_->picturesMayGo = !keep;
    if (keep)
        for (auto& [path, t] : impl_->textures)
            if (t->image_.restore) t->image_.restore();
}

void Resources::frameDrawn() {
    for (SDL_Surface* t : impl_->retired) SDL_FreeSurface(t);
    impl_->retired.clear();
}

}  // namespace eng

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its parsed configuration for the life of the process; that is not a
// leak of ours, and the sanitizer build must stay quiet about it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
