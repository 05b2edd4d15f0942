#include "exit_outputs.h"

#include "dump.h"
#include "platform/render.h"

namespace host {
namespace {

bool saveScreenshot(Session& s, const std::string& path, std::string& error) {
    eng::RenderContext* ctx = s.engine->renderContext();
    if (!ctx || !ctx->savePng(path)) {
        error = "cannot write the screenshot " + path;
        return false;
    }
    return true;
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
    s.engine->drawScene();
    return saveScreenshot(s, o.screenshot, error);
}

}  // namespace host
