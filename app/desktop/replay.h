// Recordings of a session and their exact replay (docs/REPLAY.md has the file format).
//
// With the game advancing in fixed ticks, a session is a function of what start-up reads
// (the seeds, the clock and time zone, the frame, the language, the profile) and of the
// input the host delivers, each at the tick it applied before. The recorder writes exactly
// that, as the session goes, plus a digest of the state every 60 ticks and at the end; the
// replayer plays it back headless and says whether it came out the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "platform/engine.h"
#include "session.h"
#include "video_providers.h"

namespace host {

constexpr const char* kReplayMagic = "varnello-replay 1";
constexpr long kDigestEvery = 60;  // ticks between two digests
constexpr int kKeptRecordings = 20;
constexpr const char* kRecordingExtension = ".vrec";

// A digest of everything a session decides: the running scene, the profile and the event
// log (the state dump without its frame counter), as 16 hex digits.
std::string stateDigest(eng::Engine& engine);

// The folder that keeps the latest recordings: "runs" beside the profile; "" for an
// in-memory profile.
std::string recordingsFolderFor(const std::string& profilePath);
// The newest recording in `folder`, "" when there is none.
std::string latestRecording(const std::string& folder);
// A fresh file name in `folder` for a session starting now, after removing the oldest
// recordings so that at most kKeptRecordings remain with the new one. "" with `error` set
// when the folder cannot be made.
std::string newRecordingPath(const std::string& folder, std::string& error);

class Recorder {
public:
    // Opens `path` for writing; null with `error` set when it cannot.
    static std::unique_ptr<Recorder> open(const std::string& path, std::string& error);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Before the game launches (the session made, --set written): the header, and the
    // hooks that hear the host's touches and life-cycle calls. From here on the game sees
    // the clock only as the recording says (Clock::hold).
    void begin(const Options& o, Session& s, ProviderMode mode);
    // After the launch: the host video callbacks are heard too (in scripted mode, where
    // the script or a built-in player makes them; simulated providers follow the ticks and
    // replay by themselves).
    void afterLaunch();
    // Around every tick the host runs.
    void beforeTick();
    void afterTick();
    // Input of the host beyond touches: "back", "pause", "wheel X Y N", "sound",
    // "volume N", "settle" and "settled" (the frames going on for a moment after a focus
    // loss, and stopping), the plugin verbs.
    void input(const std::string& line);
    // The line finish() would write now ("<tick> end <digest>"), written nowhere: a host
    // that cannot know when the session ends (the browser) stores a copy of the recording
    // with it, so the copy replays whole.
    std::string endLineNow();
    // The session's last line: the end state's digest. Nothing is written after it, and
    // the recorder lets go of the engine's hooks. Call it while the engine still lives.
    void finish();
    // Within a scope that is quiet (the providers' own tick), nothing is recorded: what
    // happens there follows from the ticks and replays by itself.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    bool quiet() const { return quiet_; }
    const std::string& path() const { return path_; }

private:
    Recorder(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    void line(const std::string& text);  // "<tick> text"
    void sampleClock();
    std::FILE* file_;
    std::string path_;
    eng::Engine* engine_ = nullptr;
    ProviderMode mode_ = ProviderMode::Scripted;
    eng::VideoHostCallbacks original_;
    bool wrapped_ = false;
    bool quiet_ = false;
    bool finished_ = false;
    long lastDigest_ = 0;
    bool failed_ = false;
};

// Before the session is made: a recorded session without --seed gets a seed of its own
// for the engine's uniform source, which the recording keeps.
void prepareRecording(Options& o);
// Once the session is made (before the launch): opens the recording at `path`, writes its
// header and hooks it into the session. False with `error` set when the file cannot be
// written.
bool attachRecorder(const Options& o, Session& s, ProviderMode mode, const std::string& path,
                    std::string& error);

// A float as the recording writes it: the shortest text that reads back exactly.
std::string exactFloat(float v);

// A recording played back tick by tick, for a host that shows it (a window, the browser)
// or runs it flat out (runReplay).
class Replayer {
public:
    Replayer();
    ~Replayer();
    // Reads the recording Options::replay names ("last": the newest kept beside the
    // profile). False with `error` set when there is nothing to replay.
    bool load(const Options& o, std::string& error);
    // The options of the recorded session (frame, seeds, clock, profile in memory).
    const Options& options() const;
    // Makes the session as the recording says; the host installs a render context, then
    // calls launch().
    bool createSession(Session& s, bool headless, std::string& error);
    void launch();
    // Applies the items of the next tick and runs it; false once the replay is over.
    bool step();
    // -1 while it runs, then 0 (the end state matched) or 1 (verdict() says why).
    int status() const;
    const std::string& verdict() const;
    // The outcome as one line (standard output on a match, standard error otherwise);
    // returns the exit status.
    int report() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

// Plays a recording headless (Options::replay names it, or "last"). The exit status: 0 when
// the end state matches the recorded one, 1 otherwise (the first differing tick or what
// is wrong with the file named on standard error), never a crash on a damaged file.
int runReplay(const Options& o);

}  // namespace host
