/*
 * Writes a play session to a text recording and plays such a recording back, checking that the
 * game reaches the same states. A Recorder puts the starting conditions in a header, then hooks
 * the engine and appends each input as a line led by the tick it came at, with state digests in
 * between. Replaying parses the whole text into steps, builds a session from the header and
 * alternates between applying the steps due at the current tick and running one tick. Inputs,
 * clock changes and digests share one ordered list, so their order in the file is the order of
 * replay. A Replayer needs load(), createSession() and launch() in that order before step().
 */
#include "replay.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <system_error>

#include "dump.h"
#include "events.h"
#include "exit_outputs.h"
#include "paths.h"
#include "platform/log.h"
#include "platform/render.h"
#include "script_player.h"
#include "shell/app.h"
#include "version.h"

namespace host {
namespace fs = std::filesystem;

// --- digests and files -----------------------------------------------------------------

std::string stateDigest(eng::Engine& engine) {
    // The dumped state is folded byte by byte into 64 bits, where the unsigned multiplication may
    // wrap. The result has 16 lower-case hex digits with leading zeros kept, and parseRecording()
    // takes a digest in no other form.
    const std::string text = dumpState(engine, 0);
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// Gives the shortest text that std::from_chars reads back to the same float, so 0.1f becomes "0.1"
// and a replayed touch lands on exactly the recorded point. The locale plays no part.
std::string exactFloat(float v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The recordings lie beside the profile: "dir/profile.sqlite" gives "dir/runs". An in-memory
// profile has no folder, and the empty result means there is nothing to list.
std::string recordingsFolderFor(const std::string& profilePath) {
    if (profilePath.empty() || profilePath == ":memory:") return "";
    return (fs::path(profilePath).parent_path() / "runs").string();
}

namespace {

// Lists the recordings oldest first. Nothing here throws on a file system error: a missing folder
// gives an empty list, and an error on the way ends the walk with what was found so far.
std::vector<fs::path> recordingsIn(const std::string& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == kRecordingExtension && it->is_regular_file(ec))
            found.push_back(it->path());
    }
    // Names start with the UTC time of the session's start, so their order is the age.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::string latestRecording(const std::string& folder) {
    auto found = recordingsIn(folder);
    return found.empty() ? "" : found.back().string();
}

// Prepares the folder, makes room in it and returns a name for the next recording. The file itself
// is made later by Recorder::open(). An empty result means failure, with error set.
std::string newRecordingPath(const std::string& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        error = "cannot make the recordings folder " + folder;
        return "";
    }
    // Recordings carry the contents of the player's store, so the folder is narrowed to its owner.
    // A failure here does not stop the recording.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    auto found = recordingsIn(folder);
    // Leaves one place free for the file about to be written. With a limit of 3 and 5 files found,
    // indexes 0, 1 and 2 go and two stay. The sum on the left avoids a subtraction that would wrap
    // below zero when fewer files exist than the limit.
    for (size_t i = 0; i + kKeptRecordings <= found.size(); ++i) fs::remove(found[i], ec);
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char name[64];
    // Fixed-width, zero-padded fields make the order of names the order of time, which
    // recordingsIn() relies on. The process id keeps two programs started in the same second
    // apart.
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%ld%s", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long>(::getpid()), kRecordingExtension);
    return (fs::path(folder) / name).string();
}

// --- recording -------------------------------------------------------------------------

namespace {

// Keys are written with every byte outside printable ASCII, the space and '%' as %XX, so a
// line always splits on its spaces.
std::string encodeKey(const std::string& key) {
    std::string out;
    // "a b" becomes "a%20b" and "%" becomes "%25". The byte must be unsigned: a negative char
    // would print as more than two hex digits and be cut off by the buffer.
    for (unsigned char c : key) {
        if (c <= 0x20 || c >= 0x7f || c == '%') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Undoes encodeKey(). A malformed escape gives nullopt, which the header parser reports as damage.
std::optional<std::string> decodeKey(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two characters after the '%'. In "ab%2" the '%' is at 2 and the size is
        // 4, so 2 + 2 >= 4 refuses it.
        if (i + 2 >= text.size()) return std::nullopt;
        int v = 0;
        auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, v, 16);
        // from_chars succeeds on a single digit too, so for "%2G" it is the end position that
        // shows the second character was not read.
        if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(v);
        i += 2;
    }
    return out;
}

// The zone start-up converts local times in: --tz, else $TZ, else the system's.
std::string timeZoneOf(const Options& o) {
    if (!o.tz.empty()) return o.tz;
    // A leading ':' is allowed in TZ and is not part of the zone's name, so ":Europe/Paris" is
    // recorded as "Europe/Paris".
    if (const char* tz = std::getenv("TZ"); tz && *tz) return tz[0] == ':' ? tz + 1 : tz;
    std::ifstream in("/etc/timezone");
    std::string zone;
    if (in && std::getline(in, zone) && !zone.empty()) return zone;
    std::error_code ec;
    fs::path link = fs::read_symlink("/etc/localtime", ec);
    std::string s = link.string();
    // The link points into the zone database, and the name is what follows "zoneinfo/", 9
    // characters long: "/usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris". If this fails too,
    // the header gets no tz line.
    if (size_t at = s.find("zoneinfo/"); !ec && at != std::string::npos) return s.substr(at + 9);
    return "";
}

// These words must match the verb table in parseRecording(). Cancelled leaves the switch for the
// last return, so a value comes back on every path.
const char* phaseVerb(eng::TouchPhase phase) {
    switch (phase) {
        case eng::TouchPhase::Began:
            return "touch-begin";
        case eng::TouchPhase::Moved:
            return "touch-move";
        case eng::TouchPhase::Ended:
            return "touch-end";
        case eng::TouchPhase::Cancelled:
            break;
    }
    return "touch-cancel";
}

}  // namespace

// Truncates a file already at that path. The returned Recorder owns the open file; nothing is
// written until begin().
std::unique_ptr<Recorder> Recorder::open(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = "cannot write the recording " + path;
        return nullptr;
    }
    return std::unique_ptr<Recorder>(new Recorder(f, path));
}

// The engine may be gone by now (hosts drop it first): finish() let go of its hooks.
Recorder::~Recorder() {
    // Still open only if finish() did not get to close it. Such a recording has no end line, and a
    // replay of it reports that.
    if (file_) std::fclose(file_);
}

// Prefixes the text with the current tick count, the number step() later compares with its own.
// The first write error stops the recording for good, so the file never continues past a gap.
void Recorder::line(const std::string& text) {
    if (!file_ || finished_ || failed_) return;
    long tick = engine_ ? engine_->director().tickCount() : 0;
    // Written through at once: a crash keeps everything up to its last tick.
    if (std::fprintf(file_, "%ld %s\n", tick, text.c_str()) < 0 || std::fflush(file_) != 0) {
        failed_ = true;
        eng::logLine("cannot write the recording %s; it stops here", path_.c_str());
    }
}

// Adds a clock line when sample() reports a change. Callers do this before writing their own line,
// so a replay sets the time first and then applies the input that saw it.
void Recorder::sampleClock() {
    if (engine_ && engine_->clock().sample())
        line("clock " + std::to_string(engine_->clock().now()));
}

// Writes what a replay needs to start from the same state, then installs the touch and life cycle
// hooks. The session's engine must outlive the recording up to finish(), as only a plain pointer
// to it is kept.
void Recorder::begin(const Options& o, Session& s, ProviderMode mode) {
    engine_ = s.engine.get();
    mode_ = mode;
    eng::Engine& e = *engine_;
    std::string head = std::string(kReplayMagic) + "\n";
    head += std::string("version ") + versionText() + "\n";
    head += std::string("providers ") +
            (mode == ProviderMode::Simulated ? "simulated" : "scripted") + "\n";
    eng::Size frame = e.director().frameSize();
    head += "frame-size " + std::to_string(static_cast<int>(frame.width)) + " " +
            std::to_string(static_cast<int>(frame.height)) + "\n";
    if (std::string lang = e.device().languageCode(); !lang.empty())
        head += "lang " + encodeKey(lang) + "\n";
    // At most one of the two is written. A given seed wins over the host's own random one, and
    // load() puts each back into the option it came from.
    if (o.seed) {
        head += "seed " + std::to_string(*o.seed) + "\n";
    } else if (o.uniformSeed) {
        head += "random " + std::to_string(*o.uniformSeed) + "\n";
    }
    if (std::string tz = timeZoneOf(o); !tz.empty()) head += "tz " + encodeKey(tz) + "\n";
    // The clock is held before its value goes into the header. Later changes reach the file
    // through sampleClock().
    e.clock().hold();
    head += "clock " + std::to_string(e.clock().now()) + "\n";
    if (o.cohort) head += "cohort " + std::to_string(*o.cohort) + "\n";
    // A replay starts on an empty in-memory profile, so the stored values travel in the header.
    for (const auto& [key, value] : e.store().all())
        head += "set " + encodeKey(key) + " " + std::to_string(value) + "\n";
    head += "start\n";
    // After a failed header write line() drops everything, so no steps follow an incomplete
    // header.
    if (std::fputs(head.c_str(), file_) < 0 || std::fflush(file_) != 0) failed_ = true;

    // The hook captures this recorder and has to be removed while the engine still exists, which
    // finish() does. A cancelled touch is written without coordinates, as the parser accepts
    // exactly two words for it.
    e.touch().setObserver([this](eng::TouchPhase phase, eng::Vec2 p) {
        if (quiet_) return;
        sampleClock();
        if (phase == eng::TouchPhase::Cancelled)
            line(phaseVerb(phase));
        else
            line(std::string(phaseVerb(phase)) + " " + exactFloat(p.x) + " " + exactFloat(p.y));
    });
    e.lifeCycleObserver = [this](bool toBackground) {
        sampleClock();
        line(toBackground ? "background" : "foreground");
    };
}

// Wraps the video callbacks so that each is recorded before it takes effect. This must follow the
// game's own setup, since a callback assigned later would replace its wrapper. With simulated
// providers nothing is wrapped: a replay ticks the simulation itself, and recorded lines would
// make the events happen twice.
void Recorder::afterLaunch() {
    if (!engine_ || mode_ != ProviderMode::Scripted) return;
    eng::VideoHostCallbacks& cb = engine_->videoCallbacks();
    original_ = cb;
    wrapped_ = true;
    auto wrap = [this](const char* verb, std::function<void()> inner) {
        return [this, verb, inner] {
            if (!quiet_) {
                sampleClock();
                line(verb);
            }
            // An event without a handler is still recorded. On replay the matching step finds an
            // empty callback as well and does nothing.
            if (inner) inner();
        };
    };
    cb.ready = wrap("video-ready", original_.ready);
    cb.completed = wrap("video-complete", original_.completed);
    cb.closed = wrap("video-close", original_.closed);
}

// A clock change seen here carries the number of the tick about to run, so the replay applies it
// before that same tick.
void Recorder::beforeTick() {
    sampleClock();
}

void Recorder::afterTick() {
    if (!engine_) return;
    // The count has moved on by now, so a change found here belongs before the next tick.
    sampleClock();
    long tick = engine_->director().tickCount();
    // A tick slot spent in the background runs nothing and counts no tick.
    if (tick > 0 && tick % kDigestEvery == 0 && tick != lastDigest_) {
        // While the game is away the count stands still. At 120, say, each idle slot would pass
        // the modulo test again, and this memory keeps it to one digest.
        lastDigest_ = tick;
        line("digest " + stateDigest(*engine_));
    }
}

void Recorder::input(const std::string& text) {
    if (quiet_) return;
    sampleClock();
    line(text);
}

// Builds the end line that would fit this moment without writing it or ending the recording. It
// has the same form as the one finish() writes through line().
std::string Recorder::endLineNow() {
    if (!engine_) return "";
    return std::to_string(engine_->director().tickCount()) + " end " + stateDigest(*engine_) + "\n";
}

// Must run while the engine is alive, because it digests the state and takes the hooks out. A
// second call does nothing.
void Recorder::finish() {
    if (!engine_ || finished_) return;
    // This has to come before finished_ is set, as line() ignores everything after that.
    line("end " + stateDigest(*engine_));
    finished_ = true;
    engine_->touch().setObserver({});
    engine_->lifeCycleObserver = nullptr;
    // The wrappers point at this recorder, so the saved callbacks go back before it can be
    // destroyed.
    if (wrapped_) engine_->videoCallbacks() = original_;
    wrapped_ = false;
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

// Draws a seed only when none is set. It has to be settled before begin(), which copies it into
// the header.
void prepareRecording(Options& o) {
    if (o.seed || o.uniformSeed) return;
    std::random_device device;
    // random_device yields 32-bit numbers, so two are joined into 64 bits. Without the cast the
    // shift by 32 would be as wide as the type and undefined.
    o.uniformSeed = (static_cast<uint64_t>(device()) << 32) ^ device();
}

// If the file cannot be opened the session stays as it was. Otherwise the session takes ownership
// of the recorder before begin() hooks it up.
bool attachRecorder(const Options& o, Session& s, ProviderMode mode, const std::string& path,
                    std::string& error) {
    std::unique_ptr<Recorder> rec = Recorder::open(path, error);
    if (!rec) return false;
    s.recorder = std::move(rec);
    s.recorder->begin(o, s, mode);
    Recorder* r = s.recorder.get();
    // The plugin holds a plain pointer, so the session's recorder must stay in place as long as
    // the plugin can report input.
    s.adPlugin->inputObserver = [r](const std::string& line) { r->input(line); };
    return true;
}

// --- replay ----------------------------------------------------------------------------

namespace {

enum class Op {
    TouchBegin,
    TouchMove,
    TouchEnd,
    TouchCancel,
    Background,
    Foreground,
    VideoReady,
    VideoComplete,
    VideoClose,
    PluginAvailable,
    PluginReward,
    PluginDismiss,
    Back,
    Pause,
    Wheel,
    Sound,
    Volume,
    Settle,
    Settled,
    Clock,
    Digest,
    End
};

// One parsed line. Which fields count depends on op: x and y for touches and the wheel, n for the
// wheel's amount, value for clock and volume, on for plugin-available, digest for digest and end.
// lineNo counts from 1 and serves the messages.
struct Step {
    long tick = 0;
    Op op = Op::End;
    float x = 0, y = 0, n = 0;
    int64_t value = 0;
    bool on = false;
    std::string digest;
    int lineNo = 0;
};

// The initial values stand wherever the header has no such line. Only the clock is required.
struct Recording {
    std::string version;
    ProviderMode mode = ProviderMode::Scripted;
    int width = 1080, height = 1920;
    std::string lang, tz;
    std::optional<long> seed;
    std::optional<uint64_t> random;
    std::optional<int64_t> clock;
    std::optional<int> cohort;
    std::vector<std::pair<std::string, int>> sets;
    std::vector<Step> steps;
    // Set when the file is damaged: what is wrong, at which line; the steps before it
    // replay.
    std::string damage;
};

// Runs of blanks count as one separator and an empty line gives no words. Keys survive the
// splitting because encodeKey() left no blanks in them.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

template <class T>
bool number(const std::string& s, T& v) {
    // The whole word must be the number: "12x", an empty word and a value too large for T all
    // fail.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

bool point(const std::vector<std::string>& w, size_t at, float& x, float& y) {
    // The coordinates must be the last two words. The finite check is needed because from_chars
    // also reads "inf" and "nan" as floats.
    return w.size() == at + 2 && number(w[at], x) && number(w[at + 1], y) && std::isfinite(x) &&
           std::isfinite(y);
}

// Reads the header up to "start", then the steps until the first damaged line.
Recording parseRecording(const std::string& text) {
    // A fault in the header returns without steps, and load() refuses that. A fault further down
    // leaves the steps before it, with damage telling what ended them.
    Recording r;
    std::vector<std::string> lines;
    size_t start = 0;
    bool cutLine = false;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            cutLine = true;  // no newline: the writer stopped in the middle of it
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    auto damaged = [&](size_t i, const std::string& why) {
        r.damage = "line " + std::to_string(i + 1) + ": " + why;
    };
    if (lines.empty() || lines[0] != kReplayMagic) {
        r.damage = "line 1: not a Varnello recording (it should start with \"" +
                   std::string(kReplayMagic) + "\")";
        return r;
    }
    size_t i = 1;
    bool started = false;
    for (; i < lines.size(); ++i) {
        // A last line without its newline is dropped even if it reads well, since "seed 12" may be
        // the beginning of "seed 123".
        if (cutLine && i + 1 == lines.size()) {
            damaged(i, "cut short in the middle of the line");
            return r;
        }
        std::vector<std::string> w = words(lines[i]);
        if (w.empty()) continue;
        const std::string& k = w[0];
        bool ok = true;
        if (k == "start" && w.size() == 1) {
            started = true;
            ++i;
            break;
        } else if (k == "version" && w.size() >= 2) {
            // The version may contain spaces, so it is the rest of the line after "version " with
            // its 8 characters rather than one word.
            r.version = lines[i].substr(8);
        } else if (k == "providers" && w.size() == 2) {
            ok = w[1] == "simulated" || w[1] == "scripted";
            r.mode = w[1] == "simulated" ? ProviderMode::Simulated : ProviderMode::Scripted;
        } else if (k == "frame-size" && w.size() == 3) {
            // A recording may ask for no larger frame than the command line may.
            ok = number(w[1], r.width) && number(w[2], r.height) && r.width >= 1 && r.height >= 1 &&
                 r.width <= kMaxFrameSide && r.height <= kMaxFrameSide;
        } else if ((k == "lang" || k == "tz") && w.size() == 2) {
            auto v = decodeKey(w[1]);
            ok = v.has_value();
            (k == "lang" ? r.lang : r.tz) = v.value_or("");
        } else if (k == "seed" && w.size() == 2) {
            long v = 0;
            ok = number(w[1], v);
            r.seed = v;
        } else if (k == "random" && w.size() == 2) {
            uint64_t v = 0;
            ok = number(w[1], v);
            r.random = v;
        } else if (k == "clock" && w.size() == 2) {
            int64_t v = 0;
            ok = number(w[1], v) && v >= 0 && v <= 253402300799;
            r.clock = v;
        } else if (k == "cohort" && w.size() == 2) {
            int v = 0;
            ok = number(w[1], v);
            r.cohort = v;
        } else if (k == "set" && w.size() == 3) {
            auto key = decodeKey(w[1]);
            int v = 0;
            ok = key && !key->empty() && number(w[2], v);
            // Repeated set lines are all kept in file order. For the other keys a later line
            // replaces the earlier one.
            if (ok) r.sets.emplace_back(*key, v);
        } else {
            ok = false;
        }
        if (!ok) {
            damaged(i, "unreadable header line \"" + lines[i].substr(0, 80) + "\"");
            return r;
        }
    }
    if (!started) {
        r.damage = "the recording is cut short in its header (no \"start\" line)";
        return r;
    }
    if (!r.clock) {
        r.damage = "the header names no clock";
        return r;
    }
    long last = 0;
    static const std::map<std::string, Op> verbs = {
        {"touch-begin", Op::TouchBegin},
        {"touch-move", Op::TouchMove},
        {"touch-end", Op::TouchEnd},
        {"touch-cancel", Op::TouchCancel},
        {"background", Op::Background},
        {"foreground", Op::Foreground},
        {"video-ready", Op::VideoReady},
        {"video-complete", Op::VideoComplete},
        {"video-close", Op::VideoClose},
        {"plugin-available", Op::PluginAvailable},
        {"plugin-reward", Op::PluginReward},
        {"plugin-dismiss", Op::PluginDismiss},
        {"back", Op::Back},
        {"pause", Op::Pause},
        {"wheel", Op::Wheel},
        {"sound", Op::Sound},
        {"volume", Op::Volume},
        {"settle", Op::Settle},
        {"settled", Op::Settled},
        {"clock", Op::Clock},
        {"digest", Op::Digest},
        {"end", Op::End},
    };
    for (; i < lines.size(); ++i) {
        if (cutLine && i + 1 == lines.size()) {
            damaged(i, "cut short in the middle of the line");
            return r;
        }
        std::vector<std::string> w = words(lines[i]);
        if (w.empty()) continue;
        Step s;
        s.lineNo = static_cast<int>(i + 1);
        auto verb = w.size() >= 2 ? verbs.find(w[1]) : verbs.end();
        if (!number(w[0], s.tick) || s.tick < 0 || verb == verbs.end()) {
            damaged(i, "unreadable line \"" + lines[i].substr(0, 80) + "\"");
            return r;
        }
        // Ticks never go back, and while the game ticks a digest comes every 60 of them.
        if (s.tick < last || s.tick > last + kDigestEvery) {
            damaged(i, "tick " + std::to_string(s.tick) + " does not follow tick " +
                           std::to_string(last));
            return r;
        }
        // With a digest every 60 ticks, a step at tick 60 may be followed by one at 60 up to 120,
        // but not by 59 or 121. Several steps may share a tick.
        last = s.tick;
        s.op = verb->second;
        bool ok = true;
        switch (s.op) {
            case Op::TouchBegin:
            case Op::TouchMove:
            case Op::TouchEnd:
                ok = point(w, 2, s.x, s.y);
                break;
            case Op::Wheel:
                // point() wants its pair at the end, so it gets the first four words and the fifth
                // is read apart as the amount.
                ok = w.size() == 5 && point({w[0], w[1], w[2], w[3]}, 2, s.x, s.y) &&
                     number(w[4], s.n) && std::isfinite(s.n);
                break;
            case Op::PluginAvailable:
                ok = w.size() == 3 && (w[2] == "on" || w[2] == "off");
                s.on = ok && w[2] == "on";
                break;
            case Op::Clock:
                ok = w.size() == 3 && number(w[2], s.value) && s.value >= 0 &&
                     s.value <= 253402300799;
                break;
            case Op::Volume:
                ok = w.size() == 3 && number(w[2], s.value) && s.value >= -10 && s.value <= 10;
                break;
            case Op::Digest:
            case Op::End:
                ok = w.size() == 3 && w[2].size() == 16 &&
                     w[2].find_first_not_of("0123456789abcdef") == std::string::npos;
                s.digest = ok ? w[2] : "";
                break;
            default:
                // The remaining verbs take no arguments: tick and verb are the whole line.
                ok = w.size() == 2;
                break;
        }
        if (!ok) {
            damaged(i, "unreadable line \"" + lines[i].substr(0, 80) + "\"");
            return r;
        }
        r.steps.push_back(std::move(s));
        // The step has been moved into the list, so its op is read from there. Nothing but blank
        // lines may follow the end; other text marks damage, and the replay then fails even if the
        // end state matches.
        if (r.steps.back().op == Op::End) {
            for (++i; i < lines.size(); ++i)
                if (!words(lines[i]).empty()) {
                    damaged(i, "text after the end line");
                    break;
                }
            return r;
        }
    }
    // Running out of lines without an end line is not marked as damage here. step() reports it
    // once the steps are used up.
    return r;
}

// The window a replay pretends to have: the recorded frame, one pixel a point.
class ReplayWindow : public WindowPort {
public:
    explicit ReplayWindow(eng::Size frame) : frame_(frame) {}
    void toggleFullscreen() override {}
    eng::Size pointSize() const override { return frame_; }
    eng::Size pixelSize() const override { return frame_; }

private:
    eng::Size frame_;
};

int replayFailure(const std::string& message) {
    std::fprintf(stderr, "varnello: %s\n", message.c_str());
    return 1;
}

}  // namespace

// The session is borrowed and must outlive the replay. next is the first step not yet applied.
// status is -1 while the replay runs, 0 after a matching end and 1 after a failure, with verdict
// giving the reason.
struct Replayer::Impl {
    Recording rec;
    Options options;
    Session* session = nullptr;
    std::unique_ptr<ReplayWindow> window;
    std::unique_ptr<HostEvents> events;
    size_t next = 0;
    int status = -1;
    std::string verdict;

    void apply(const Step& st);
};

Replayer::Replayer() : impl_(std::make_unique<Impl>()) {}
Replayer::~Replayer() = default;

// Reads the recording and derives the options of the replayed session. A file damaged after some
// steps is accepted, so that it can be replayed up to the damage.
bool Replayer::load(const Options& o, std::string& error) {
    std::string path = o.replay;
    if (path == "last") {
        std::string folder = recordingsFolderFor(profilePathFor(o));
        path = latestRecording(folder);
        if (path.empty()) {
            error = "no recording to replay in " +
                    (folder.empty() ? std::string("(an in-memory profile)") : folder);
            return false;
        }
    }
    path_ = path;
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    // On Linux a directory can be opened for reading like a file, so it is ruled out separately.
    if (!in || fs::is_directory(path, ec)) {
        error = "cannot read the recording " + path;
        return false;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    Recording& rec = impl_->rec;
    rec = parseRecording(buf.str());
    if (rec.steps.empty() && !rec.damage.empty()) {
        error = path + ": " + rec.damage + "; nothing to replay";
        return false;
    }
    if (rec.version != versionText())
        eng::logLine("the recording was made by %s, this is %s: it may not replay exactly",
                     rec.version.c_str(), versionText());
    // Starts from default options, not from a copy of o. Just the output and environment settings
    // below come from the command line; a --seed given beside --replay has no effect, because the
    // recording's own values decide.
    Options& r = impl_->options;
    r.headless = o.headless;
    // The replay must not touch the player's profile; its stored values come from the recorded set
    // lines.
    r.profile = ":memory:";
    r.resources = o.resources;
    r.verbose = o.verbose;
    r.dump = o.dump;
    r.screenshot = o.screenshot;
    r.frameWidth = rec.width;
    r.frameHeight = rec.height;
    r.frameSizeGiven = true;
    r.lang = rec.lang;
    r.seed = rec.seed;
    r.uniformSeed = rec.random;
    r.tz = rec.tz;
    r.clock = rec.clock;
    r.cohort = rec.cohort;
    r.sets = rec.sets;
    return true;
}

const Options& Replayer::options() const {
    return impl_->options;
}

// Remembers the session for launch() and step(). The provider mode comes from the recording, since
// it decides whether video events are simulated again or read from the file.
bool Replayer::createSession(Session& s, bool headless, std::string& error) {
    impl_->session = &s;
    const Options& r = impl_->options;
    return host::createSession(r, headless, r.frameWidth, r.frameHeight, impl_->rec.mode, s, error);
}

void Replayer::launch() {
    Session& s = *impl_->session;
    const Options& r = impl_->options;
    launchGame(r, s);
    // apply() sends keys and wheel turns through these events, so step() may not run before this.
    impl_->window = std::make_unique<ReplayWindow>(
        eng::Size{static_cast<float>(r.frameWidth), static_cast<float>(r.frameHeight)});
    impl_->events = std::make_unique<HostEvents>(s, *impl_->window);
}

void Replayer::Impl::apply(const Step& st) {
    eng::Engine& engine = *session->engine;
    Session& s = *session;
    HostEvents& ev = *events;
    const long tick = engine.director().tickCount();
    eng::Vec2 p{st.x, st.y};
    switch (st.op) {
        case Op::TouchBegin:
            engine.touch().touchBegan(p);
            break;
        case Op::TouchMove:
            engine.touch().touchMoved(p);
            break;
        case Op::TouchEnd:
            engine.touch().touchEnded(p);
            break;
        case Op::TouchCancel:
            engine.touch().touchCancelled();
            break;
        case Op::Background:
            shell::enterBackground(engine);
            break;
        case Op::Foreground:
            shell::enterForeground(engine);
            break;
        case Op::VideoReady:
            // In scripted mode step() ticks no provider, and the recorded video lines take that
            // part by calling the game's callbacks directly.
            if (auto& cb = engine.videoCallbacks().ready) cb();
            break;
        case Op::VideoComplete:
            if (auto& cb = engine.videoCallbacks().completed) cb();
            break;
        case Op::VideoClose:
            if (auto& cb = engine.videoCallbacks().closed) cb();
            break;
        case Op::PluginAvailable:
            s.adPlugin->setAvailable(kRewardPlacement, st.on);
            break;
        case Op::PluginReward:
            s.adPlugin->notifyReward(kRewardPlacement);
            break;
        case Op::PluginDismiss:
            s.adPlugin->notifyDismiss(kRewardPlacement);
            break;
        case Op::Back:
            ev.back();
            break;
        case Op::Pause:
            ev.pauseToggle();
            break;
        case Op::Wheel:
            ev.wheelAt(p, st.n);
            break;
        case Op::Sound:
            ev.soundToggle();
            break;
        case Op::Volume:
            ev.volumeStep(static_cast<int>(st.value));
            break;
        // The moment after a focus loss when the pause screen fades in: the frames run on
        // while the game is away.
        case Op::Settle:
            // step() gives up when the director is not animating, so the ticks recorded between
            // settle and settled need it running although the game is in the background.
            engine.director().startAnimation();
            break;
        case Op::Settled:
            engine.director().stopAnimation();
            break;
        case Op::Clock:
            engine.clock().setFixed(st.value);
            break;
        case Op::Digest:
        case Op::End: {
            // A digest that matches leaves status at -1 and the replay goes on. The first one that
            // differs ends it, which narrows the divergence to the ticks since the digest before.
            std::string now = stateDigest(engine);
            if (now != st.digest) {
                verdict = "the replay differs from the recording at tick " + std::to_string(tick) +
                          " (line " + std::to_string(st.lineNo) + ": digest " + now +
                          ", recorded " + st.digest + ")";
                status = 1;
            } else if (st.op == Op::End && !rec.damage.empty()) {
                verdict = "the end state matches, but the file is damaged: " + rec.damage;
                status = 1;
            } else if (st.op == Op::End) {
                status = 0;
            }
            break;
        }
    }
}

// Applies the steps due at the current tick, then runs one tick. False means the replay is over
// and status() holds the result.
bool Replayer::step() {
    if (impl_->status >= 0) return false;
    Impl& m = *impl_;
    Session& s = *m.session;
    eng::Engine& engine = *s.engine;
    const std::vector<Step>& steps = m.rec.steps;
    const long tick = engine.director().tickCount();
    // With steps at ticks 0, 0 and 3, the first call applies two and ticks to 1, the next two
    // calls only tick, and the fourth applies the last one. A verdict stops the loop, so later
    // steps of the same tick are left out.
    for (; m.next < steps.size() && steps[m.next].tick == tick && m.status < 0; ++m.next)
        m.apply(steps[m.next]);
    if (m.status >= 0) return false;
    // A differing digest would have returned above, so the message can say that those met so far
    // matched.
    if (m.next >= steps.size()) {
        m.verdict = "the recording stops at tick " + std::to_string(tick) +
                    " without its end line" +
                    (m.rec.damage.empty() ? "" : " (" + m.rec.damage + ")") +
                    "; replayed up to there, the state matched at every digest";
        m.status = 1;
        return false;
    }
    // Checked after this tick's steps, because a foreground or settle among them may have set the
    // game running again.
    if (!engine.director().isAnimating()) {
        // Away, the game runs no ticks: a recording cannot go on to a later tick.
        m.verdict = "line " + std::to_string(steps[m.next].lineNo) + ": tick " +
                    std::to_string(steps[m.next].tick) + " while the game is in the background";
        m.status = 1;
        return false;
    }
    // The providers advance by the fixed tick length, not by measured time, so the speed of the
    // machine does not shift their events.
    if (m.rec.mode == ProviderMode::Simulated) tickProviders(s, eng::Engine::kTickSeconds);
    engine.tick();
    return true;
}

int Replayer::status() const {
    return impl_->status;
}

const std::string& Replayer::verdict() const {
    return impl_->verdict;
}

// Meant for after step() has returned false. Success goes to standard output and failure to
// standard error, and the result serves as the exit status.
int Replayer::report() const {
    if (impl_->status == 0) {
        std::printf("replay: %ld ticks, the end state matches the recording\n",
                    impl_->session->engine->director().tickCount());
        return 0;
    }
    std::fprintf(stderr, "varnello: %s: %s\n", path_.c_str(), impl_->verdict.c_str());
    return 1;
}

int runReplay(const Options& o) {
    Replayer replayer;
    std::string error;
    Options headless = o;
    headless.headless = true;
    if (!replayer.load(headless, error)) return replayFailure(error);
    Session s;
    if (!replayer.createSession(s, true, error)) return replayFailure(error);
    const Options& r = replayer.options();
    // If no headless target can be made, the replay runs without one.
    if (auto target = eng::RenderContext::createHeadless(r.frameWidth, r.frameHeight))
        s.engine->setRenderContext(std::move(target));
    replayer.launch();
    // Nothing waits between ticks, so the recording plays as fast as the machine allows.
    while (replayer.step()) {
    }
    int status = replayer.report();
    const long ticks = s.engine->director().tickCount();
    // The outputs are written after a failed replay too, showing the state at which it stopped. A
    // failure to write them turns a good replay into exit status 1.
    if (!writeExitOutputs(r, s, ticks, error)) status = replayFailure(error);
    shell::quit(*s.engine);
    return status;
}

}  // namespace host
