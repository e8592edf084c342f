/*
 * Plays recorded input through the game and checks what it left behind. A recording is assembled
 * from segment scripts, then the data file and the input are written into a temporary folder, and
 * a forked child plays them and writes text files and screenshots there. The parent waits, reads
 * the text files back into a Play, and the Expect functions examine that and the pictures. Apart
 * from the exit status those files are the only channel between the two processes, so what
 * PlayHere writes and what ReadPlay parses must change together.
 */
#include "PlayHarness.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "common/ConsoleCapture.h"
#include "common/PngImage.h"
#include "game/Wendrake_Code.h"
#include "wendrake/Generator.h"
#include "wendrake/Turn.h"

namespace playharness {

namespace {

const std::string kPlayFolder = WENDRAKE_SCRIPTS_DIR "/play/";
const std::string kReferences = WENDRAKE_SCRIPTS_DIR "/references/";

// How long a whole recording's game may outlive its input: the last
// choice's fade-out and the game's end, with room to spare.
constexpr int32_t kEndMargin = 120;
// Averaging 4 x 4 blocks hides lone stray pixels: one channel off by the full 255 in one of the
// sixteen moves the average by about 16, which is under the tolerance of 24.
constexpr int kScale = 4;
constexpr int kTolerance = 24;         // per channel, of 255
constexpr double kAllowedShare = 0.01; // of the downscaled pixels

// Gives an empty string when the file cannot be opened, so callers see a missing file as an empty
// one.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Recording FromSegments(std::vector<std::string> paths)
{
    Recording recording;
    recording.script = wendrakegen::Playback_ReadSegments(paths);
    // The paths are moved only after the segments were read from them; the other way round there
    // would be nothing left to read.
    recording.segmentPaths = std::move(paths);
    return recording;
}

// Writes the data file and the recording's input into the folder. The
// data file comes from the generator program: its shaders need a GL context
// of their own, which no child of this process could use after a fork.
void Prepare(const TempFolder& folder, const Recording& recording)
{
    const ProgramRun data = RunProgram(WENDRAKE_GEN_EXECUTABLE, folder.Path(), {"data.win"});
    ASSERT_EQ(data.exitCode, 0) << data.output;
    std::string error;
    ASSERT_TRUE(wendrakegen::WriteAtomically(folder.File("input.rec"), wendrakegen::Playback_Record(recording.script.frames), &error)) << error;
}

// With sound, on the dummy audio driver: the volume a play sets is heard
// in the mix's master gain.
std::string CommandLine(const TempFolder& folder)
{
    return "-game \"" + folder.File("data.win") + "\" -playback \"" + folder.File("input.rec") + "\"";
}

wendrake::Value CallNamed(const char* name, std::vector<wendrake::Value> args)
{
    // The pointers refer to the elements of args, so that vector must not grow or go away before
    // the call is done.
    std::vector<RValue*> argv;
    for (wendrake::Value& arg : args) argv.push_back(&arg.v);
    wendrake::Value result;
    CallBuiltinByIndex(nullptr, nullptr, result.v, int32_t(argv.size()), Function_Find(name), argv.data());
    return result;
}

wendrake::Value Text(const std::string& text)
{
    wendrake::Value value;
    Value_InitStringCopy(&value.v, text.c_str());
    return value;
}

// WENDRAKE_TRACE="OBJECT VARIABLE...[;OBJECT VARIABLE...]": a line
// "FRAME ROOM VARIABLE=VALUE..." each frame, the variables of each object's
// first instance in the order given (undefined while it has none), to
// design a room by.
class Trace {
public:
    explicit Trace(const std::string& path)
    {
        const char* asked = std::getenv("WENDRAKE_TRACE");
        // The file stays closed when no trace is asked for, and Frame takes the closed file as its
        // sign to do nothing.
        if (asked == nullptr) return;
        std::istringstream groups(asked);
        for (std::string group; std::getline(groups, group, ';');) {
            std::istringstream words(group);
            Traced traced;
            // Passes over an empty group, such as the one in "a x;;b y".
            if (!(words >> traced.object)) continue;
            for (std::string name; words >> name;) traced.variables.push_back(name);
            m_traced.push_back(traced);
        }
        m_out.open(path);
    }
    void Frame(int32_t frame)
    {
        if (!m_out.is_open()) return;
        m_out << frame << " " << wendrakegen::Turn_Room();
        for (const Traced& traced : m_traced) {
            // Looked up anew each frame, because a room change or restart can replace the
            // instance.
            const wendrake::Value instance = CallNamed("instance_find", {CallNamed("asset_get_index", {Text(traced.object)}), 0});
            const bool exists = CallNamed("instance_exists", {instance}).Truth();
            for (const std::string& name : traced.variables) {
                const wendrake::Value text =
                    exists ? CallNamed("string", {CallNamed("variable_instance_get", {instance, Text(name)})}) : Text("undefined");
                m_out << " " << name << "=" << Value_GetStringText(&text.v);
            }
        }
        m_out << std::endl; // the child ends by _Exit, which flushes nothing
    }

private:
    struct Traced {
        std::string object;
        std::vector<std::string> variables;
    };
    std::vector<Traced> m_traced;
    std::ofstream m_out;
};

// Whether the room started over since the last call: its instances are
// made anew (with the ids the room file gives them), so a mark the harness
// left on the room's camera is gone. Rooms without a camera never show it.
bool RoomStartedOver()
{
    const wendrake::Value camera = CallNamed("instance_find", {CallNamed("asset_get_index", {Text("obj_camera")}), 0});
    if (!CallNamed("instance_exists", {camera}).Truth()) return false;
    // The mark is a variable set on the camera instance itself, so it vanishes with that instance.
    const wendrake::Value mark = Text("play_harness_seen");
    if (CallNamed("variable_instance_exists", {camera, mark}).Truth()) return false;
    // Setting the mark makes the next call answer false until the camera is made anew. The first
    // call in a newly entered room with a camera therefore answers true as well, and the caller
    // has to tell the two cases apart.
    CallNamed("variable_instance_set", {camera, mark, true});
    return true;
}

// The child's play: the shots saved at their frames with the master gain
// and the music controller then ("NAME GAIN CONTROLLER COUNT SOUND" in
// gains.txt), a line "FRAME ROOM" in
// rooms.txt wherever the room changes ("FRAME ROOM again" where it starts
// over), then "ended FRAME" or "cut FRAME"; what the engine printed in
// output.txt.
[[noreturn]] void PlayHere(const TempFolder& folder, const Recording& recording)
{
    // Keeps the saves, and the screenshots with them, inside the test's folder; ReadPlay expects
    // the shots below this directory.
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ConsoleCapture console;
    std::ofstream rooms(folder.File("rooms.txt")), gains(folder.File("gains.txt"));
    const int32_t cap = Play_FrameCap(recording);
    // A value of -1 means the game is played from its own beginning; otherwise this is the room
    // the first segment names.
    const int32_t roomAlone = recording.start == Start::AtTheRoom ? recording.script.segments.front().room : -1;
    Trace trace(folder.File("trace.txt"));
    int32_t room = -1, last = 0;
    const bool started = wendrakegen::Turn_Run(CommandLine(folder), true, [&](int32_t frame) {
        // The jump happens at frame 0, which is why Recording_FromTheRoom puts one waiting frame
        // before the first segment.
        if (frame == 0 && roomAlone >= 0) wendrakegen::Turn_GotoRoom(roomAlone);
        if (frame > 0) trace.Frame(frame);
        for (const wendrakegen::PlayShot& shot : recording.script.shots) {
            if (frame != shot.frame) continue;
            wendrakegen::Turn_SaveScreen(shot.name + ".png");
            const wendrake::Value music = CallNamed("instance_find", {CallNamed("asset_get_index", {Text("obj_music_controller")}), 0});
            // ReadPlay extracts the numbers in this same order. The line is flushed at once
            // because the stream is never closed before _Exit.
            gains << shot.name << " " << CallNamed("audio_get_master_gain", {0}).Real() << " " << CallNamed("real", {music}).Real() << " "
                  << CallNamed("instance_number", {CallNamed("asset_get_index", {Text("obj_music_controller")})}).Real() << " "
                  << CallNamed("variable_instance_get", {music, Text("current_music")}).Real() << std::endl;
        }
        // Called on every frame after the first, even when the room has changed, because the call
        // also leaves the mark. Entering room 3 at frame 50 gives "50 3" and marks its camera;
        // were the call made only while the room stays the same, frame 51 would find no mark and
        // add a false "51 3 again".
        const bool anew = frame > 0 && RoomStartedOver();
        if (wendrakegen::Turn_Room() != room) rooms << frame << " " << wendrakegen::Turn_Room() << std::endl;
        else if (anew) rooms << frame << " " << room << " again" << std::endl;
        room = wendrakegen::Turn_Room();
        last = frame;
        // Answering false at the cap stops the play, so the last frame equals the cap only when
        // the game was still running then.
        return frame < cap;
    });
    // With 600 frames of input and the margin of 120 the cap is 720: a game whose last frame is
    // 655 writes "ended 655", one still going writes "cut 720".
    if (last < cap) rooms << "ended " << last << "\n";
    else rooms << "cut " << last << "\n";
    // Closed by hand because _Exit runs no destructors and would lose the unflushed last line.
    rooms.close();
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // exit.
    std::ofstream(folder.File("output.txt")) << console.Output() << console.Debug();
    // Leaves without returning into the test runner, whose copy in this child must not go on to
    // report results or run further tests.
    std::_Exit(started ? 0 : 1);
}

Play ReadPlay(const TempFolder& folder)
{
    Play play;
    std::istringstream lines(ReadAll(folder.File("rooms.txt")));
    std::string line, end;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        RoomStart start;
        // The closing "ended 655" or "cut 720" does not begin with a number, so it stops the loop
        // and stays in line, to be parsed again below.
        if (!(words >> start.frame >> start.room)) break;
        std::string again;
        // A third word on the line, whatever it is, marks a restart.
        start.again = bool(words >> again);
        play.rooms.push_back(start);
    }
    std::istringstream(line) >> end >> play.frames;
    // Without a closing line, as after a child that crashed, this stays false and the play does
    // not count as ended.
    play.ended = end == "ended";
    play.output = ReadAll(folder.File("output.txt"));
    std::istringstream gains(ReadAll(folder.File("gains.txt")));
    std::string name;
    // The condition takes the name and the gain, the body the remaining three values, so each
    // round uses up one whole line.
    for (double gain; gains >> name >> gain;) {
        MusicAtShot& music = play.musicAtShot[name];
        gains >> music.controller >> music.controllers >> music.sound;
        play.gainAtShot[name] = gain;
    }
    play.shots = folder.File("save/Wendrake");
    return play;
}

// The segment whose input the frame falls in.
const wendrakegen::PlaySegment& SegmentAt(const Recording& recording, int32_t frame)
{
    const std::vector<wendrakegen::PlaySegment>& segments = recording.script.segments;
    // Needs at least one segment, in order of first frame. With segments beginning at 1, 300 and
    // 700, frame 450 falls in the second; a frame before the first gives the first, and one after
    // the end of the input gives the last.
    size_t at = 0;
    while (at + 1 < segments.size() && segments[at + 1].firstFrame <= frame) ++at;
    return segments[at];
}

// The room running at the frame: the last one started at or before it.
int32_t RoomAt(const Play& play, int32_t frame)
{
    // Starts are stored in frame order, so the last match wins. The answer is -1 if no room had
    // started yet.
    int32_t room = -1;
    for (const RoomStart& start : play.rooms)
        if (start.frame <= frame) room = start.room;
    return room;
}

Image Downscaled(const Image& image)
{
    Image small;
    // Whole division drops leftover columns and rows: a width of 1366 gives 341, and the last two
    // columns are ignored.
    small.width = image.width / kScale;
    small.height = image.height / kScale;
    small.rgba.resize(size_t(small.width * small.height) * 4);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 4; ++c) {
                // Sums sixteen bytes of one channel, 4080 at most, so the average below fits a
                // byte again; it is rounded down.
                int sum = 0;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx) sum += image.rgba[size_t(((y * kScale + dy) * image.width + x * kScale + dx) * 4 + c)];
                small.rgba[size_t((y * small.width + x) * 4 + c)] = uint8_t(sum / (kScale * kScale));
            }
    return small;
}

// The pixels off by more than the tolerance, marked red in the difference.
int CountOff(const Image& actual, const Image& reference, Image* difference)
{
    // Only the size of the actual picture is used for indexing, so the caller must have checked
    // that the reference is equally large.
    difference->width = actual.width;
    difference->height = actual.height;
    difference->rgba.assign(size_t(actual.width * actual.height) * 4, 0);
    int off = 0;
    for (int i = 0; i < actual.width * actual.height; ++i) {
        bool beyond = false;
        // Alpha is not compared. A channel off by exactly 24 still passes, 25 counts, and a pixel
        // counts once however many of its channels differ.
        for (int c = 0; c < 3; ++c) beyond = beyond || std::abs(int(actual.rgba[size_t(i * 4 + c)]) - int(reference.rgba[size_t(i * 4 + c)])) > kTolerance;
        off += beyond ? 1 : 0;
        // CountOffIn reads this red byte as its marker, so the colour cannot be changed here
        // alone.
        difference->rgba[size_t(i * 4)] = beyond ? 255 : 0;
        difference->rgba[size_t(i * 4 + 3)] = 255;
    }
    return off;
}

// The pixels marked off in the difference within the box.
int CountOffIn(const Image& difference, const wendrakegen::PlayBox& box)
{
    // The box is in downscaled pixels and excludes its x1 and y1 edges; it must lie within the
    // picture. A box with equal corners counts nothing, which leaves the shot to the overall share
    // alone.
    int off = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) off += difference.rgba[size_t((y * difference.width + x) * 4)] != 0 ? 1 : 0;
    return off;
}

void WritePng(const std::string& path, const Image& image)
{
    // The encoder takes one packed 32-bit value per pixel, while Image holds separate bytes.
    std::vector<uint32_t> pixels(size_t(image.width * image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) pixels[size_t(y * image.width + x)] = image.At(x, y);
    const std::vector<uint8_t> png = EncodePng(image.width, image.height, pixels);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

bool WritingReferences()
{
    // Only the exact value "1" turns this on, so references are not overwritten by a variable that
    // is set to something else.
    const char* write = std::getenv("WENDRAKE_WRITE_REFERENCES");
    return write != nullptr && std::string(write) == "1";
}

// A picture that does not match: for review in the working folder, or as the
// new reference when asked for.
void KeepMismatch(const std::string& name, const Image& small, const Image* difference)
{
    // Replacing a reference does not rescue the current run, which still reports the mismatch; the
    // next run compares with the new picture. The difference is then stored beside the reference.
    const bool replace = WritingReferences();
    WritePng(replace ? kReferences + name + ".png" : "wendrake-actual-" + name + ".png", small);
    if (difference != nullptr) WritePng(replace ? kReferences + name + ".difference.png" : "wendrake-difference-" + name + ".png", *difference);
}

void ExpectShotMatches(const wendrakegen::PlayShot& shot, const std::string& shots)
{
    Image actual, reference;
    // Leaves only this shot's check, so the remaining shots are still compared.
    ASSERT_TRUE(ReadPng(shots + "/" + shot.name + ".png", &actual)) << "shot " << shot.name << " (frame " << shot.frame << ") was not saved";
    const Image small = Downscaled(actual);
    // References are stored already downscaled, so their size is compared with the reduced picture
    // and not with the screenshot.
    if (!ReadPng(kReferences + shot.name + ".png", &reference) || reference.width != small.width || reference.height != small.height) {
        KeepMismatch(shot.name, small, nullptr);
        ADD_FAILURE() << "no reference " << shot.name << ".png of " << small.width << " x " << small.height;
        return;
    }
    Image difference;
    const int off = CountOff(small, reference, &difference);
    // For a downscaled picture of 320 x 180 this allows 576 of its 57600 pixels to be off.
    const int allowed = int(kAllowedShare * small.width * small.height);
    EXPECT_LE(off, allowed) << shot.name << ": " << off << " pixels off";
    // Stricter than the share above: a single pixel beyond the tolerance inside the box fails the
    // shot, even if the picture as a whole passes.
    const int offInBox = CountOffIn(difference, shot.exact);
    EXPECT_EQ(offInBox, 0) << shot.name << ": its box differs";
    if (off > allowed || offInBox != 0) KeepMismatch(shot.name, small, &difference);
}

// Lines of the output that no clean run prints.
bool IsFault(const std::string& line)
{
    std::string lower = line;
    // Lowercasing lets "ERROR" and "Error" match alike. The unsigned char parameter matters
    // because tolower is undefined for negative values, which bytes outside ASCII can be as plain
    // char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("error") != std::string::npos || lower.find("not implemented") != std::string::npos ||
           lower.find("warning") != std::string::npos;
}

} // namespace

Recording Recording_FromList(const std::string& listName)
{
    Recording recording = FromSegments(wendrakegen::Playback_ReadList(kPlayFolder + listName + ".list"));
    // Grants the extra frames of kEndMargin after the input, in which the game can finish.
    recording.endsTheGame = true;
    return recording;
}

Recording Recording_Prefix(const std::string& listName, size_t segments)
{
    std::vector<std::string> paths = wendrakegen::Playback_ReadList(kPlayFolder + listName + ".list");
    // The minimum keeps resize from padding a short list with empty paths when more segments are
    // asked for than it has.
    paths.resize(std::min(paths.size(), segments));
    return FromSegments(paths);
}

Recording Recording_FromTheRoom(const std::vector<std::string>& segmentNames, bool endsTheGame)
{
    Recording recording;
    // The opening's first frame runs before the game goes to the room.
    wendrakegen::Playback_AppendSegment(&recording.script, "the opening's first frame", "1 wait\n");
    for (const std::string& name : segmentNames) {
        wendrakegen::Playback_AppendSegment(&recording.script, name, ReadAll(kPlayFolder + name));
        recording.segmentPaths.push_back(kPlayFolder + name);
    }
    // Removes only the list entry of the waiting frame; the frame itself stays in the input. The
    // first named segment thus becomes the front one, whose room PlayHere starts in.
    recording.script.segments.erase(recording.script.segments.begin());
    recording.start = Start::AtTheRoom;
    recording.endsTheGame = endsTheGame;
    // At least one segment name is needed. A negative room is reported here already, since
    // PlayHere would skip the jump and play the opening instead.
    if (recording.script.segments.front().room < 0) ADD_FAILURE() << segmentNames.front() << " has no \"room\" line to start in";
    return recording;
}

int32_t Play_FrameCap(const Recording& recording)
{
    return int32_t(recording.script.frames.size()) + (recording.endsTheGame ? kEndMargin : 0);
}

Play Play_InProcess(const TempFolder& folder, const Recording& recording)
{
    // Done before the fork, so failed assertions are reported by the parent and the child finds
    // its files ready.
    Prepare(folder, recording);
    const pid_t child = fork();
    // PlayHere does not return, so everything after this line runs in the parent alone.
    if (child == 0) PlayHere(folder, recording);
    int status = 0;
    // The files may be read only once the child is gone; until then they can be incomplete.
    waitpid(child, &status, 0);
    // A child killed by a signal fails the first half of the condition, a turn that did not start
    // the second.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the play did not start";
    return ReadPlay(folder);
}

ProgramRun Play_AsProcess(const TempFolder& folder, const Recording& recording)
{
    Prepare(folder, recording);
    // The variable is set in this process so that the started program inherits it, and it remains
    // set afterwards.
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunWendrake(folder, {"-game", folder.File("data.win"), "-noaudio", "-playback", folder.File("input.rec")});
}

std::string Play_Describe(const Play& play, const Recording& recording)
{
    std::ostringstream text;
    for (const RoomStart& start : play.rooms)
        text << "frame " << start.frame << ": room " << start.room << (start.again ? " again" : "") << " (input of "
             << SegmentAt(recording, start.frame).name << ")\n";
    // The closing frame may lie past the input, in which case the last segment is named.
    text << (play.ended ? "the game ended" : "cut") << " at frame " << play.frames << " (input of " << SegmentAt(recording, play.frames).name
         << ")\n";
    return text.str();
}

void ExpectEndedByItself(const Play& play, const Recording& recording)
{
    EXPECT_TRUE(play.ended) << "the game did not end by frame " << Play_FrameCap(recording) << ", in room " << RoomAt(play, play.frames)
                            << ":\n"
                            << Play_Describe(play, recording);
}

void ExpectRoomsInOrder(const Play& play, const Recording& recording, const std::vector<int32_t>& rooms)
{
    // Restarts are left out, but coming back to an earlier room counts as a new entry, so the
    // expected list must repeat that room.
    std::vector<int32_t> entered;
    for (const RoomStart& start : play.rooms)
        if (!start.again) entered.push_back(start.room);
    EXPECT_EQ(entered, rooms) << Play_Describe(play, recording);
}

void ExpectRestartsOf(const Play& play, const Recording& recording, const std::vector<int32_t>& rooms)
{
    // The counterpart of ExpectRoomsInOrder: only restarts are gathered, in order, and an empty
    // list demands that there were none.
    std::vector<int32_t> restarted;
    for (const RoomStart& start : play.rooms)
        if (start.again) restarted.push_back(start.room);
    EXPECT_EQ(restarted, rooms) << Play_Describe(play, recording);
}

void ExpectSegmentsInTheirRooms(const Play& play, const Recording& recording)
{
    for (const wendrakegen::PlaySegment& segment : recording.script.segments) {
        // A segment that names no room has a negative one and makes no claim about where it
        // begins.
        if (segment.room < 0) continue;
        // A room that starts on the segment's very first frame already counts as running.
        EXPECT_EQ(RoomAt(play, segment.firstFrame), segment.room)
            << segment.name << " begins at frame " << segment.firstFrame << " outside its room:\n"
            << Play_Describe(play, recording);
    }
}

void ExpectShotsMatchReferences(const Recording& recording, const std::string& shots)
{
    for (const wendrakegen::PlayShot& shot : recording.script.shots) ExpectShotMatches(shot, shots);
}

void ExpectCleanOutput(const std::string& output)
{
    std::istringstream lines(output);
    // Continues past a failure, so one run lists all the offending lines.
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(IsFault(line)) << "the run printed: " << line;
}

} // namespace playharness
