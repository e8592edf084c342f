// Wendrake's shader assets from their GLSL texts in game/shaders, linked
// into the data file's shader records at their indices (the scripts name
// shaders by index). The same records serve the tests' data files and the
// game's own.
#pragma once

#include <string>
#include <vector>

#include "datafile/Shaders.h"

namespace wendrakeshaders {

// The records of shader indices 0 to the highest the game uses; indices
// without a game shader are empty slots. False, with the reason, when a
// text is missing or does not link.
bool GameShaders_Records(std::vector<datafile::ShaderRecord>* out, std::string* error);

} // namespace wendrakeshaders
