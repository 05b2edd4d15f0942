// SIGTERM and SIGINT as a quit: the handler only notes the signal; the frame loops see it
// and end the run the usual way (profile flushed, outputs written), and the program then
// exits with the shell's status for the signal (128 + its number: 143, 130). A second
// signal of the same kind ends the program at once, as if the game had never caught it.
#pragma once

namespace host {

void catchQuitSignals();
// The signal that asked to quit, 0 when none has.
int quitSignal();
// The exit status for a run that ended by `quitSignal()`, else `status`.
int statusAfterSignal(int status);

}  // namespace host
