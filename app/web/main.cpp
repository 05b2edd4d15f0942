// The browser host: the game in a full-page canvas, one frame per animation frame of the
// browser. Fingers (and the mouse) are the game's touch, the page going out of sight or
// being left is the background, and the profile lives in the browser's storage
// (durable_store.h). The page's query string takes the desktop's options
// ("?autoplay-tour&seed=3" is --autoplay-tour --seed 3).
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "../desktop/dump.h"
#include "../desktop/input.h"
#include "../desktop/options.h"
#include "../desktop/replay.h"
#include "../desktop/session.h"
#include "durable_store.h"
#include "platform/log.h"
#include "platform/tick_pacer.h"
#include "players/autoplay.h"
#include "shell/app.h"

namespace {

constexpr const char* kProfilePath = "/profile/profile.sqlite";

struct WebHost {
    host::Options options;
    host::Session session;
    SDL_Window* window = nullptr;
    std::optional<host::Autoplay> autoplay;
    host::MouseFinger mouse;
    std::optional<SDL_FingerID> finger;  // the one finger that is the game's touch
    bool background = false;
    bool firstFrameDrawn = false;
    double lastTick = 0;  // ms
    eng::TickPacer pacer;
    long frame = 0;
    double busyMs = 0;     // time spent in frame(), all frames
    double drawMs = 0;     // of which drawing the scene (handing the browser its WebGL calls)
    std::string dumpText;  // the last state dump handed to the page
    std::unique_ptr<host::Replayer> replayer;  // ?replay=last: the kept session played back
    bool replayReported = false;
};

WebHost* gHost = nullptr;

// The session's recording (docs/REPLAY.md) is written into the page's memory as it goes and
// copied into localStorage once a second and when the page goes away; the one before it is
// kept beside it. ?replay=last (or previous) plays it back in the canvas.
//
// The copy is kept in pieces so that a second's copy costs the same however long the session
// has run: under "varnello-recording:" and the profile's path (the key) a head, "chunks N",
// a line break, the recording's unfinished end and the end line of the state of now; the
// rest, from the start, in N pieces of about 64 KB that each end at a line's end, under the
// key, "#" and the piece's number. A piece, once stored, never changes; a copy stores its new
// pieces first and its head last, so that a copy the browser refuses part of leaves the last
// whole copy as it was. A session keeps at most 1 MB in the browser (about an hour of
// play): past it, or when the browser's storage takes no more, the copy stays at the last
// whole one (a replay plays the session up to there), and the console says so, once.
constexpr const char* kRecordingPath = "/recordings/session.vrec";
constexpr size_t kRecordingPiece = 64 * 1024;
constexpr size_t kRecordingKept = 1024 * 1024;

// clang-format off
// A page's tests set window.varnelloRecordingPiece and window.varnelloRecordingKept (bytes)
// to see pieces and the limit in a short session.
EM_JS(double, pageSetting, (const char* name), {
    var v = window[UTF8ToString(name)];
    return typeof v === "number" && v > 0 ? v : 0;
});
// 1 when the browser's storage takes the text under the key, 0 when it refuses (its quota),
// the reason kept for the warning.
EM_JS(int, storeItem, (const char* key, const char* text), {
    try {
        localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
        return 1;
    } catch (e) {
        Module.varnelloStoreRefusal = String(e);
        return 0;
    }
});
EM_JS(void, warnRecordingKept, (const char* what), {
    console.warn("varnello: " + UTF8ToString(what) +
                 (Module.varnelloStoreRefusal ? " (" + Module.varnelloStoreRefusal + ")" : ""));
});
// A copy (the key), its head and its pieces, read back whole: a copy from before the pieces
// is its head alone. A piece that is missing ends the text there (a replay says where).
EM_JS(char*, storedRecording, (const char* key, int previous), {
    var base = UTF8ToString(key) + (previous ? "-previous" : "");
    var text = null;
    try {
        var head = localStorage.getItem(base);
        if (head === null || head.indexOf("chunks ") !== 0) {
            text = head;
        } else {
            var count = parseInt(head.substring(7), 10);  // up to the line break
            var parts = [];
            for (var i = 0; i < count; ++i) {
                var piece = localStorage.getItem(base + "#" + i);
                if (piece === null) break;
                parts.push(piece);
            }
            if (parts.length === count)
                parts.push(head.substring(head.indexOf(String.fromCharCode(10)) + 1));
            text = parts.join("");
        }
    } catch (e) {}
    if (text === null) return 0;
    var n = lengthBytesUTF8(text) + 1;
    var p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
});
// At the start of a session: the last session's copy becomes the previous one (the previous
// one goes), and the key is free for this session's.
EM_JS(void, keepPreviousRecording, (const char* key), {
    var base = UTF8ToString(key);
    var pieces = function(head) {
        return head !== null && head.indexOf("chunks ") === 0 ? parseInt(head.substring(7), 10) : 0;
    };
    var drop = function(b) {
        var n = pieces(localStorage.getItem(b));
        localStorage.removeItem(b);
        // Pieces past the head's count are those of a copy that was refused its head.
        for (var i = 0; i < n || localStorage.getItem(b + "#" + i) !== null; ++i)
            localStorage.removeItem(b + "#" + i);
    };
    try {
        drop(base + "-previous");
        var head = localStorage.getItem(base);
        if (head !== null) {
            var n = pieces(head), piece = null;
            for (var i = 0; i < n && (piece = localStorage.getItem(base + "#" + i)) !== null; ++i)
                localStorage.setItem(base + "-previous#" + i, piece);
            // A copy missing a piece is kept up to it, as a replay would read it.
            localStorage.setItem(base + "-previous", i === n ? head : "chunks " + i + String.fromCharCode(10));
        }
    } catch (e) {
        console.warn("varnello: the last session's recording is not kept as the previous one (" +
                     e + ")");
    }
    try { drop(base); } catch (e) {}
});
// clang-format on

// Each profile keeps its own: "varnello-recording:" and the profile's path.
std::string recordingKey() {
    return "varnello-recording:" + gHost->options.profile;
}

struct StoredRecording {
    size_t pieceSize = 0, keptSize = 0;
    size_t pieces = 0;  // stored, and named by the stored head
    size_t upTo = 0;    // the bytes of the recording they hold
    long tick = -1;     // the tick of the last whole copy stored
    bool stopped = false;
};
StoredRecording gStored;

// Reads the recording from `from` to its end.
std::string recordingFrom(size_t from) {
    std::ifstream in(kRecordingPath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

void stopStoringRecording(const std::string& why) {
    gStored.stopped = true;
    std::string kept = "this browser keeps no copy of it";
    if (gStored.tick >= 0) {
        long seconds = gStored.tick / 60;
        char at[96];
        std::snprintf(at, sizeof at, "the copy this browser keeps ends at tick %ld (%ld:%02ld in)",
                      gStored.tick, seconds / 60, seconds % 60);
        kept = at;
    }
    warnRecordingKept((why + "; " + kept).c_str());
}

// The copy ends with the state of now as its end line, so whatever becomes of the page
// (closed, crashed, left in the background) the kept copy replays whole.
void saveRecording() {
    if (!gHost->session.recorder || gStored.stopped) return;
    if (!gStored.pieceSize) {
        double piece = pageSetting("varnelloRecordingPiece"),
               kept = pageSetting("varnelloRecordingKept");
        gStored.pieceSize = piece > 0 ? static_cast<size_t>(piece) : kRecordingPiece;
        gStored.keptSize = kept > 0 ? static_cast<size_t>(kept) : kRecordingKept;
    }
    std::string rest = recordingFrom(gStored.upTo);
    std::string end = gHost->session.recorder->endLineNow();
    if (gStored.upTo + rest.size() + end.size() > gStored.keptSize) {
        stopStoringRecording("this session's recording has grown past the " +
                             std::to_string(gStored.keptSize / 1024) + " KB a browser keeps");
        return;
    }
    const std::string key = recordingKey();
    size_t pieces = gStored.pieces, cut = 0;
    while (rest.size() - cut >= gStored.pieceSize) {
        size_t lineEnd = rest.rfind('\n', cut + gStored.pieceSize - 1);
        size_t next =
            lineEnd == std::string::npos || lineEnd < cut ? cut + gStored.pieceSize : lineEnd + 1;
        std::string piece = rest.substr(cut, next - cut);
        if (!storeItem((key + "#" + std::to_string(pieces)).c_str(), piece.c_str()))
            return stopStoringRecording(
                "the browser's storage takes no more of this session's "
                "recording");
        ++pieces;
        cut = next;
    }
    std::string head = "chunks " + std::to_string(pieces) + "\n" + rest.substr(cut) + end;
    if (!storeItem(key.c_str(), head.c_str()))
        return stopStoringRecording(
            "the browser's storage takes no more of this session's "
            "recording");
    gStored.pieces = pieces;
    gStored.upTo += cut;
    gStored.tick = gHost->session.engine->director().tickCount();
}

eng::Engine& engine() {
    return *gHost->session.engine;
}

// Window points (CSS pixels, y down) to the scene's design units.
eng::Affine toScene() {
    int ww = 1, wh = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(gHost->window, &ww, &wh);
    SDL_GetWindowSizeInPixels(gHost->window, &pw, &ph);
    float pixelsPerPoint = static_cast<float>(pw) / static_cast<float>(std::max(ww, 1));
    return host::windowToDesign(engine().director(),
                                {static_cast<float>(pw), static_cast<float>(ph)}, pixelsPerPoint);
}

void cancelTouches() {
    if (gHost->finger) engine().touch().touchCancelled();
    gHost->finger.reset();
    gHost->mouse.cancel(engine());
}

void goBackground() {
    if (gHost->background) return;
    gHost->background = true;
    cancelTouches();
    shell::enterBackground(engine());
    saveRecording();
}

void goForeground() {
    if (!gHost->background) return;
    gHost->background = false;
    double now = emscripten_get_now();
    if (engine().clock().isFixed()) engine().clock().advance((now - gHost->lastTick) / 1000.0);
    gHost->lastTick = now;
    gHost->pacer.reset();
    shell::enterForeground(engine());
}

// SDL gives a finger's place as a fraction of the window.
void handleFinger(const SDL_TouchFingerEvent& ev) {
    if (gHost->background) return;
    int ww = 1, wh = 1;
    SDL_GetWindowSize(gHost->window, &ww, &wh);
    eng::Vec2 at = toScene().apply({ev.x * ww, ev.y * wh});
    eng::TouchDispatcher& touch = engine().touch();
    switch (ev.type) {
        case SDL_FINGERDOWN:
            if (gHost->finger || gHost->mouse.down()) return;  // one finger plays
            gHost->finger = ev.fingerId;
            touch.touchBegan(at);
            break;
        case SDL_FINGERMOTION:
            if (gHost->finger == ev.fingerId) touch.touchMoved(at);
            break;
        case SDL_FINGERUP:
            if (gHost->finger != ev.fingerId) return;
            gHost->finger.reset();
            touch.touchEnded(at);
            break;
        default:
            break;
    }
}

void handle(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            handleFinger(ev.tfinger);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            // SDL also reports a finger as the mouse; the finger events serve that one.
            Uint32 which = ev.type == SDL_MOUSEMOTION ? ev.motion.which : ev.button.which;
            if (which == SDL_TOUCH_MOUSEID || gHost->background || gHost->finger) break;
            gHost->mouse.handle(ev, engine(), toScene());
            break;
        }
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int w = 0, h = 0;
                SDL_GetWindowSizeInPixels(gHost->window, &w, &h);
                if (w > 0 && h > 0)
                    if (auto* ctx = engine().renderContext()) ctx->resize(w, h);
            }
            break;
        default:
            break;
    }
}

// A replay takes no input: only the canvas's size is followed.
void replayFrame(double dt) {
    host::Replayer& replayer = *gHost->replayer;
    for (int t = gHost->pacer.ticksFor(dt); t > 0 && replayer.step(); --t) {
    }
    engine().drawScene();
    if (replayer.status() < 0 || gHost->replayReported) return;
    gHost->replayReported = true;
    replayer.report();
}

void frame() {
    const double begin = emscripten_get_now();
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
        if (!gHost->replayer || ev.type == SDL_WINDOWEVENT) handle(ev);
    if (gHost->background) return;
    double now = emscripten_get_now();
    // The ticks due since the last animation frame (a stalled tab runs a few and slows the
    // game rather than taking one huge step), then one picture.
    double dt = (now - gHost->lastTick) / 1000.0;
    gHost->lastTick = now;
    host::Recorder* recorder = gHost->session.recorder.get();
    for (int t = gHost->replayer ? 0 : gHost->pacer.ticksFor(dt); t > 0; --t) {
        if (recorder) recorder->beforeTick();
        if (gHost->autoplay) gHost->autoplay->beforeTick(engine());
        host::tickProviders(gHost->session, eng::Engine::kTickSeconds);
        engine().tick();
        if (engine().clock().isFixed()) engine().clock().advance(1.0 / 60);
        if (recorder) recorder->afterTick();
        if (recorder && engine().director().tickCount() % host::kDigestEvery == 0) saveRecording();
    }
    const double drawBegin = emscripten_get_now();
    if (gHost->replayer)
        replayFrame(dt);
    else
        engine().drawScene();
    engine().director().countFrame();
    ++gHost->frame;
    const double end = emscripten_get_now();
    gHost->drawMs += end - drawBegin;
    gHost->busyMs += end - begin;
    if (!gHost->firstFrameDrawn) {
        gHost->firstFrameDrawn = true;
        // clang-format off
        EM_ASM({ if (Module.onFirstFrame) Module.onFirstFrame(); });
        // clang-format on
    }
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (e->hidden)
        goBackground();
    else
        goForeground();
    return EM_FALSE;
}

// The query string's parts, each decoded, one a line.
// clang-format off
EM_JS(char*, pageQuery, (), {
    var q = location.search.substring(1).split("&").map(function(part) {
        return decodeURIComponent(part.replace(/[+]/g, " "));
    }).join(String.fromCharCode(10));
    var n = lengthBytesUTF8(q) + 1;
    var p = _malloc(n);
    stringToUTF8(q, p, n);
    return p;
});
// clang-format on

// The query string as command-line arguments: "a&b=c" is "--a --b c".
std::vector<std::string> queryArguments() {
    char* raw = pageQuery();
    std::string q = raw ? raw : "";
    free(raw);
    std::vector<std::string> args;
    size_t start = 0;
    while (start < q.size()) {
        size_t end = q.find('\n', start);
        if (end == std::string::npos) end = q.size();
        std::string part = q.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        size_t eq = part.find('=');
        args.push_back("--" + part.substr(0, eq));
        if (eq != std::string::npos) args.push_back(part.substr(eq + 1));
    }
    return args;
}

// The upright shape of the device's screen (short side over long side).
// clang-format off
EM_JS(double, screenUprightAspect, (), {
    var w = screen.width || 0, h = screen.height || 0;
    return w > 0 && h > 0 ? Math.min(w, h) / Math.max(w, h) : 0;
});
// clang-format on

// The field is upright and must always be seen whole. A window wider than it is high (a
// phone on its side, a desktop browser) gets an upright frame of the screen's own shape,
// and the engine pillarboxes it into the canvas. The frame stays as it is when the window
// turns or is resized: the canvas follows and the engine fits the frame whole into it.
void uprightFrame(int& pw, int& ph) {
    if (pw <= ph) return;
    double screen = screenUprightAspect();
    double aspect = screen > 0 ? std::clamp(screen, 0.4, 0.75) : 0.5625;
    pw = std::max(1, static_cast<int>(ph * aspect + 0.5));
}

int fail(const std::string& message) {
    std::fprintf(stderr, "varnello: %s\n", message.c_str());
    // clang-format off
    EM_ASM({ if (Module.onFailure) Module.onFailure(UTF8ToString($0)); }, message.c_str());
    // clang-format on
    return 1;
}

}  // namespace

extern "C" {

// For the page's tests: the state dump (the desktop's --dump JSON) of the frame just run.
EMSCRIPTEN_KEEPALIVE const char* varnello_dump() {
    if (!gHost || !gHost->session.engine) return "{}";
    gHost->dumpText = host::dumpState(engine(), gHost->frame);
    return gHost->dumpText.c_str();
}

// For the page's tests, under ?replay=last: -1 while the replay runs, then 0 when it ended
// in the recorded state, 1 when not (the console says why).
EMSCRIPTEN_KEEPALIVE int varnello_replay_status() {
    return gHost && gHost->replayer ? gHost->replayer->status() : -2;
}

// For measuring the page's frame rate, cheaply: the frames drawn so far, the game's ticks,
// and the milliseconds spent in the frame callback and in drawing, as a JSON object.
EMSCRIPTEN_KEEPALIVE const char* varnello_frame_stats() {
    static char text[160];
    long ticks = gHost && gHost->session.engine ? engine().director().tickCount() : 0;
    std::snprintf(
        text, sizeof text, "{\"frames\":%ld,\"ticks\":%ld,\"busy_ms\":%.3f,\"draw_ms\":%.3f}",
        gHost ? gHost->frame : 0, ticks, gHost ? gHost->busyMs : 0.0, gHost ? gHost->drawMs : 0.0);
    return text;
}

// A point of the scene (design units) in CSS pixels of the page, as "[x,y]".
EMSCRIPTEN_KEEPALIVE const char* varnello_page_point(float x, float y) {
    static char text[64];
    eng::Vec2 p = gHost ? toScene().inverse().apply({x, y}) : eng::Vec2{0, 0};
    std::snprintf(text, sizeof text, "[%.2f,%.2f]", p.x, p.y);
    return text;
}

// The page is being left (a closed tab, a navigation): the same as going to the background.
EMSCRIPTEN_KEEPALIVE void varnello_page_hide() {
    if (gHost) goBackground();
}
EMSCRIPTEN_KEEPALIVE void varnello_page_show() {
    if (gHost) goForeground();
}

}  // extern "C"

int main() {
    auto parsed = host::parseOptions(queryArguments());
    if (auto* err = std::get_if<host::OptionsError>(&parsed)) return fail(err->message);
    static WebHost webHost;
    gHost = &webHost;
    webHost.options = std::get<host::Options>(parsed);
    host::Options& o = webHost.options;
    // As on the desktop: the page's console stays quiet unless ?verbose asks for the log.
    eng::setLogVerbose(o.verbose);
    if (std::string note = web::limitToTestProfile(o, "/profile", kProfilePath); !note.empty())
        std::fprintf(stderr, "varnello: %s\n", note.c_str());
    if (o.resources.empty()) o.resources = "/resources";

    std::string error;
    if (!web::openDurableStore("/profile", error)) return fail(error);

    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("cannot start the video (") + SDL_GetError() + ")");
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    int w = std::max(1, static_cast<int>(cssW)), h = std::max(1, static_cast<int>(cssH));
    webHost.window =
        SDL_CreateWindow("Varnello", 0, 0, w, h, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!webHost.window)
        return fail(std::string("cannot open the canvas (") + SDL_GetError() + ")");
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(webHost.window, &pw, &ph);
    uprightFrame(pw, ph);

    host::Session& s = webHost.session;
    if (!o.replay.empty()) {
        char* kept = storedRecording(recordingKey().c_str(), o.replay == "previous");
        if (!kept) return fail("no recording is kept in this browser");
        std::filesystem::create_directories("/recordings");
        std::ofstream("/recordings/replayed.vrec", std::ios::binary) << kept;
        free(kept);
        o.replay = "/recordings/replayed.vrec";
        webHost.replayer = std::make_unique<host::Replayer>();
        if (!webHost.replayer->load(o, error) || !webHost.replayer->createSession(s, false, error))
            return fail(error);
    } else {
        host::prepareRecording(o);
        if (!host::createSession(o, false, pw, ph, host::ProviderMode::Simulated, s, error))
            return fail(error);
        keepPreviousRecording(recordingKey().c_str());
        std::error_code ec;
        std::filesystem::create_directories("/recordings", ec);
        if (!host::attachRecorder(o, s, host::ProviderMode::Simulated, kRecordingPath, error))
            eng::logLine("%s; this session is not recorded", error.c_str());
    }
    auto ctx = eng::RenderContext::createForWindow(webHost.window, false);
    if (!ctx) return fail("cannot draw into the canvas (no WebGL)");
    s.engine->setRenderContext(std::move(ctx));
    s.engine->device().setLinkOpener([](const std::string& url) {
        // clang-format off
        EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url.c_str());
        // clang-format on
    });
    web::watchDurableStore(s.engine->store());
    // The phone's vibrator where the browser has one (quietly absent on desktops and in
    // some browsers). Before the player's first touch the browser refuses it with a console
    // error, so a page nobody has touched yet (a built-in player's run) does not ask.
    s.engine->device().setVibrator([](float seconds) {
        // clang-format off
        EM_ASM({
            const touched = !navigator.userActivation || navigator.userActivation.hasBeenActive;
            if (navigator.vibrate && touched) navigator.vibrate(Math.round($0 * 1000));
        }, seconds);
        // clang-format on
    });
    if (webHost.replayer) {
        webHost.replayer->launch();
    } else {
        host::launchGame(o, s);
        if (s.recorder) s.recorder->afterLaunch();
    }
    if (o.autoplay)
        webHost.autoplay.emplace(o.seed ? static_cast<uint64_t>(*o.seed) : 1u, o.autoplayContinue,
                                 false, o.autoplayTour);

    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    // clang-format off
    EM_ASM({
        window.addEventListener("pagehide", function() { Module._varnello_page_hide(); });
        window.addEventListener("pageshow", function(e) {
            if (e.persisted) Module._varnello_page_show();
        });
    });
    // clang-format on
    webHost.lastTick = emscripten_get_now();
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}
