// The name of a state of an enumeration whose values count from 0, for the log lines of
// the game layers' state machines.
#pragma once

#include <cstddef>

namespace play {

template <class State, std::size_t N>
const char* state_name(State state, const char* const (&names)[N]) {
    const auto i = static_cast<std::size_t>(state);
    return i < N ? names[i] : "?";
}

}  // namespace play
