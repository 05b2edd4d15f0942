// Shared set-up of the targets that read through the engine: a scratch resource folder
// that lives as long as the process, and one headless engine whose first search path is
// that folder. Targets write the input under the file name the reader asks for.
#pragma once

#include <string>

namespace eng {
class Engine;
}

namespace fuzz {

// The scratch folder (made on first use, removed at exit). The shipped atlas pictures are
// copied into it so atlas descriptions from the corpus find their picture.
const std::string& scratchDir();
void writeScratch(const std::string& name, const uint8_t* data, size_t size);
// A headless engine on the scratch folder, English, in-memory profile; made once.
eng::Engine& engine();

}  // namespace fuzz
