// The stand-alone picture manifest: any bytes as "pictures.plist" beside a real picture.
// Every picture still gets a finite, positive size no larger than its pixels at the
// smallest density allowed.
#include <cmath>
#include <filesystem>

#include "fuzz/fuzz_target.h"
#include "fuzz/harness.h"
#include "platform/engine.h"
#include "platform/resources.h"

VARNELLO_FUZZ_TARGET(pictures) {
    static const bool copied = [] {
        std::error_code ec;
        std::filesystem::copy_file(
            std::filesystem::path(VARNELLO_RESOURCE_DIR) / "alert_view_back.png",
            std::filesystem::path(fuzz::scratchDir()) / "alert_view_back.png",
            std::filesystem::copy_options::overwrite_existing, ec);
        return true;
    }();
    (void)copied;
    fuzz::writeScratch("pictures.plist", data, size);
    eng::Resources resources(fuzz::engine());  // the manifest is read once per instance
    for (const char* name : {"alert_view_back.png", "anim.png", "absent.png"}) {
        const eng::SpriteFrame* f = resources.image(name);
        if (!f) continue;
        fuzz::require(std::isfinite(f->size.width) && std::isfinite(f->size.height));
        fuzz::require(f->size.width > 0 && f->size.height > 0);
        fuzz::require(f->size.width <= f->w / eng::kMinDensity + 1e-3);
        fuzz::require(f->size.height <= f->h / eng::kMinDensity + 1e-3);
    }
    return 0;
}
