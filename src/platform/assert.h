// VARNELLO_ASSERT(cond, "what to do instead"): the check for a programmer error at an
// engine call (a null owner, a node added twice). The message tells the caller how to fix
// the call, e.g. "remove the node from its parent first".
//
// Debug and sanitizer builds print the condition, the message and the place to standard
// error and abort, so a test or an autoplay run stops at the misuse. Release builds log
// the same line once per call site and go on; the engine call then does nothing, as its
// header says. The macro is an expression that yields the condition, so a call can check
// and leave in one step:
//
//     if (!VARNELLO_ASSERT(child != nullptr, "pass the node to add")) return;
#pragma once

namespace eng {

// True in builds where a failed assertion aborts (debug, sanitizers).
bool assertionsAbort();

// Reports a failed assertion; `reported` is the call site's once-only flag.
void assertionFailed(const char* condition, const char* advice, const char* file, int line,
                     bool& reported);

}  // namespace eng

#define VARNELLO_ASSERT(cond, advice)                                                      \
    (static_cast<bool>(cond) || (::eng::assertionFailed(#cond, advice, __FILE__, __LINE__, \
                                                        []() -> bool& {                    \
                                                            static bool reported = false;  \
                                                            return reported;               \
                                                        }()),                              \
                                 false))
