#include "platform/device.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/engine.h"
#include "platform/log.h"

namespace eng {

// --- Clock -----------------------------------------------------------------------------

Clock::Clock() = default;

void Clock::setFixed(int64_t epoch) {
    fixed_ = true;
    fixedStart_ = epoch;
    fixedElapsed_ = 0;
}

void Clock::advance(double seconds) {
    if (fixed_) fixedElapsed_ += seconds;
}

void Clock::hold() {
    held_ = false;
    heldValue_ = now();
    held_ = true;
}

bool Clock::sample() {
    if (!held_) return false;
    held_ = false;
    int64_t v = now();
    held_ = true;
    bool changed = v != heldValue_;
    heldValue_ = v;
    return changed;
}

int64_t Clock::now() const {
    if (held_) return heldValue_;
    // Sixty steps of 1/60 s sum to a hair under 1 in binary; they still make a second.
    if (fixed_) return fixedStart_ + static_cast<int64_t>(std::floor(fixedElapsed_ + 1e-9));
    return static_cast<int64_t>(std::time(nullptr));
}

double Clock::nowPrecise() const {
    if (fixed_) return static_cast<double>(fixedStart_) + fixedElapsed_;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void Clock::setTimeZone(const std::string& tz) {
    tz_ = tz;
}

template <class F>
auto Clock::inZone(F convert) const {
    // The C library only knows the zone through TZ, which is process-wide: switch it for
    // the conversion and put it back, under a lock.
    static std::mutex tzMutex;
    std::lock_guard<std::mutex> lock(tzMutex);
    if (tz_.empty()) return convert();
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", tz_.c_str(), 1);
    tzset();
    auto result = convert();
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    return result;
}

LocalTime Clock::local(int64_t epoch) const {
    time_t t = static_cast<time_t>(epoch);
    tm parts = inZone([t] {
        tm p{};
        localtime_r(&t, &p);
        return p;
    });
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

int64_t Clock::startOfLocalDay(int64_t epoch) const {
    time_t t = static_cast<time_t>(epoch);
    return inZone([t, epoch]() -> int64_t {
        tm p{};
        localtime_r(&t, &p);
        int64_t sinceMidnight = p.tm_hour * 3600 + p.tm_min * 60 + p.tm_sec;
        tm midnight = p;
        midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
        midnight.tm_isdst = -1;  // let the zone's rules say whether midnight was in summer time
        time_t start = mktime(&midnight);
        // A zone that skips midnight may be placed outside the day: the clock reading
        // then stands in, which is off by at most the skipped hour.
        if (start == time_t(-1) || start > t || epoch - start > sinceMidnight + 7200)
            return epoch - sinceMidnight;
        return static_cast<int64_t>(start);
    });
}

// --- Random ----------------------------------------------------------------------------

Random::Random() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    seed(static_cast<uint64_t>(ts.tv_sec) * 1000000007ULL ^ static_cast<uint64_t>(ts.tv_nsec) ^
         (static_cast<uint64_t>(getpid()) << 32));
}

void Random::seed(uint64_t s) {
    // splitmix64 spreads small seeds (1, 2, 3 ...) over the whole state.
    uint64_t z = s + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    state_ = z ^ (z >> 31);
}

float Random::uniform() {
    // xorshift64*; the top 24 bits fill a float's mantissa exactly, so 1.0 never comes out.
    if (state_ == 0) state_ = 0x853c49e6748fea9bULL;
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    uint64_t r = state_ * 0x2545f4914f6cdd1dULL;
    return static_cast<float>(r >> 40) * (1.0f / 16777216.0f);
}

// --- RandomSeeder ----------------------------------------------------------------------

void RandomSeeder::setFixedSeed(long seed) {
    fixed_ = true;
    seed_ = seed;
}

void RandomSeeder::seedWithTime(int64_t time) {
    srand48(fixed_ ? seed_ : static_cast<long>(time));
}

// --- Device ----------------------------------------------------------------------------

namespace {

std::string twoLetters(const std::string& s) {
    if (s.size() < 2 || !std::isalpha(static_cast<unsigned char>(s[0])) ||
        !std::isalpha(static_cast<unsigned char>(s[1])))
        return "";
    if (s.size() > 2 && std::isalpha(static_cast<unsigned char>(s[2]))) return "";  // "POSIX"
    return {static_cast<char>(std::tolower(static_cast<unsigned char>(s[0]))),
            static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])))};
}

std::string localeLanguage() {
    // The usual precedence of the locale variables for messages.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            std::string code = twoLetters(v);
            if (code.empty()) return "en";
            // The region stays: it tells traditional from simplified Chinese ("zh_TW").
            std::string s = v;
            if (s.size() > 3 && (s[2] == '_' || s[2] == '-')) {
                std::string region;
                for (size_t i = 3; i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]));
                     ++i)
                    region.push_back(s[i]);
                if (!region.empty()) code += "_" + region;
            }
            return code;
        }
    }
    return "en";
}

}  // namespace

Device::Device(Engine& engine) : engine_(engine), lang_(engine.config().language) {}

Device::~Device() {
    if (haptic_) {
        SDL_HapticClose(static_cast<SDL_Haptic*>(haptic_));
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
}

std::string Device::languageCode() const {
    if (!lang_.empty()) return lang_;
    return localeLanguage();
}

void Device::openLink(const std::string& url) {
    engine_.events().addLink(url);
    if (opener_) opener_(url);
}

void Device::vibrate(float seconds) {
    {
        std::lock_guard<std::mutex> lock(engine_.events().mutex);
        ++engine_.events().vibrations;
    }
    if (vibrator_) {
        vibrator_(seconds);
        return;
    }
    if (engine_.config().headless) return;
    if (!hapticTried_) {
        hapticTried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) {
            SDL_Haptic* h = SDL_NumHaptics() > 0 ? SDL_HapticOpen(0) : nullptr;
            if (h && SDL_HapticRumbleInit(h) == 0)
                haptic_ = h;
            else if (h)
                SDL_HapticClose(h);
            if (!haptic_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        }
    }
    if (haptic_)
        SDL_HapticRumblePlay(static_cast<SDL_Haptic*>(haptic_), 0.75f,
                             static_cast<Uint32>(std::max(0.0f, seconds) * 1000));
}

// --- spawnDetached ---------------------------------------------------------------------

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    // Everything the children need is built before fork: after it only async-signal-safe
    // calls are allowed.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;

    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // Double fork: the grandchild is adopted by init, so nobody has to reap it.
        close(report[0]);
        setsid();
        pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            if (devnull != STDIN_FILENO) close(devnull);
        }
        execvp(args[0], args.data());
        int err = errno;
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an exec failure sends errno first.
    int err = 0;
    ssize_t n;
    do {
        n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return n == 0;
}

}  // namespace eng
