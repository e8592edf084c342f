// Wendrake played by recorded input, for the play-through tests: a
// recording is an ordered list of segment scripts in tests/wendrake/play
// (see wendrake/Playback.h for their lines), played through wendrake's turn
// in a child of the test process on the generated data file, the engine
// clock moved one frame per frame. The child logs each room start, saves the
// segments' shots and keeps what the engine printed; a play that outlives
// its input by more than a margin is cut there and fails with the room and
// frame it reached, never as a CI time-out.
//
// A segment can also be played alone: the game starts, goes straight to the
// segment's "room" and plays that segment, so one room is developed and
// tried without the rooms before it (Recording_Alone). With
// WENDRAKE_TRACE="OBJECT VARIABLE...[;OBJECT VARIABLE...]" set, a play also
// writes trace.txt in its folder: each frame, "FRAME ROOM VARIABLE=VALUE..."
// of each object's first instance in turn.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runner/GameFixture.h"
#include "wendrake/Playback.h"

namespace playharness {

enum class Start {
    FromTheOpening, // input from the game's first frame
    AtTheRoom,      // one frame of the opening, then the first segment's room
};

struct Recording {
    std::vector<std::string> segmentPaths;
    wendrakegen::PlayScript script; // as played, the frames of a start at the room included
    Start start = Start::FromTheOpening;
    bool endsTheGame = false; // its input ends the game (a whole recording)
};

// NAME.list of tests/wendrake/play: a whole recording, which ends the game.
Recording Recording_FromList(const std::string& listName);
// The first segments of a recording, from the opening; the play stops where
// their input ends.
Recording Recording_Prefix(const std::string& listName, size_t segments);
// Segment files of tests/wendrake/play in order, from the first one's
// "room" on: the last part of a recording tried without the rooms before
// it (an ending: endsTheGame).
Recording Recording_FromTheRoom(const std::vector<std::string>& segmentNames, bool endsTheGame);

struct RoomStart {
    int32_t frame = 0, room = 0;
    bool again = false; // the room started over (its camera made anew)
    bool operator==(const RoomStart&) const = default;
};

// The music controller at a shot: its instance, how many there are, the
// sound it plays.
struct MusicAtShot {
    double controller = 0, controllers = 0, sound = 0;
};

struct Play {
    std::vector<RoomStart> rooms;
    bool ended = false;  // the game ended by itself
    int32_t frames = 0;  // frames played
    std::string output;  // what the engine printed
    std::string shots;   // the folder of the saved NAME.png shots
    std::map<std::string, double> gainAtShot; // the master gain heard at each shot
    std::map<std::string, MusicAtShot> musicAtShot;
};

// The last frame a play of the recording may reach.
int32_t Play_FrameCap(const Recording& recording);
// Plays the recording in a child process on a data file it writes into the
// folder (a turn's state does not all reset for a second turn in one
// process).
Play Play_InProcess(const TempFolder& folder, const Recording& recording);
// The wendrake program on the recording, written into the folder with its
// data file.
ProgramRun Play_AsProcess(const TempFolder& folder, const Recording& recording);

// The room log, each start named with the segment it fell in, for failures.
std::string Play_Describe(const Play& play, const Recording& recording);
// The game ended by itself within the frame cap.
void ExpectEndedByItself(const Play& play, const Recording& recording);
// The rooms entered in this order, and no others (a room started over is
// not entered again).
void ExpectRoomsInOrder(const Play& play, const Recording& recording, const std::vector<int32_t>& rooms);
// The rooms that started over, in this order.
void ExpectRestartsOf(const Play& play, const Recording& recording, const std::vector<int32_t>& rooms);
// Each segment with a "room" line began while its room was running.
void ExpectSegmentsInTheirRooms(const Play& play, const Recording& recording);
// Every shot of the recording against tests/wendrake/references/NAME.png.
// A failure writes the downscaled picture and the difference into the test's
// working folder; with WENDRAKE_WRITE_REFERENCES=1 the picture replaces the
// reference instead, the difference beside it as NAME.difference.png, for
// review before committing.
void ExpectShotsMatchReferences(const Recording& recording, const std::string& shots);
// No uncaught error, "not implemented" line or warning in the output.
void ExpectCleanOutput(const std::string& output);

} // namespace playharness
