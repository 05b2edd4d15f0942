#include "platform/tick_pacer.h"

#include <cmath>

namespace eng {

int TickPacer::ticksFor(double dt) {
    if (!(dt > 0)) return 0;  // a clock that stood still (or went back): nothing is due
    owed_ += dt * 60;
    double due = std::floor(owed_ + kSlack);
    if (due <= 0) return 0;
    if (due > kMaxTicksPerFrame) {
        dropped_ += static_cast<int64_t>(due) - kMaxTicksPerFrame;
        owed_ = 0;
        return kMaxTicksPerFrame;
    }
    owed_ -= due;
    return static_cast<int>(due);
}

}  // namespace eng
