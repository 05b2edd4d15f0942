#include "exit_outputs.h"

#include <filesystem>
#include <system_error>

#include "dump.h"
#include "platform/render.h"

namespace host {
namespace {

// Headless, the last drawn frame stays readable on its surface. A window's frame is gone
// once presented, so there the scene is drawn once more and captured on its way out.
bool saveScreenshot(Session& s, const std::string& path, std::string& error) {
    eng::RenderContext* ctx = s.engine->renderContext();
    bool ok = ctx != nullptr;
    if (ok && s.windowed) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        ctx->captureNextFrame(path);
        s.engine->drawScene();
        ok = std::filesystem::exists(path);
    } else if (ok) {
        ok = ctx->savePng(path);
    }
    if (!ok) error = "cannot write the screenshot " + path;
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
