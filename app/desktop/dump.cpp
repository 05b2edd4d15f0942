/*
 * Writes the state of the running game as one JSON object: counters, view geometry, stored
 * settings, the scene as a tree of nodes, and the event log. dumpState opens the object and hands
 * a single writer down through the helpers, so the order of calls is the order of the output and
 * each key must be followed by its value. writeNode calls itself for the children, and dumpNode
 * uses it alone for one subtree. Node texts and settings keys are repaired by validUtf8, and
 * floats go through writeFloat. writeDump builds the full text before it opens the file.
 */
#include "dump.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "challenge/cha_game_query.h"
#include "endless/run_query.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/physics.h"

namespace host {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The shortest text that reads back as the same float, so 0.1f prints as 0.1 and not as
// its double expansion. JSON has no NaN or infinity: those print as null.
void writeFloat(Writer& w, float v) {
    if (!std::isfinite(v)) {
        w.Null();
        return;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) {
        w.Double(v);
        return;
    }
    // RawValue copies the bytes unchecked, which holds because to_chars writes a finite number in
    // a form JSON accepts, such as 0.1 or 1e+20. It adds no terminating zero, so the length comes
    // from end.
    w.RawValue(buf, static_cast<size_t>(end - buf), rapidjson::kNumberType);
}

// A pair keeps its two places whatever the values: 3.5 and NaN give [3.5,null].
void writePair(Writer& w, float a, float b) {
    w.StartArray();
    writeFloat(w, a);
    writeFloat(w, b);
    w.EndArray();
}

// Meant for keys spelled out in this source: the text goes out without the UTF-8 repair that
// writeProfile gives to stored keys.
void writeKey(Writer& w, const char* key) {
    w.Key(key);
}

// Bytes that are not UTF-8 would make the whole dump unreadable; each such byte becomes
// U+FFFD instead.
std::string validUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        // The high bits of the first byte give the length of the sequence: 0xC3 >> 5 is 6, so two
        // bytes. A continuation byte standing alone, or 0xF8 and above, gets 0 and is replaced.
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xe  ? 3
                     : (c >> 3) == 0x1e ? 4
                                        : 0;
        // A sequence cut off by the end of the string fails here, before the loop could read past
        // it.
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 0x2;
        if (ok && len == 2) ok = c >= 0xc2;  // no overlong forms
        if (ok && len == 3) {
            // Decoding shows what the bit patterns alone cannot: E2 82 AC gives 0x20AC and passes,
            // while a value below 0x800 is an overlong form and D800 to DFFF are surrogates, which
            // UTF-8 may not carry.
            unsigned cp = ((c & 0x0f) << 12) | ((s[i + 1] & 0x3f) << 6) | (s[i + 2] & 0x3f);
            ok = cp >= 0x800 && (cp < 0xd800 || cp > 0xdfff);
        }
        if (ok && len == 4) {
            unsigned cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3f) << 12) |
                          ((s[i + 2] & 0x3f) << 6) | (s[i + 3] & 0x3f);
            // Below 0x10000 three bytes would have done, and Unicode ends at 0x10FFFF: F4 90 80 80
            // decodes to 0x110000 and is refused.
            ok = cp >= 0x10000 && cp <= 0x10ffff;
        }
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so what follows a broken lead byte is judged afresh: C3 41
            // becomes U+FFFD and then "A", and the letter is not lost.
            ++i;
        }
    }
    return out;
}

void writeString(Writer& w, const std::string& raw) {
    std::string s = validUtf8(raw);
    // With the length passed, a zero byte inside the text does not end it; the writer escapes it.
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

std::string hexColor(eng::Color3 c) {
    // Room for six digits and the terminator: 255, 128, 0 gives "ff8000".
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

void writeBody(Writer& w, const eng::PhysicsBody& body) {
    w.StartObject();
    writeKey(w, "velocity");
    eng::Vec2 v = body.velocity();
    writePair(w, v.x, v.y);
    writeKey(w, "gravity");
    w.Bool(body.isGravityEnabled());
    writeKey(w, "enabled");
    w.Bool(body.isEnabled());
    // The three masks are written as signed numbers, so one with all 32 bits set reads as -1.
    writeKey(w, "category");
    w.Int(body.categoryBitmask());
    writeKey(w, "collision");
    w.Int(body.collisionBitmask());
    writeKey(w, "contact");
    w.Int(body.contactTestBitmask());
    w.EndObject();
}

// The state of a game layer's run, so a script can wait for it; nullptr for other nodes.
const char* runStateOf(const eng::Node& n) {
    if (auto* run = query::query_of<RunQuery>(n)) return run_state_name(run->run_state());
    if (auto* game = query::query_of<ChaGameQuery>(n))
        return challenge_state_name(game->run_state());
    return nullptr;
}

// Sprites and buttons get a "frame" key even when the name is empty, so a picture without a frame
// can be told from a node that shows none.
bool showsFrame(const eng::Node& n) {
    std::string type = n.typeName();
    return type == "Sprite" || type == "Button" || !n.frameName().empty();
}

// Keys that do not apply to a node (class, run_state, frame, text, the label's layout, body) are
// left out, while "children" is there even when empty. The recursion goes as deep as the scene
// tree.
void writeNode(Writer& w, const eng::Node& n) {
    w.StartObject();
    writeKey(w, "type");
    w.String(n.typeName());
    if (std::string cls = n.className(); !cls.empty()) {
        writeKey(w, "class");
        writeString(w, cls);
    }
    if (const char* state = runStateOf(n)) {
        writeKey(w, "run_state");
        w.String(state);
    }
    writeKey(w, "tag");
    w.Int(n.tag());
    writeKey(w, "z");
    w.Int(n.localZOrder());
    writeKey(w, "pos");
    writePair(w, n.position().x, n.position().y);
    writeKey(w, "world");
    eng::Vec2 world = n.worldPosition();
    writePair(w, world.x, world.y);
    writeKey(w, "anchor");
    writePair(w, n.anchor().x, n.anchor().y);
    writeKey(w, "size");
    writePair(w, n.contentSize().width, n.contentSize().height);
    writeKey(w, "scale");
    writePair(w, n.scaleX(), n.scaleY());
    writeKey(w, "rotation");
    writeFloat(w, n.rotation());
    writeKey(w, "opacity");
    // a label written on a picture is seen at the picture's opacity too
    const auto* drawn = dynamic_cast<const eng::Label*>(&n);
    w.Int(drawn ? drawn->drawnOpacity() : n.opacity());
    writeKey(w, "color");
    writeString(w, hexColor(n.color()));
    writeKey(w, "visible");
    w.Bool(n.visible());
    if (showsFrame(n)) {
        writeKey(w, "frame");
        writeString(w, n.frameName());
    }
    if (const std::string* text = n.text()) {
        writeKey(w, "text");
        writeString(w, *text);
    }
    if (const auto* label = dynamic_cast<const eng::Label*>(&n)) {
        // What the layout made of the text, for layout checks: where the text lies in the
        // label's content box (x, y, w, h in design units, before the node's scale), the share of
        // the font size it is drawn at, its lines (how many, and each line's text) and the
        // characters no installed face can draw.
        writeKey(w, "text_rect");
        eng::Rect r = label->textRect();
        w.StartArray();
        writeFloat(w, r.origin.x);
        writeFloat(w, r.origin.y);
        writeFloat(w, r.size.width);
        writeFloat(w, r.size.height);
        w.EndArray();
        writeKey(w, "font_fit");
        writeFloat(w, label->fitScale());
        writeKey(w, "lines");
        w.Int(label->lineCount());
        writeKey(w, "line_texts");
        w.StartArray();
        for (const std::string& line : label->lines()) writeString(w, line);
        w.EndArray();
        writeKey(w, "missing_glyphs");
        w.Int(label->missingGlyphs());
    }
    writeKey(w, "actions");
    w.Int(n.runningActions());
    if (const eng::PhysicsBody* body = n.physicsBody()) {
        writeKey(w, "body");
        writeBody(w, *body);
    }
    writeKey(w, "children");
    w.StartArray();
    for (const eng::NodePtr& child : n.children()) writeNode(w, *child);
    w.EndArray();
    w.EndObject();
}

void writeStrings(Writer& w, const std::vector<std::string>& list) {
    w.StartArray();
    for (const std::string& s : list) writeString(w, s);
    w.EndArray();
}

// The latest `max` names of the list, expanded.
void writeLatest(Writer& w, const eng::NameSequence& list, size_t max) {
    w.StartArray();
    // Sizes are unsigned, so the comparison comes first: a short list would otherwise wrap to a
    // huge start. Five names with a max of 3 start at index 2.
    size_t cut = list.size() > max ? list.size() - max : 0;
    for (auto it = list.begin() + static_cast<std::ptrdiff_t>(cut); it != list.end(); ++it)
        writeString(w, *it);
    w.EndArray();
}

void writeLog(Writer& w, const eng::EventLog& log) {
    // Held to the end so that the lists and their dropped counts belong to the same moment. The
    // mutex is not recursive: nothing called from here may lock it again.
    std::lock_guard<std::mutex> lock(log.mutex);
    w.StartObject();
    // The effects, expanded, are the latest kMaxDumpedSounds; a longer log is also given
    // whole as runs (below), so a dump stays a few megabytes however long the session.
    const size_t soundsCut =
        log.sounds.size() > kMaxDumpedSounds ? log.sounds.size() - kMaxDumpedSounds : 0;
    writeKey(w, "sounds");
    writeLatest(w, log.sounds, kMaxDumpedSounds);
    writeKey(w, "leaderboard");
    w.StartArray();
    for (const auto& [board, score] : log.leaderboard) {
        w.StartArray();
        writeString(w, board);
        w.Int64(score);
        w.EndArray();
    }
    w.EndArray();
    writeKey(w, "links");
    writeStrings(w, log.links.entries());
    writeKey(w, "vibrations");
    w.Int(log.vibrations);
    writeKey(w, "video_requests");
    writeStrings(w, log.videoRequests.entries());
    // A long session keeps the latest entries of each list; only then does the dump say how
    // many older ones each list let go.
    const std::pair<const char*, size_t> dropped[] = {
        {"sounds", log.sounds.dropped() + soundsCut},
        {"leaderboard", log.leaderboard.dropped()},
        {"links", log.links.dropped()},
        {"video_requests", log.videoRequests.dropped()}};
    // For sounds the count joins what the log let go and what this dump does not expand: 50 and 20
    // give 70. Once one list has lost entries all the names are written, zeros included.
    if (std::any_of(std::begin(dropped), std::end(dropped), [](auto& d) { return d.second > 0; })) {
        writeKey(w, "dropped");
        w.StartObject();
        for (const auto& [name, count] : dropped) {
            writeKey(w, name);
            w.Uint64(count);
        }
        w.EndObject();
    }
    if (soundsCut > 0) {
        writeKey(w, "sound_runs");
        w.StartObject();
        // Unlike the count above, this one leaves out soundsCut, since the runs still cover those
        // entries.
        writeKey(w, "dropped");
        w.Uint64(log.sounds.dropped());
        writeKey(w, "runs");
        w.StartArray();
        log.sounds.forEachRun([&](const std::string& name, size_t count) {
            w.StartArray();
            writeString(w, name);
            w.Uint64(count);
            w.EndArray();
        });
        w.EndArray();
        w.EndObject();
    }
    w.EndObject();
}

void writeProfile(Writer& w, const eng::SettingsStore& store) {
    w.StartObject();
    for (const auto& [key, value] : store.all()) {
        std::string k = validUtf8(key);
        w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
        w.Int(value);
    }
    w.EndObject();
}

// Adds its keys to the object the caller has open, where writeProfile and writeLog each write one
// complete value after a key.
void writeGeometry(Writer& w, const eng::Director& d) {
    writeKey(w, "visible");
    w.StartObject();
    writeKey(w, "origin");
    writePair(w, d.visibleOrigin().x, d.visibleOrigin().y);
    writeKey(w, "size");
    writePair(w, d.visibleSize().width, d.visibleSize().height);
    w.EndObject();
    writeKey(w, "design");
    writePair(w, d.designSize().width, d.designSize().height);
    writeKey(w, "content_scale");
    writeFloat(w, d.contentScaleFactor());
}

}  // namespace

std::string dumpNode(const eng::Node& node) {
    rapidjson::StringBuffer buf;
    Writer w(buf);
    writeNode(w, node);
    return buf.GetString();
}

std::string dumpState(eng::Engine& engine, long frame) {
    rapidjson::StringBuffer buf;
    Writer w(buf);
    w.StartObject();
    writeKey(w, "frame");
    w.Int64(frame);
    writeKey(w, "tick");
    w.Int64(engine.director().tickCount());
    writeKey(w, "time");
    w.Int64(engine.clock().now());
    writeGeometry(w, engine.director());
    writeKey(w, "profile");
    writeProfile(w, engine.store());
    writeKey(w, "scene");
    // Without a running scene the key stays, with null as its value, so a reader can count on
    // finding it.
    if (auto scene = engine.director().runningScene()) {
        writeNode(w, *scene);
    } else {
        w.Null();
    }
    writeKey(w, "log");
    writeLog(w, engine.events());
    w.EndObject();
    return buf.GetString();
}

// An existing file at the path is replaced. On failure `error` is set and the result is false, and
// a partly written file may remain; on success `error` is left as it was.
bool writeDump(eng::Engine& engine, long frame, const std::string& path, std::string& error) {
    std::string text = dumpState(engine, frame);
    text += '\n';
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write the dump " + path;
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may only reach the disk here, and a full disk then shows up as a
    // failed close.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = "cannot write the dump " + path;
    return ok;
}

}  // namespace host
