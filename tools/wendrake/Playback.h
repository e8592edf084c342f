// Input scripts into -playback recordings. A recording is played from an
// ordered list of segment scripts; each segment is lines of
// "<frames> <keys>": that many frames with the keys held, "wait" for none,
// several keys joined by '+' ("90 right", "1 x", "8 right+space"); lines
// starting "//" are comments. Two lines take no frames:
//   room N                  the room the segment is played in (where a
//                           start-at-room play sends the game)
//   shot NAME [X0 Y0 X1 Y1] a screenshot here, at the frame of the next
//                           line; the box (of the picture downscaled 4 x 4)
//                           is compared with no pixel off
// A shot's name, not its frame, names its reference, so a change in one
// segment moves no other segment's shots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wendrakegen {

struct PlayBox {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PlayShot {
    std::string name;
    int32_t frame = 0; // of the whole recording
    PlayBox exact;     // empty when none
};

struct PlaySegment {
    std::string name;   // the script's file name
    int32_t room = -1;  // its "room" line; -1 when it has none
    int32_t firstFrame = 0;
};

struct PlayScript {
    std::vector<std::vector<int32_t>> frames; // the keys held in each frame
    std::vector<PlayShot> shots;
    std::vector<PlaySegment> segments;
};

// One segment's lines after those already read; GenerateError naming the
// segment and line it cannot read, or a shot name used twice.
void Playback_AppendSegment(PlayScript* script, const std::string& name, const std::string& text);
// The segment files in order (GenerateError on one that cannot be read).
PlayScript Playback_ReadSegments(const std::vector<std::string>& paths);
// A recording's list file: segment file names, one a line, in the list's
// folder ("//" comments and empty lines skipped). The segments' paths.
std::vector<std::string> Playback_ReadList(const std::string& listPath);
// One record per frame: the keys held, pressed where not held the frame
// before, released where held before and no longer.
std::vector<uint8_t> Playback_Record(const std::vector<std::vector<int32_t>>& frames);

} // namespace wendrakegen
