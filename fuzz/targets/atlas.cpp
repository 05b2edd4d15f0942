// The atlas reader: any bytes as an atlas description next to a real picture. Every frame
// it accepts must lie inside its picture with a positive size.
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/harness.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/resources.h"

VARNELLO_FUZZ_TARGET(atlas) {
    fuzz::writeScratch("atlas.plist", data, size);
    eng::Engine& e = fuzz::engine();
    eng::Resources resources(e);  // fresh each time: an atlas loads only once per instance
    if (!resources.loadAtlas("atlas.plist")) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto doc = eng::parsePlist(bytes);
    fuzz::require(doc.has_value());
    for (const auto& [name, v] : (*doc)["frames"].asMap()) {
        const eng::SpriteFrame* f = resources.frame(name);
        if (!f) continue;  // rejected frames are logged and skipped
        fuzz::require(f->texture != nullptr);
        fuzz::require(f->w > 0 && f->h > 0 && f->x >= 0 && f->y >= 0);
        fuzz::require(f->w <= f->texture->pixelWidth() - f->x);
        fuzz::require(f->h <= f->texture->pixelHeight() - f->y);
        fuzz::require(f->size.width >= 0 && f->size.height >= 0);  // never NaN
    }
    return 0;
}
