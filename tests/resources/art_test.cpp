// Guards the art as data: every frame and picture the game asks for is present, the atlas
// descriptions follow the agreed format with every frame inside its texture, and the
// picture manifest parses. Runs on the files in the source tree (VARNELLO_RESOURCE_DIR).
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef VARNELLO_RESOURCE_DIR
#error "VARNELLO_RESOURCE_DIR must name the resource root"
#endif

namespace {

// Paths are built as this root, a slash and a file name, so the macro needs no trailing slash.
const std::string kRoot = VARNELLO_RESOURCE_DIR;

// Reads in binary mode, so the CR and LF bytes of a PNG signature arrive unchanged. A file that
// cannot be opened gives an empty string, which loadPlist, pngSize and the sound test each reject
// in their own way.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) {
    return std::ifstream(path).good();
}

// plist_t is a plain void pointer, so the owning pointer is a unique_ptr of void with this
// deleter. Freeing the root frees the whole tree, so nodes taken from it must not be used after
// the Plist is gone.
struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// Gives a null Plist when the file is missing, empty or does not parse. Tests that need the root
// assert on it, while allFrames passes it on and simply finds no frames.
Plist loadPlist(const std::string& name) {
    std::string xml = slurp(kRoot + "/" + name);
    plist_t root = nullptr;
    if (!xml.empty()) plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    return Plist(root);
}

// Accepts a null or non-dictionary node and answers null, so lookups can be chained without a
// check at each step. The returned node still belongs to the tree and must not be freed.
plist_t item(plist_t dict, const char* key) {
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return nullptr;
    return plist_dict_get_item(dict, key);
}

// A missing node or one of another type reads as an empty string. The library hands out an
// allocated copy of the text, which has to be released once it is in the std::string.
std::string stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return "";
    char* s = nullptr;
    plist_get_string_val(node, &s);
    std::string out = s ? s : "";
    free(s);
    return out;
}

// Integers only: a frame rectangle written as a real or a string breaks the format.
bool intOf(plist_t node, int64_t* out) {
    // On failure *out keeps its old value, and allFrames counts on that for its -1 defaults. A
    // stored value with the top bit set turns negative in the signed cast, so the x >= 0 and y >=
    // 0 checks can catch it.
    if (!node || plist_get_node_type(node) != PLIST_UINT) return false;
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    *out = static_cast<int64_t>(v);
    return true;
}

// Densities may be written as a real or as an integer, so both 6.0 and 6 read as 6.0. As with
// intOf, *out is untouched on failure, which lets a caller preload a fallback.
bool realOf(plist_t node, double* out) {
    if (!node) return false;
    if (plist_get_node_type(node) == PLIST_REAL) {
        plist_get_real_val(node, out);
        return true;
    }
    int64_t i = 0;
    if (intOf(node, &i)) {
        *out = static_cast<double>(i);
        return true;
    }
    return false;
}

// Copies the keys but only borrows the nodes, so the map is usable only while the Plist it came
// from lives. The result is sorted by key, and a key repeated within one dictionary keeps its last
// value.
std::map<std::string, plist_t> entries(plist_t dict) {
    std::map<std::string, plist_t> out;
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return out;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    for (;;) {
        char* key = nullptr;
        plist_t val = nullptr;
        plist_dict_next_item(dict, it, &key, &val);
        // The library signals the end of the dictionary with a null key, not with a return value.
        if (!key) break;
        out[key] = val;
        // Each key is a fresh allocation owned by the caller; the map has already made its own
        // copy.
        free(key);
    }
    free(it);
    return out;
}

// Width and height from a PNG's header; {0, 0} when the file is not a PNG.
std::pair<int, int> pngSize(const std::string& path) {
    std::string b = slurp(path);
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    // 24 bytes reach just past the height field: 8 of signature, 4 of chunk length, 4 of chunk
    // type, 4 of width and 4 of height. The length check comes first so the later reads stay
    // within the string.
    if (b.size() < 24 || b.compare(0, 8, std::string(sig, 8)) != 0 || b.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // PNG stores numbers with the high byte first: 00 00 02 80 gives 2 * 256 + 128 = 640. Each
    // char goes through uint8_t before widening, since a signed char of 0x80 or more would
    // otherwise fill the upper bits with ones.
    auto be32 = [&](size_t o) {
        return (uint32_t(uint8_t(b[o])) << 24) | (uint32_t(uint8_t(b[o + 1])) << 16) |
               (uint32_t(uint8_t(b[o + 2])) << 8) | uint32_t(uint8_t(b[o + 3]));
    };
    return {int(be32(16)), int(be32(20))};
}

// The rectangle is in texture pixels, not design units; dividing by the atlas density of 6
// converts it.
struct Frame {
    std::string atlas;
    int64_t x, y, w, h;
};

// Both allFrames and the format test walk this list, so an atlas left out of it is neither checked
// nor searched for frames.
const char* const kAtlases[] = {"animation.plist", "anim.plist", "customize.plist"};

// All frames of the three atlases by name; duplicates are reported by their own test.
std::map<std::string, Frame> allFrames() {
    std::map<std::string, Frame> out;
    for (const char* atlas : kAtlases) {
        Plist p = loadPlist(atlas);
        for (auto& [name, rect] : entries(item(p.get(), "frames"))) {
            // Starts at -1 so that a missing or non-integer field stays visibly invalid instead of
            // looking like a real coordinate. The format test is what reports such a field.
            Frame f{atlas, -1, -1, -1, -1};
            intOf(item(rect, "x"), &f.x);
            intOf(item(rect, "y"), &f.y);
            intOf(item(rect, "w"), &f.w);
            intOf(item(rect, "h"), &f.h);
            // emplace keeps the first entry, so a name present in two atlases resolves to the one
            // listed earlier in kAtlases.
            out.emplace(name, f);
        }
    }
    return out;
}

// Frame names the screens ask an atlas for.
std::vector<std::string> framesTheGameUses() {
    // Names are compared with the atlas keys character for character, so the spelling "boarder"
    // must stay the same on both sides.
    std::vector<std::string> names = {"square.png",
                                      "square_rounded.png",
                                      "square_boarder.png",
                                      "square_rounded_boarder.png",
                                      "square_boarder_glow.png",
                                      "circle.png",
                                      "circle_boarder.png",
                                      "circle_boarder_glow.png",
                                      "triangle.png",
                                      "triangle_rounded.png",
                                      "triangle_boarder.png",
                                      "triangle_rounded_boarder.png",
                                      "triangle_boarder_glow.png",
                                      "hexagon.png",
                                      "hexagon_rounded.png",
                                      "hexagon_boarder.png",
                                      "hexagon_rounded_boarder.png",
                                      "hexagon_boarder_glow.png",
                                      "square_half.png",
                                      "circle_half.png",
                                      "circle_ring.png",
                                      "oval_back.png",
                                      "ball.png",
                                      "star_color.png",
                                      "star.png",
                                      "star_grey.png",
                                      "power1.png",
                                      "power2.png",
                                      "power3.png",
                                      "cherry.png",
                                      "check.png",
                                      "new.png",
                                      "info.png",
                                      "hand.png",
                                      "snow1.png",
                                      "snow2.png",
                                      "leaf1.png",
                                      "leaf2.png",
                                      "heart.png",
                                      "flower.png",
                                      "diamond.png",
                                      "long_rounded_button.png",
                                      "frame_hollow.png",
                                      "frame_back.png",
                                      "frame_empty.png",
                                      "step_rect.png",
                                      "arrow.png"};
    // Adds ball0.png to ball17.png. The catalogue test ties each ball's position to the same
    // numbering, so a new ball needs a frame, a catalogue entry and a higher bound here.
    for (int i = 0; i < 18; ++i) names.push_back("ball" + std::to_string(i) + ".png");
    return names;
}

// Pictures the screens load as image files from the resource root.
std::vector<std::string> picturesTheGameUses() {
    std::vector<std::string> names = {
        "launch-640x1136.png", "background_solid.png", "b_setting.png", "b_soundon.png",
        "b_soundoff.png", "b_vibeon.png", "b_vibeoff.png", "b_leader.png", "b_setting2.png",
        "b_reset.png", "help_half_circle.png", "b_best.png", "b_gift.png", "b_upgrade.png",
        "b_theme.png", "b_challenge.png", "b_multi2.png", "title.png", "b_revive.png",
        "txt_power1.png", "txt_power2.png", "txt_power3.png", "popup_back.png",
        "b_rectangle_rounded.png", "txt_challenges.png", "txt_customize.png", "txt_upgrade.png",
        "b_close.png", "b_try.png", "b_unlocknow.png", "b_videostar.png", "b_videostar2.png",
        "alert_view_back.png", "alert_view_top.png", "alert_view_ok.png", "alert_view_no.png",
        "alert_view_review.png", "alert_view_later.png", "txt_gotreward.png", "daily_icon1.png",
        "daily_icon2.png", "daily_icon3.png", "daily_checkmark.png",
        // the tiles are built as buttons, which may take a file as well as a frame
        "frame_hollow.png", "frame_back.png", "frame_empty.png"};
    // One upgrade panel per language suffix, for example background_upgrade_zh_s.png. The size
    // test measures only the en and jp panels; the others are checked just for being PNGs.
    for (const char* lang : {"en", "zh_s", "zh_t", "fr", "it", "de", "es", "ru", "jp", "pt"})
        names.push_back(std::string("background_upgrade_") + lang + ".png");
    return names;
}

TEST(Art, EveryFrameTheGameAsksForIsInAnAtlas) {
    auto frames = allFrames();
    // EXPECT rather than ASSERT, so one run lists every missing frame.
    for (const auto& name : framesTheGameUses()) EXPECT_TRUE(frames.count(name)) << name;
}

TEST(Art, EveryPictureTheGameAsksForIsAPng) {
    for (const auto& name : picturesTheGameUses()) {
        // A missing file and a file that is not a PNG both come back as {0, 0}, so these two
        // checks cover presence and format together.
        auto [w, h] = pngSize(kRoot + "/" + name);
        EXPECT_GT(w, 0) << name;
        EXPECT_GT(h, 0) << name;
    }
}

TEST(Art, EverySoundIsThere) {
    for (const char* s : {"button", "bounce", "shoot2", "star", "coin2", "win", "levelup"}) {
        std::string b = slurp(kRoot + "/sound/" + s + ".mp3");
        // an MPEG audio frame starts with 11 set sync bits
        ASSERT_GT(b.size(), 400u) << s;
        // The first byte gives 8 of the sync bits and the mask 0xe0 the other 3. A file starting
        // ff fb passes, as fb & e0 is e0; one starting with an ID3 tag fails, since its first byte
        // is the letter I. The size assertion above also keeps these two reads in range.
        EXPECT_TRUE(uint8_t(b[0]) == 0xff && (uint8_t(b[1]) & 0xe0) == 0xe0) << s;
    }
}

TEST(Art, AtlasesFollowTheAgreedFormat) {
    // Lives outside the loop so that names are compared across atlases; within one atlas, entries
    // has already merged repeated keys.
    std::set<std::string> seen;
    for (const char* atlas : kAtlases) {
        SCOPED_TRACE(atlas);
        Plist p = loadPlist(atlas);
        ASSERT_TRUE(p) << "not a property list";
        std::string texture = stringOf(item(p.get(), "texture"));
        // Drops the 6 characters of ".plist", so animation.plist must name animation.png as its
        // texture.
        std::string expected = std::string(atlas).substr(0, std::string(atlas).size() - 6) + ".png";
        EXPECT_EQ(texture, expected);
        double density = 0;
        ASSERT_TRUE(realOf(item(p.get(), "density"), &density));
        EXPECT_DOUBLE_EQ(density, 6.0);
        auto [tw, th] = pngSize(kRoot + "/" + texture);
        // Stops here when the texture cannot be read, because against a width of 0 every frame
        // would be reported as lying outside.
        ASSERT_GT(tw, 0) << texture;
        auto frames = entries(item(p.get(), "frames"));
        EXPECT_FALSE(frames.empty());
        for (auto& [name, rect] : frames) {
            EXPECT_TRUE(seen.insert(name).second) << name << " is in two atlases";
            // Left unset on purpose of the assertion below: it ends the test unless all four reads
            // succeed, so the bounds check never sees an unset value.
            int64_t x, y, w, h;
            ASSERT_TRUE(intOf(item(rect, "x"), &x) && intOf(item(rect, "y"), &y) &&
                        intOf(item(rect, "w"), &w) && intOf(item(rect, "h"), &h))
                << name << " needs integer x, y, w, h";
            // Edges may touch the border: in a texture 2048 wide, a frame with w 192 passes at x
            // 1856, since it ends at 2048, and fails at 1857.
            EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= tw && y + h <= th)
                << name << " lies outside " << texture;
        }
    }
}

// Sizes in design units follow from the layouts: the walls, the body polygons and the
// ball scale all assume these.
TEST(Art, KeyFramesHaveTheirDesignSize) {
    struct Want {
        const char* name;
        double w, h;
    };
    const Want wants[] = {{"square.png", 32, 32},      {"circle.png", 32, 32},
                          {"triangle.png", 32, 32},    {"hexagon.png", 32, 26},
                          {"square_half.png", 32, 56}, {"ball0.png", 40, 40},
                          {"ball17.png", 40, 40},      {"ball.png", 40, 40},
                          {"star_color.png", 20, 20},  {"power1.png", 24, 24}};
    auto frames = allFrames();
    for (const auto& want : wants) {
        auto it = frames.find(want.name);
        // Must be an ASSERT, since the lines below dereference the iterator.
        ASSERT_NE(it, frames.end()) << want.name;
        // The atlas density of 6 pixels per unit is written out here, so changing it means
        // changing the format test as well. hexagon.png at 32 by 26 units must be 192 by 156
        // pixels.
        EXPECT_DOUBLE_EQ(it->second.w / 6.0, want.w) << want.name;
        EXPECT_DOUBLE_EQ(it->second.h / 6.0, want.h) << want.name;
    }
}

// Panels and buttons whose children are placed at fixed offsets from their size: a
// picture drawn at another size would put the close mark, the day texts or the upgrade
// columns beside their places.
TEST(Art, PanelsHaveTheSizeTheirChildrenAreLaidOutFor) {
    struct Want {
        const char* name;
        double w, h;
    };
    const Want wants[] = {{"popup_back.png", 130, 180},
                          {"daily_icon1.png", 72, 72},
                          {"daily_icon3.png", 72, 72},
                          {"b_rectangle_rounded.png", 100, 36},
                          {"background_upgrade_en.png", 150, 130},
                          {"background_upgrade_jp.png", 150, 130},
                          {"b_videostar2.png", 80, 40},
                          {"b_revive.png", 90, 90},
                          {"b_try.png", 32, 32},
                          {"b_unlocknow.png", 64, 32},
                          {"txt_gotreward.png", 100, 24},
                          {"background_solid.png", 200, 280}};
    // The manifest holds a general density and a dictionary of exceptions by file name. The
    // general one applies to every picture not listed there.
    Plist p = loadPlist("pictures.plist");
    ASSERT_TRUE(p);
    double fallback = 0;
    ASSERT_TRUE(realOf(item(p.get(), "density"), &fallback));
    auto exceptions = entries(item(p.get(), "pictures"));
    for (const auto& want : wants) {
        double density = fallback;
        // The count check keeps operator[] from inserting a null node for an unlisted picture. An
        // entry that is not a number leaves the fallback in place.
        if (exceptions.count(want.name)) realOf(exceptions[want.name], &density);
        auto [w, h] = pngSize(kRoot + "/" + want.name);
        // At a density of 6, popup_back.png must be 780 by 1080 pixels to give 130 by 180 units.
        // The tolerance absorbs rounding from densities that are not whole, such as 2048/480.
        EXPECT_NEAR(w / density, want.w, 0.01) << want.name;
        EXPECT_NEAR(h / density, want.h, 0.01) << want.name;
    }
}

TEST(Art, PictureManifestParsesAndCoversTheLaunchPicture) {
    Plist p = loadPlist("pictures.plist");
    ASSERT_TRUE(p);
    double density = 0;
    ASSERT_TRUE(realOf(item(p.get(), "density"), &density));
    EXPECT_DOUBLE_EQ(density, 6.0);
    auto pictures = entries(item(p.get(), "pictures"));
    for (auto& [name, node] : pictures) {
        double d = 0;
        EXPECT_TRUE(realOf(node, &d) && d > 0) << name;
        // Catches an entry left behind after its picture was renamed or removed.
        EXPECT_TRUE(fileExists(kRoot + "/" + name)) << name;
    }
    // 640 x 1136 pixels at 2048/480 shown at 1.2 must cover the 180 x 320 field
    double launch = 0;
    ASSERT_TRUE(pictures.count("launch-640x1136.png"));
    realOf(pictures["launch-640x1136.png"], &launch);
    auto [w, h] = pngSize(kRoot + "/launch-640x1136.png");
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 1136);
    // 2048/480 is about 4.2667, so the width is 1.2 * 640 / 4.2667 = 180 units; the 0.01 allows
    // for a rounded density in the manifest. The height comes to 319.5, which is why its bound is
    // 319 and not 320.
    EXPECT_GE(1.2 * w / launch, 180.0 - 0.01);
    EXPECT_GE(1.2 * h / launch, 319.0);
}

// The catalogue is written by hand beside the art: each ball and each theme fragment it
// names must be a frame, or the game draws nothing.
TEST(Art, CatalogueNamesOnlyFramesThatExist) {
    // Without a catalogue the test is skipped rather than failed; once the file exists it has to
    // parse.
    if (!fileExists(kRoot + "/char.plist")) GTEST_SKIP() << "no char.plist yet";
    Plist p = loadPlist("char.plist");
    ASSERT_TRUE(p);
    auto frames = allFrames();
    plist_t balls = item(p.get(), "balls");
    // An absent array leaves the loop unrun. Order matters as well as names: the entry at index 2
    // must be ball2.png, so entries cannot be reordered or removed from the middle without
    // renumbering.
    for (uint32_t i = 0; balls && i < plist_array_get_size(balls); ++i) {
        std::string img = stringOf(item(plist_array_get_item(balls, i), "img"));
        EXPECT_EQ(img, "ball" + std::to_string(i) + ".png");
        EXPECT_TRUE(frames.count(img)) << img;
    }
    plist_t themes = item(p.get(), "themes");
    // Theme fragments may name any frame in any of the atlases, with no tie to their index, so
    // only existence is checked.
    for (uint32_t i = 0; themes && i < plist_array_get_size(themes); ++i) {
        std::string frag = stringOf(item(plist_array_get_item(themes, i), "anim_img"));
        EXPECT_TRUE(frames.count(frag)) << "theme " << i << " anim_img \"" << frag << "\"";
    }
}

}  // namespace
