// Marks the timed loop for callgrind: run with --collect-atstart=no and only the loop's
// instructions are counted, not the set-up or warm-up frames. Instruction counts repeat
// to the last digit on a busy machine, where wall time does not. Outside valgrind the
// requests cost nothing.
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VARNELLO_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#define VARNELLO_DUMP_STATS(reason) CALLGRIND_DUMP_STATS_AT(reason)
#else
#define VARNELLO_TOGGLE_COLLECT() ((void)0)
#define VARNELLO_DUMP_STATS(reason) ((void)0)
#endif

namespace bench {

struct CollectedScope {
    CollectedScope() { VARNELLO_TOGGLE_COLLECT(); }
    ~CollectedScope() { VARNELLO_TOGGLE_COLLECT(); }
    CollectedScope(const CollectedScope&) = delete;
    CollectedScope& operator=(const CollectedScope&) = delete;
};

}  // namespace bench
