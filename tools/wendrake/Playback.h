// Input scripts into -playback recordings. A script is lines of
// "<frames> <keys>": that many frames with the keys held, "wait" for none,
// several keys joined by '+' ("90 right", "1 x", "8 right+space"); lines
// starting "//" are comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wendrakegen {

// The keys held in each frame, in order; GenerateError on a line it cannot read.
std::vector<std::vector<int32_t>> Playback_ReadScript(const std::string& text);
// One record per frame: the keys held, pressed where not held the frame
// before, released where held before and no longer.
std::vector<uint8_t> Playback_Record(const std::vector<std::vector<int32_t>>& frames);

} // namespace wendrakegen
