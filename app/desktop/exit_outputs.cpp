#include "exit_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "dump.h"
#include "platform/render.h"

namespace host {
namespace {

// A PNG is whole when it ends in its IEND chunk; a full disk leaves it cut short. The
// file is also synced, so a write the disk refuses late (at sync) counts too.
bool wholePng(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    unsigned char tail[12];
    off_t size = ::lseek(fd, 0, SEEK_END);
    bool ok = size >= 12 + 8 && ::pread(fd, tail, sizeof tail, size - 12) == 12 &&
              std::equal(kEnd, kEnd + 12, tail) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Headless, the last drawn frame stays readable on its surface. A window's frame is gone
// once presented, so there the scene is drawn once more and captured on its way out.
// The picture is written beside its place and moved there only once whole, so a failed
// write never leaves a cut-short PNG under the asked name.
bool saveScreenshot(Session& s, const std::string& path, std::string& error) {
    // The finished picture is renamed over the name: a link, pipe or device there would be
    // replaced by it (a device node, too, when run as root). Only a regular file, or no
    // file yet, is overwritten.
    if (struct stat st; ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot write the screenshot " + path + ": it exists and is not a regular file";
        return false;
    }
    eng::RenderContext* ctx = s.engine->renderContext();
    std::string partial = path + ".partial";
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    bool ok = ctx != nullptr;
    if (ok && s.windowed) {
        ctx->captureNextFrame(partial);
        s.engine->drawScene();
    } else if (ok) {
        ok = ctx->savePng(partial);
    }
    ok = ok && wholePng(partial) && std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::filesystem::remove(partial, ec);
        error = "cannot write the screenshot " + path;
        if (ctx && !ctx->shotError().empty()) error += " (" + ctx->shotError() + ")";
    }
    return ok;
}

}  // namespace

bool writeFrameOutputs(Session& s, long frame, const std::vector<std::string>& screenshots,
                       const std::vector<std::string>& dumps, std::string& error) {
    for (const std::string& file : screenshots) {
        if (!saveScreenshot(s, file, error)) return false;
    }
    for (const std::string& file : dumps) {
        if (!writeDump(*s.engine, frame, file, error)) return false;
    }
    return true;
}

bool writeExitOutputs(const Options& o, Session& s, long frame, std::string& error) {
    if (!o.dump.empty() && !writeDump(*s.engine, frame, o.dump, error)) return false;
    if (o.screenshot.empty()) return true;
    if (!s.windowed) s.engine->drawScene();
    return saveScreenshot(s, o.screenshot, error);
}

}  // namespace host
