// What the program prints on its own: nothing on a normal start. The log's progress
// lines need --verbose or VARNELLO_LOG; errors are always one line each.
#pragma once

namespace host {

// True when VARNELLO_LOG asks for the verbose log: any value but "", "0" and "error".
bool verboseFromEnvironment();

// Sets the log's verbosity for this process, keeps the physics library's one-time debug
// banner off standard output (verbose or not), and ALSA's own lines off standard error.
// Call once, before the first physics world is made and before the sound starts.
void setUpConsole(bool verbose);

}  // namespace host
