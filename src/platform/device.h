// Device services: wall clock and local time, random sources, language, links, vibration.
// All are injectable so that a headless run replays exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class Engine;

struct LocalTime {
    int year, month, day, hour, minute, second;  // month 1-12
};

class Clock {
public:
    // Real system clock and the environment's time zone.
    Clock();
    // Fixed start (seconds since 1970); advance() moves it (the headless host calls it
    // with 1/60 s per game tick).
    void setFixed(int64_t epoch);
    bool isFixed() const { return fixed_; }
    void advance(double seconds);
    // Whole seconds since 1970.
    int64_t now() const;
    // Held (a recorded run): now() answers the reading the last sample() took rather than
    // the live clock, so the game sees the clock change only where the recording says it
    // did. sample() takes a new reading; true when its whole second differs.
    void hold();
    bool sample();
    double nowPrecise() const;
    // Time zone name ("Europe/Paris", "UTC"); "" = the environment's.
    void setTimeZone(const std::string& tz);
    LocalTime local(int64_t epoch) const;
    // The instant the local calendar day holding `epoch` began: its local midnight, or the
    // first moment of the day where the zone skips midnight. Follows daylight saving, so a
    // day may be 23 or 25 hours long.
    int64_t startOfLocalDay(int64_t epoch) const;

private:
    // Runs `convert` with the C library set to this clock's zone.
    template <class F>
    auto inZone(F convert) const;

    bool fixed_ = false;
    bool held_ = false;
    int64_t heldValue_ = 0;
    int64_t fixedStart_ = 0;
    double fixedElapsed_ = 0;  // kept apart from the start so frame steps stay exact
    std::string tz_;
};

// The engine's uniform random source in [0, 1), separate from lrand48 so its draws do not
// move the game's lrand48 sequence.
class Random {
public:
    // Seeded from the clock; seed() makes the sequence repeatable (--seed).
    Random();
    void seed(uint64_t s);
    float uniform();  // [0, 1)

private:
    uint64_t state_ = 0x853c49e6748fea9bULL;
};

// Seeds lrand48. When a fixed seed is set (--seed), reseeding "with the time" uses that
// seed instead, so a run replays.
class RandomSeeder {
public:
    void setFixedSeed(long seed);
    bool hasFixedSeed() const { return fixed_; }
    // srand48(fixed seed) when one is set, else srand48(time).
    void seedWithTime(int64_t time);

private:
    bool fixed_ = false;
    long seed_ = 0;
};

class Device {
public:
    explicit Device(Engine& engine);
    ~Device();
    // Language code as the device reports it ("en", "pt", "zh_TW", "zh-Hant"): --lang, else
    // the locale's language and region.
    std::string languageCode() const;
    void setLanguageCode(std::string code) { lang_ = std::move(code); }
    // Opens a link: recorded in the event log; on the desktop also handed to the system's
    // opener as one argument (never through a shell).
    void openLink(const std::string& url);
    void setLinkOpener(std::function<void(const std::string&)> opener) {
        opener_ = std::move(opener);
    }
    // The game's page that a rating request opens: the host's to choose (a phone host its
    // store listing, the desktop its project page, or "" for none: the answer is only
    // recorded). Nothing until the host sets one.
    void setStorePageLink(std::string url) { storePage_ = std::move(url); }
    const std::optional<std::string>& storePageLink() const { return storePage_; }
    // Vibrates for `seconds` where a device can (the host's vibrator when one is set, else
    // an SDL rumble device when not headless); always counted in the event log.
    void vibrate(float seconds);
    void setVibrator(std::function<void(float)> v) { vibrator_ = std::move(v); }

private:
    Engine& engine_;
    std::string lang_;
    std::optional<std::string> storePage_;
    std::function<void(const std::string&)> opener_;
    std::function<void(float)> vibrator_;
    void* haptic_ = nullptr;  // SDL_Haptic, opened on the first vibration
    bool hapticTried_ = false;
};

// Runs `argv[0]` with arguments, detached, without a shell. False when it cannot start.
bool spawnDetached(const std::vector<std::string>& argv);

}  // namespace eng
