// The built-in endless player moved to its own library (players/autoplay.h); this name
// stays for the benchmarks that include it from here.
#pragma once

#include "players/autoplay.h"
