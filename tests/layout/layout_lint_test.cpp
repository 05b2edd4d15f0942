// The layout lint: every screen tour (tours/) runs through the headless game in every
// language and at three frame sizes, and each state's dump is checked for what a player
// would see as broken: a visible label or button that crosses the edge of the visible
// area, a text wider than its box or its panel, two labels of one screen on top of each
// other, a label half hidden under a bar or panel, characters no font can draw, a label
// that leaves the panel or button it sits on, a text shrunk below 60 % of its size, an
// English word left in another language, and a Chinese or Japanese line broken inside a
// phrase.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_game.h"
#include "platform/phrases.h"
#include "platform/resources.h"

namespace {
namespace fs = std::filesystem;

const char* const kLanguages[] = {"en", "zh-Hans", "zh-Hant", "fr", "it",
                                  "de", "es",      "ru",      "ja", "pt"};
// Width x height, passed as written to --frame-size. With the ten languages these make 30 test
// cases.
const char* const kFrames[] = {"1080x1920", "1080x2340", "1536x2048"};
// The tours sit beside this file.
const fs::path kTours = fs::path(__FILE__).parent_path() / "tours";

// Pictures that hold text: a label on one of them must stay on it.
const char* const kPanels[] = {"popup_back.png",          "alert_view_top.png",
                               "b_rectangle_rounded.png", "b_unlocknow.png",
                               "long_rounded_button.png", "background_upgrade"};
// Opaque pictures: what they cover is not seen. The bars and backgrounds among them must
// not cover half a text either; a button over another button's text is how a state shows.
const char* const kBars[] = {"square.png", "background_solid.png"};
const char* const kSolid[] = {"square.png", "background_solid.png", "b_unlocknow.png",
                              "b_rectangle_rounded.png"};
// Pictures of the field's blocks: their numbers move with the field under the bars and
// under the messages laid over the field, and are checked on screenshots instead.
const char* const kBlocks[] = {"square", "circle", "triangle", "hexagon"};
// Room a text keeps from the edge of the visible area (rounded corners, the walls).
constexpr float kMargin = 4;
// Room a text keeps from the edge of the panel it sits on (its border).
constexpr float kPanelMargin = 1;
// The smallest share of its font size a text may be drawn at.
constexpr float kMinFit = 0.6f;
// Words of the English file that are names in every language.
const char* const kBrands[] = {"varnello", "ok"};

// The language file of a tour language, and whether it is Chinese or Japanese.
std::string languageFile(const std::string& lang) {
    if (lang == "zh-Hans") return "lang_zh_s.json";
    if (lang == "zh-Hant") return "lang_zh_t.json";
    return "lang_" + lang + ".json";
}

bool isLatinLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

// The Latin words of a text, lower case, of three letters or more.
std::set<std::u32string> latinWords(const std::string& text) {
    std::set<std::u32string> out;
    std::u32string s = eng::decodeUtf8(text), w;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && isLatinLetter(s[i])) {
            w += lower(s[i]);
            continue;
        }
        if (w.size() >= 3) out.insert(w);
        w.clear();
    }
    return out;
}

// The texts of a language file: only the first object counts.
std::vector<std::string> languageTexts(const std::string& file) {
    std::string text = test_common::read_file(fs::path(VARNELLO_RESOURCE_DIR) / file);
    text = text.substr(0, text.find('}') + 1);
    rapidjson::Document d;
    d.Parse(text.c_str());
    std::vector<std::string> out;
    if (d.IsObject())
        for (const auto& m : d.GetObject())
            if (m.value.IsString()) out.push_back(m.value.GetString());
    return out;
}

// What the checks need to know of the language a tour runs in.
struct Language {
    bool english = true;
    std::set<std::u32string> englishWords;            // of the English file, not of this language's
    std::shared_ptr<const eng::PhraseModel> phrases;  // Chinese and Japanese
};

Language language(const std::string& lang) {
    Language l;
    std::string file = languageFile(lang);
    l.english = file == "lang_en.json";
    if (l.english) return l;
    std::set<std::u32string> own;
    for (const auto& t : languageTexts(file))
        for (const auto& w : latinWords(t)) own.insert(w);
    for (const auto& t : languageTexts("lang_en.json"))
        for (const auto& w : latinWords(t))
            if (!own.count(w)) l.englishWords.insert(w);
    for (const char* b : kBrands) l.englishWords.erase(eng::decodeUtf8(b));
    if (lang == "ja" || lang == "zh-Hans" || lang == "zh-Hant") {
        std::string name = "phrases_" + file.substr(5);
        l.phrases =
            eng::PhraseModel::parse(test_common::read_file(fs::path(VARNELLO_RESOURCE_DIR) / name));
    }
    return l;
}

std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Where a text broke inside a phrase: "前|後" for each such break, empty when none. The
// lines are the label's own (spaces at their ends dropped, paragraphs at each line feed).
std::vector<std::string> breaksInsidePhrases(const std::string& text,
                                             const std::vector<std::string>& lines,
                                             const eng::PhraseModel& model) {
    std::vector<std::string> out;
    std::u32string s = eng::decodeUtf8(text);
    size_t at = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        std::u32string line = eng::decodeUtf8(lines[k]);
        size_t from = s.find(line, at);
        if (from == std::u32string::npos) return {"lines that are not the text"};
        at = from + line.size();
        if (k + 1 == lines.size() || at >= s.size()) break;
        char32_t before = s[at - 1], after = s[at];
        if (after == U' ' || after == U'\n' || after == 0x3000) continue;
        if (!eng::isPhraseScript(before) && !eng::isPhraseScript(after)) continue;
        size_t para = s.rfind(U'\n', at - 1);
        para = para == std::u32string::npos ? 0 : para + 1;
        size_t end = s.find(U'\n', at);
        std::u32string p = s.substr(para, end == std::u32string::npos ? end : end - para);
        if (!model.boundaries(p)[at - para])
            out.push_back(utf8(s.substr(para, at - para)) + "|" +
                          utf8(s.substr(at, p.size() - (at - para))));
    }
    return out;
}

// An axis-aligned rectangle held as its low and high corners. The tests below rely on x0 <= x1 and
// y0 <= y1; a box that breaks this counts as empty.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    // tol is slack on every side: with 0.5 a box may stick out by half a unit and still count as
    // inside.
    bool inside(const Box& o, float tol) const {
        return x0 >= o.x0 - tol && y0 >= o.y0 - tol && x1 <= o.x1 + tol && y1 <= o.y1 + tol;
    }
    // Boxes that merely share an edge are disjoint.
    bool disjoint(const Box& o) const {
        return x1 <= o.x0 || o.x1 <= x0 || y1 <= o.y0 || o.y1 <= y0;
    }
    // For boxes that lie apart the result is not clamped: its high corner falls below its low one,
    // which empty() reports and which gives a negative width or height.
    Box meet(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

std::string describe(const Box& b) {
    char s[96];
    std::snprintf(s, sizeof s, "(%.1f, %.1f)-(%.1f, %.1f)", b.x0, b.y0, b.x1, b.y1);
    return s;
}

bool startsWith(const std::string& s, const char* p) {
    return s.rfind(p, 0) == 0;
}

// A tour file: the extra arguments and the script with centre offsets resolved and dump
// names turned into files in `out`.
struct Tour {
    std::vector<std::string> args;
    std::string script;
    std::vector<std::string> states;
};

Tour readTour(const fs::path& file, float cx, float cy, float top, const fs::path& out) {
    Tour t;
    std::istringstream in(test_common::read_file(file));
    std::string line;
    std::ostringstream script;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (startsWith(line, "args:")) {
            std::istringstream a(line.substr(5));
            for (std::string w; a >> w;) t.args.push_back(w);
            continue;
        }
        std::istringstream words(line);
        std::string frame, verb;
        words >> frame >> verb;
        script << frame << ' ' << verb;
        if (verb == "dump") {
            std::string name;
            words >> name;
            t.states.push_back(name);
            script << ' ' << (out / (name + ".json")).string();
        } else if (verb == "tap" || startsWith(verb, "touch-")) {
            // Y is from the centre, or from the top of the visible area as "t-120"
            float dx = 0;
            std::string y;
            words >> dx >> y;
            float at = y.rfind('t', 0) == 0 ? top + std::stof(y.substr(1)) : cy + std::stof(y);
            script << ' ' << cx + dx << ' ' << at;
        } else {
            for (std::string w; words >> w;) script << ' ' << w;
        }
        script << '\n';
    }
    t.script = script.str();
    return t;
}

// One state's dump walked in drawing order.
class Lint {
public:
    Lint(const rapidjson::Value& dump, std::string state, const Language& lang)
        : state_(std::move(state)), lang_(lang) {
        const auto& v = dump["visible"];
        float ox = v["origin"][0].GetFloat(), oy = v["origin"][1].GetFloat();
        visible_ = {ox, oy, ox + v["size"][0].GetFloat(), oy + v["size"][1].GetFloat()};
        Context root;
        root.clip = {-1e9f, -1e9f, 1e9f, 1e9f};
        walk(dump["scene"], root);
        check();
    }
    const std::vector<std::string>& findings() const { return findings_; }

private:
    struct Context {
        float sx = 1, sy = 1;
        bool visible = true;
        std::string screen;
        Box clip;
        bool hasPanel = false;
        Box panel;
        std::string panelName;
        bool inField = false;  // among the blocks of the field
    };
    struct Item {
        int order;
        Box box;
        std::string what, screen;
        bool label;
        bool clipped;  // partly outside a scroll view: being scrolled
        bool field;    // a block's number
        bool hasPanel;
        Box panel;
        std::string panelName;
        bool partlyHidden = false;
        std::string text;
        std::vector<std::string> lines;
        float fit = 1;
    };
    // A picture that text is laid on.
    struct Panel {
        int order;
        Box box;
        std::string frame, screen;
    };
    struct Cover {
        int order;
        Box box;
        std::string frame;
        bool bar;
    };

    // Places a rectangle given in the node's own units (lx, ly, lw, lh) in the world. The node's
    // world position is that of its anchor, so the anchor's share of the scaled size is taken off
    // first. With world x 100, width 40, anchor 0.5 and scale 2, the left edge is 100 - 40 * 0.5 *
    // 2 = 60 and the whole node spans 60 to 140.
    static Box nodeBox(const rapidjson::Value& n, float sx, float sy, float lx, float ly, float lw,
                       float lh) {
        float wx = n["world"][0].GetFloat(), wy = n["world"][1].GetFloat();
        float w = n["size"][0].GetFloat(), h = n["size"][1].GetFloat();
        float ax = n["anchor"][0].GetFloat(), ay = n["anchor"][1].GetFloat();
        float x0 = wx - w * ax * sx, y0 = wy - h * ay * sy;
        Box b{x0 + lx * sx, y0 + ly * sy, x0 + (lx + lw) * sx, y0 + (ly + lh) * sy};
        // A negative scale mirrors the node and leaves the corners in reverse order.
        if (b.x0 > b.x1) std::swap(b.x0, b.x1);
        if (b.y0 > b.y1) std::swap(b.y0, b.y1);
        return b;
    }

    void visit(const rapidjson::Value& n, const Context& c) {
        std::string type = n["type"].GetString();
        int opacity = n["opacity"].GetInt();
        float w = n["size"][0].GetFloat(), h = n["size"][1].GetFloat();
        Box whole = nodeBox(n, c.sx, c.sy, 0, 0, w, h);
        int order = order_++;
        if (!c.visible || opacity == 0) return;
        float rot = n["rotation"].GetFloat();
        bool square = std::fmod(std::fabs(rot), 90.0f) < 0.01f;
        std::string frame = n.HasMember("frame") ? n["frame"].GetString() : "";
        if (type == "Label") {
            const auto& r = n["text_rect"];
            std::string text = n["text"].GetString();
            if (text.find_first_not_of(" \n") == std::string::npos) return;
            Item it{order,
                    nodeBox(n, c.sx, c.sy, r[0].GetFloat(), r[1].GetFloat(), r[2].GetFloat(),
                            r[3].GetFloat()),
                    "label \"" + text + "\"",
                    c.screen,
                    true,
                    false,
                    false,
                    c.hasPanel,
                    c.panel,
                    c.panelName};
            it.field = c.inField;
            it.text = text;
            it.fit = n["font_fit"].GetFloat();
            if (n.HasMember("line_texts"))
                for (const auto& l : n["line_texts"].GetArray()) it.lines.push_back(l.GetString());
            it.clipped = !it.box.inside(c.clip, 0.5f);
            if (it.box.disjoint(c.clip)) return;
            items_.push_back(it);
            if (n["missing_glyphs"].GetInt() > 0)
                add(it, "has " + std::to_string(n["missing_glyphs"].GetInt()) +
                            " characters no font can draw");
            if (r[2].GetFloat() > w + 0.5f)
                add(it, "is wider than its box (" + std::to_string(r[2].GetFloat()) + " > " +
                            std::to_string(w) + ")");
        } else if (type == "Button" || startsWith(frame, "b_")) {
            if (whole.disjoint(c.clip)) return;
            items_.push_back({order,
                              whole,
                              "button " + frame,
                              c.screen,
                              false,
                              !whole.inside(c.clip, 0.5f),
                              false,
                              false,
                              {},
                              ""});
        }
        if (type == "Sprite" && square && !whole.disjoint(c.clip))
            for (const char* p : kPanels)
                if (startsWith(frame, p)) panels_.push_back({order, whole, frame, c.screen});
        bool big = whole.x1 - whole.x0 >= 4 && whole.y1 - whole.y0 >= 4;
        if (opacity >= 250 && square && big && type == "Sprite") {
            bool bar = false;
            for (const char* s : kBars) bar = bar || frame == s;
            for (const char* s : kSolid)
                if (frame == s) covers_.push_back({order, whole, frame, bar});
        }
    }

    // Visits the subtree in drawing order. Scales multiply on the way down, and a hidden parent
    // hides its descendants.
    void walk(const rapidjson::Value& n, Context c) {
        c.sx *= n["scale"][0].GetFloat();
        c.sy *= n["scale"][1].GetFloat();
        c.visible = c.visible && n["visible"].GetBool();
        // The nearest node with a class, this one included, names the screen. The name appears in
        // findings and decides which labels are compared for overlap.
        if (n.HasMember("class")) c.screen = n["class"].GetString();
        std::string type = n["type"].GetString();
        // The copy is taken before the field, clip and panel changes below, which are meant for
        // the children. A scroll view is thus not clipped by itself, nor a panel picture tested
        // against itself.
        Context own = c;
        // The field: a plain node holding the block pictures and their numbers.
        if (type == "Node")
            for (const auto& k : n["children"].GetArray()) {
                // One child whose picture name starts with a block name is enough to mark the
                // whole subtree below this node.
                std::string f = k.HasMember("frame") ? k["frame"].GetString() : "";
                for (const char* b : kBlocks)
                    if (startsWith(f, b)) c.inField = true;
            }
        if (type == "ScrollView") {
            float w = n["size"][0].GetFloat(), h = n["size"][1].GetFloat();
            // Intersecting with the inherited clip means a nested scroll view can shrink the area
            // but not widen it.
            c.clip = c.clip.meet(nodeBox(n, c.sx, c.sy, 0, 0, w, h));
        }
        std::string frame = n.HasMember("frame") ? n["frame"].GetString() : "";
        if (!frame.empty() && n["opacity"].GetInt() > 0) {
            for (const char* p : kPanels) {
                if (startsWith(frame, p)) {
                    float w = n["size"][0].GetFloat(), h = n["size"][1].GetFloat();
                    // An inner panel replaces an outer one, so a label is held to the nearest
                    // panel above it.
                    c.hasPanel = true;
                    c.panel = nodeBox(n, c.sx, c.sy, 0, 0, w, h);
                    c.panelName = frame;
                }
            }
        }
        // Children below zero are drawn before their parent, the others after it.
        const auto& kids = n["children"];
        rapidjson::SizeType k = 0;
        // Stops at the first child with z of zero or more, and the last loop goes on from the same
        // k. This relies on the dump listing children by rising z.
        for (; k < kids.Size() && kids[k]["z"].GetInt() < 0; ++k) walk(kids[k], c);
        visit(n, own);
        for (; k < kids.Size(); ++k) walk(kids[k], c);
    }

    void add(const Item& it, const std::string& what) {
        findings_.push_back(state_ + ": " + it.screen + " " + it.what + " " + what + " at " +
                            describe(it.box));
    }

    // What covers all of the item (it is not seen), or part of it.
    const Cover* coveredBy(const Item& it, bool whole) const {
        // With whole set, looks for a single later cover that hides the entire item; two that hide
        // it between them do not count. Otherwise any overlap with a later bar is enough.
        for (const Cover& c : covers_) {
            if (c.order <= it.order) continue;
            if (whole ? it.box.inside(c.box, 0.01f) : c.bar && !it.box.meet(c.box).empty())
                return &c;
        }
        return nullptr;
    }

    void check() {
        std::vector<const Item*> seen;
        for (Item& it : items_) {
            if (it.box.disjoint(visible_)) continue;  // parked outside: hidden
            if (coveredBy(it, true)) continue;
            if (it.clipped) continue;
            seen.push_back(&it);
            if (!it.box.inside(visible_, 0.5f)) {
                add(it, "crosses the edge of the visible area");
            } else if (it.label && !it.field) {
                Box safe{visible_.x0 + kMargin, visible_.y0 + kMargin, visible_.x1 - kMargin,
                         visible_.y1 - kMargin};
                if (!it.box.inside(safe, 0.01f))
                    add(it, "comes closer than " + std::to_string(int(kMargin)) +
                                " to the edge of the visible area");
            }
            if (it.hasPanel && !it.box.inside(it.panel, 0.5f))
                add(it, "runs out of its panel " + it.panelName + " " + describe(it.panel));
            if (it.label && !it.field)
                if (const Cover* c = coveredBy(it, false); c && (it.partlyHidden = true))
                    add(it, "is partly hidden under " + c->frame + " " + describe(c->box));
            if (it.label && !it.field) checkText(it);
        }
        for (size_t i = 0; i < seen.size(); ++i) {
            for (size_t j = i + 1; j < seen.size(); ++j) {
                const Item& a = *seen[i];
                const Item& b = *seen[j];
                if (!a.label || !b.label || a.field || b.field || a.screen != b.screen) continue;
                if (a.partlyHidden || b.partlyHidden) continue;
                Box m = a.box.meet(b.box);
                if (m.x1 - m.x0 > 0.5f && m.y1 - m.y0 > 0.5f)
                    add(a, "overlaps " + b.what + " " + describe(b.box));
            }
        }
    }

    // The checks of a label's text: the panel or button under it holds all of it, it is
    // drawn at 60 % of its size or more, it has no English word in another language, and
    // a Chinese or Japanese line ends between two phrases.
    void checkText(const Item& it) {
        float cx = (it.box.x0 + it.box.x1) / 2, cy = (it.box.y0 + it.box.y1) / 2;
        auto area = [](const Box& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); };
        const Panel* under = nullptr;
        for (const Panel& p : panels_) {
            if (p.order >= it.order || p.screen != it.screen) continue;
            bool hidden = false;  // under a bar drawn after it
            for (const Cover& c : covers_)
                hidden = hidden || (c.order > p.order && c.bar && p.box.inside(c.box, 0.01f));
            if (hidden) continue;
            bool centred = cx >= p.box.x0 && cx <= p.box.x1 && cy >= p.box.y0 && cy <= p.box.y1;
            if (!centred) {
                // beside a panel: it must not reach onto it (the room under a line that
                // only descenders use may)
                Box m = it.box.meet(p.box);
                float descent = 0.2f * (it.box.y1 - it.box.y0);
                if (m.x1 - m.x0 > 0.5f && m.y1 - m.y0 > descent)
                    add(it, "reaches onto the " + p.frame + " beside it " + describe(p.box));
                continue;
            }
            if (!under || area(p.box) < area(under->box)) under = &p;
        }
        if (under) {
            // a panel's border is kept clear; a small button's own height may hold a
            // descender's room more than its picture
            bool button = under->box.y1 - under->box.y0 < 30;
            float in = button ? -1 : kPanelMargin;
            Box inner{under->box.x0 + in, under->box.y0 + in, under->box.x1 - in,
                      under->box.y1 - in};
            if (!it.box.inside(inner, 0.01f))
                add(it, "leaves the " + under->frame + " it sits on " + describe(under->box));
        }
        if (it.fit < kMinFit - 1e-3f)
            add(it, "is drawn at " + std::to_string(int(std::lround(it.fit * 100))) +
                        " % of its size, below " + std::to_string(int(kMinFit * 100)) + " %");
        if (!lang_.english)
            for (const auto& w : latinWords(it.text))
                if (lang_.englishWords.count(w))
                    add(it, "holds the English word \"" + utf8(w) + "\"");
        if (lang_.phrases) {
            if (it.lines.empty()) add(it, "has no line texts in the dump");
            for (const auto& b : breaksInsidePhrases(it.text, it.lines, *lang_.phrases))
                add(it, "breaks a line inside a phrase: " + b);
        }
    }

    std::string state_;
    const Language& lang_;
    std::vector<Panel> panels_;
    Box visible_;
    int order_ = 0;
    std::vector<Item> items_;
    std::vector<Cover> covers_;
    std::vector<std::string> findings_;
};

struct Case {
    const char* lang;
    const char* frame;
};

class LayoutLint : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutLint, EveryScreenOfTheTourIsReadable) {
    const Case& c = GetParam();
    int fw = 0, fh = 0;
    std::sscanf(c.frame, "%dx%d", &fw, &fh);
    fs::path out = fs::temp_directory_path() / ("varnello-layout-" + std::string(c.lang) + "-" +
                                                c.frame + "-" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<fs::path> tours;
    for (const auto& e : fs::directory_iterator(kTours))
        if (e.path().extension() == ".tour") tours.push_back(e.path());
    std::sort(tours.begin(), tours.end());
    ASSERT_FALSE(tours.empty());

    // The visible centre of this frame, as start-up computes it.
    std::vector<std::string> probe = {VARNELLO_BINARY, "--headless",
                                      "--frame-size",  c.frame,
                                      "--frames",      "1",
                                      "--profile",     (out / "probe.sqlite").string(),
                                      "--dump",        (out / "probe.json").string()};
    ASSERT_EQ(test_common::run(probe), 0);
    rapidjson::Document pd;
    pd.Parse(test_common::read_file(out / "probe.json").c_str());
    ASSERT_TRUE(pd.IsObject());
    float cx = pd["visible"]["origin"][0].GetFloat() + pd["visible"]["size"][0].GetFloat() / 2;
    float cy = pd["visible"]["origin"][1].GetFloat() + pd["visible"]["size"][1].GetFloat() / 2;
    float top = pd["visible"]["origin"][1].GetFloat() + pd["visible"]["size"][1].GetFloat();

    const Language lang = language(c.lang);
    std::vector<std::string> findings;
    for (const fs::path& file : tours) {
        Tour t = readTour(file, cx, cy, top, out);
        fs::path script = out / (file.stem().string() + ".script");
        std::ofstream(script) << t.script;
        std::vector<std::string> args = {
            VARNELLO_BINARY, "--headless",
            "--frame-size",  c.frame,
            "--lang",        c.lang,
            "--seed",        "7",
            "--clock",       "1798761600",
            "--tz",          "UTC",
            "--profile",     (out / (file.stem().string() + ".sqlite")).string(),
            "--script",      script.string()};
        args.insert(args.end(), t.args.begin(), t.args.end());
        ASSERT_EQ(test_common::run(args), 0) << file;
        for (const std::string& state : t.states) {
            rapidjson::Document d;
            std::string text = test_common::read_file(out / (state + ".json"));
            d.Parse(text.c_str());
            ASSERT_TRUE(d.IsObject()) << state << " was not dumped";
            Lint lint(d, state, lang);
            findings.insert(findings.end(), lint.findings().begin(), lint.findings().end());
        }
    }
    fs::remove_all(out);
    std::ostringstream all;
    for (const auto& f : findings) all << "\n  " << f;
    EXPECT_TRUE(findings.empty()) << c.lang << " " << c.frame << ": " << findings.size()
                                  << " layout faults" << all.str();
}

std::vector<Case> allCases() {
    std::vector<Case> out;
    for (const char* l : kLanguages)
        for (const char* f : kFrames) out.push_back({l, f});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutLint, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string n = std::string(i.param.lang) + "_" + i.param.frame;
                             // GoogleTest does not accept a hyphen in a test name, so
                             // "zh-Hans_1080x1920" becomes "zh_Hans_1080x1920".
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace
