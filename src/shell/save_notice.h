// The notice a player sees while progress does not reach the profile (a full disk, a
// read-only or locked profile, another copy of the game): "Progress is not being saved:
// <reason>", in the player's language, in a strip along the top of the field, above every
// screen. It stays while the store is not saving, looked at twice a second, and goes once
// a flush writes again; the store keeps retrying as it always does.
#pragma once

#include <string>

#include "platform/engine.h"

namespace shell {

inline constexpr int kSaveNoticeTag = 7770001;
inline constexpr int kSaveNoticeZ = 100000;

// The notice's text for a problem, translated; "" for none.
std::string saveNoticeText(eng::Engine& engine, eng::SaveProblem problem);

// Shows the notice on `scene` whenever the store is not saving, from now on.
void installSaveNotice(eng::Engine& engine, eng::Node& scene);

}  // namespace shell
