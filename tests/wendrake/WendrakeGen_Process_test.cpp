// The generator as a process: on the repository's rooms it writes a data
// file that wendrake loads cleanly; on a broken input it exits 1 with one
// line naming the cause and leaves the old data file as it was; input
// scripts, one segment after another, become -playback recordings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/IO_Main.h"
#include "io/IO_Record.h"
#include "runner/GameFixture.h"
#include "wendrake/Playback.h"

namespace wendrake_gen_process {

// Most tests here run the generator executable in a temporary folder of their own and judge it by
// its exit code, its whole output and the files it leaves. The broken-input cases first copy the
// rooms, then spoil the copy, then generate, so the repository's rooms stay untouched. The
// playback tests turn text scripts into recordings and read single key bytes back by offset, and
// one of them calls the script parser directly to check frame numbers. File contents are compared
// through one reader, which gives an empty string for a file it cannot open.
std::string ReadAll(const std::string& path)
{
    // Binary mode keeps newline translation from changing the bytes, on which the offsets into a
    // recording and the comparison of two data files depend.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The repository's rooms in the folder's "rooms", to break one of them.
void CopyRooms(const TempFolder& folder)
{
    // Without the recursive option this creates "rooms" and copies the files directly in it, but
    // not the contents of subfolders.
    std::filesystem::copy(WENDRAKE_ROOMS_DIR, folder.File("rooms"));
}

// Room 9 made a one-line room followed by the lines given, so an error's
// line number does not follow the real room's length.
void BreakRoom9(const TempFolder& folder, const std::string& lines)
{
    std::ofstream(folder.File("rooms/09_rm_ending_marry.room")) << "size 720 405\n" << lines << "\n";
}

ProgramRun Generate(const TempFolder& folder, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> arguments = {"data.win"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunProgram(WENDRAKE_GEN_EXECUTABLE, folder.Path(), arguments);
}

TEST(GeneratorProcess, WritesADataFileWendrakeLoadsWithoutALoadError)
{
    TempFolder folder;
    const ProgramRun generated = Generate(folder);
    ASSERT_EQ(generated.exitCode, 0) << generated.output;
    // A successful run prints nothing, so a stray warning fails here too.
    EXPECT_EQ(generated.output, "");
    // Only the file itself: the temporary it was written through is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);

    const ProgramRun loaded = RunWendrake(folder, {"-game", folder.File("data.win"), "-headless", "-noaudio"});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
    // This must hold for the two checks below to mean anything: an empty output would pass both of
    // them.
    EXPECT_NE(loaded.output.find("Entering main loop."), std::string::npos) << loaded.output;
    EXPECT_EQ(loaded.output.find("Error on load"), std::string::npos) << loaded.output;
    EXPECT_EQ(loaded.output.find("unknown Chunk"), std::string::npos) << loaded.output;
}

TEST(GeneratorProcess, TwoRunsWriteTheSameBytes)
{
    TempFolder first, second;
    ASSERT_EQ(Generate(first).exitCode, 0);
    ASSERT_EQ(Generate(second).exitCode, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files. The exit
    // codes asserted above keep two missing files, both read as empty, from counting as equal.
    EXPECT_TRUE(ReadAll(first.File("data.win")) == ReadAll(second.File("data.win")));
}

struct BrokenInput {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture; all they need comes
    // through the folder.
    void (*breakIt)(const TempFolder&);
    // Passed after "data.win". The cases that break a room name the copied "rooms" folder here, or
    // the generator would not look at the broken copy.
    std::vector<std::string> arguments;
    // The entire expected output without its final newline.
    std::string message;
};

TEST(GeneratorProcess, AnErrorNamesItsCauseAndKeepsTheOldDataFile)
{
    const BrokenInput cases[] = {
        {"a missing font", [](const TempFolder&) {}, {"-font", "/nowhere/DejaVuSans.ttf"},
         "wendrake_gen: font file /nowhere/DejaVuSans.ttf is missing: install the package fonts-dejavu-core (bash scripts/deps.sh)"},
        {"an unknown object", [](const TempFolder& f) { BreakRoom9(f, "instances Extra 0\nobj_nobody 10 20\nend"); },
         {"-rooms", "rooms"}, "wendrake_gen: room 09_rm_ending_marry.room:3: unknown object obj_nobody"},
        {"pre-creation code without a handler",
         [](const TempFolder& f) { BreakRoom9(f, "instances Extra 0\nobj_player 10 20 precreate=qnl_RoomCC_rm_nowhere_0_PreCreate\nend"); },
         {"-rooms", "rooms"},
         "wendrake_gen: room rm_ending_marry: instance obj_player names qnl_RoomCC_rm_nowhere_0_PreCreate, which the module has no handler for"},
        {"a missing room", [](const TempFolder& f) { std::filesystem::remove(f.File("rooms/05_rm_act3_3.room")); }, {"-rooms", "rooms"},
         "wendrake_gen: room 5 has no file in rooms"},
        {"an unknown tile", [](const TempFolder& f) { BreakRoom9(f, "tiles Tiles_Collision 100\n..?\nend"); },
         {"-rooms", "rooms"}, "wendrake_gen: room 09_rm_ending_marry.room:3: layer Tiles_Collision has the unknown tile '?'"},
        {"an unknown line", [](const TempFolder& f) { BreakRoom9(f, "sise 10 10"); }, {"-rooms", "rooms"},
         "wendrake_gen: room 09_rm_ending_marry.room:2: unknown line \"sise 10 10\""},
    };
    for (const BrokenInput& broken : cases) {
        // A new folder for each case, so one case's broken room cannot cause the next one's error.
        TempFolder folder;
        CopyRooms(folder);
        broken.breakIt(folder);
        // Stands in for an earlier result; it has to be there before the run for the last check to
        // show that a failure left it alone.
        folder.Write("data.win", "the old file");
        const ProgramRun run = Generate(folder, broken.arguments);
        EXPECT_EQ(run.exitCode, 1) << broken.what;
        // Equality rather than a search: a second line of output fails the case.
        EXPECT_EQ(run.output, broken.message + "\n") << broken.what;
        EXPECT_EQ(ReadAll(folder.File("data.win")), "the old file") << broken.what;
    }
}

// Key state at the record's key arrays (see InputState).
struct KeyArrays {
    // The key arrays follow these four fields in a record. The offset is a sum of member sizes, so
    // it holds only while the record stores the fields in this order with no padding between them.
    static constexpr size_t kDown = sizeof(InputState::lastChar) + sizeof(InputState::keyboardString) + sizeof(InputState::lastKey) +
                                    sizeof(InputState::currentKey);
    static constexpr size_t kReleased = kDown + sizeof(InputState::keyDown);
    // The released array comes before the pressed one.
    static constexpr size_t kPressed = kReleased + sizeof(InputState::keyReleased);
};

// A recording's segments follow each other; "room" and "shot" lines take no
// frame.
TEST(GeneratorProcess, InputScriptsBecomeOneRecordPerFrameInTheirOrder)
{
    TempFolder folder;
    folder.Write("first.txt", "// a comment\nroom 3\n2 wait\nshot here 1 2 3 4\n2 right+space\n");
    folder.Write("second.txt", "shot there\n1 right\n1 wait\n");
    const ProgramRun run = RunProgram(WENDRAKE_GEN_EXECUTABLE, folder.Path(), {"-playback", "first.txt", "second.txt", "input.rec"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string bytes = ReadAll(folder.File("input.rec"));
    // Frames are 2 + 2 from the first script and 1 + 1 from the second; a header or a frame taken
    // by "room" or "shot" would change the size.
    ASSERT_EQ(bytes.size(), size_t(6 * kRecordFrameSize));
    constexpr int kRight = 39, kSpace = 32;
    // Each key has one byte in each array, indexed by its key code; frames count from 0.
    auto at = [&bytes](int frame, size_t array, int key) { return int(bytes[size_t(frame * kRecordFrameSize) + array + size_t(key)]); };
    const struct {
        int frame, key, down, pressed, released;
    } rows[] = {
        {1, kRight, 0, 0, 0}, {2, kRight, 1, 1, 0}, {2, kSpace, 1, 1, 0}, {3, kRight, 1, 0, 0},
        {4, kSpace, 0, 0, 1}, {4, kRight, 1, 0, 0}, {5, kRight, 0, 0, 1},
    };
    // Right and space go down on frame 2, so pressed is 1 there and 0 on frame 3. The second
    // script starts at frame 4 with right alone: space is released, while right stays down across
    // the join without a new press. Right is released on frame 5.
    for (const auto& row : rows) {
        EXPECT_EQ(at(row.frame, KeyArrays::kDown, row.key), row.down) << "frame " << row.frame << " key " << row.key;
        EXPECT_EQ(at(row.frame, KeyArrays::kPressed, row.key), row.pressed) << "frame " << row.frame << " key " << row.key;
        EXPECT_EQ(at(row.frame, KeyArrays::kReleased, row.key), row.released) << "frame " << row.frame << " key " << row.key;
    }
}

// Where the segments' shots and rooms fall in the whole recording.
TEST(InputScript, ShotsAndRoomsStandAtTheirFramesOfTheRecording)
{
    wendrakegen::PlayScript script;
    wendrakegen::Playback_AppendSegment(&script, "a.txt", "room 11\n3 wait\nshot menu 1 2 3 4\n2 right\n");
    // The room line comes after the frames here, yet still sets the segment's room.
    wendrakegen::Playback_AppendSegment(&script, "b.txt", "4 right\nshot cave\n1 x\nroom 1\n");
    ASSERT_EQ(script.shots.size(), 2u);
    // A shot's frame is the number of frames before it, here the 3 of waiting.
    EXPECT_EQ(script.shots[0].frame, 3);
    const wendrakegen::PlayBox& box = script.shots[0].exact;
    EXPECT_EQ(std::vector<int32_t>({box.x0, box.y0, box.x1, box.y1}), std::vector<int32_t>({1, 2, 3, 4}));
    EXPECT_EQ(script.shots[1].name, "cave");
    // Counted from the start of the recording: 3 + 2 frames of the first segment and 4 of this
    // one.
    EXPECT_EQ(script.shots[1].frame, 9);
    EXPECT_EQ(script.shots[1].exact.x1, 0) << "no box";
    ASSERT_EQ(script.segments.size(), 2u);
    EXPECT_EQ(script.segments[0].room, 11);
    EXPECT_EQ(script.segments[1].room, 1);
    EXPECT_EQ(script.segments[1].firstFrame, 5);
    EXPECT_EQ(script.segments[1].name, "b.txt");
}

TEST(GeneratorProcess, AnInputScriptErrorNamesTheFileAndLine)
{
    // One folder serves all cases, since both scripts are rewritten for each and none may leave a
    // recording behind.
    TempFolder folder;
    // Line numbers restart with each file. The cases fix the rules: a frame count of at least 1, a
    // box of four numbers or none, shot names unique across segments, and one non-negative room in
    // a segment.
    const struct {
        const char* first;
        const char* second;
        std::string message;
    } cases[] = {
        {"10 wait\n", "10 wait\n5 jump\n", "input script second.txt line 2: unknown key \"jump\""},
        {"right 10\n", "1 wait\n", "input script first.txt line 1 is not \"<frames> <keys>\": right 10"},
        {"0 right\n", "1 wait\n", "input script first.txt line 1 is not \"<frames> <keys>\": 0 right"},
        {"shot\n", "1 wait\n", "input script first.txt line 1 is not \"shot NAME [X0 Y0 X1 Y1]\": shot"},
        {"shot a 1 2 3\n", "1 wait\n", "input script first.txt line 1 is not \"shot NAME [X0 Y0 X1 Y1]\": shot a 1 2 3"},
        {"shot a 1 2 3 4 5\n", "1 wait\n", "input script first.txt line 1 is not \"shot NAME [X0 Y0 X1 Y1]\": shot a 1 2 3 4 5"},
        {"shot cave\n1 wait\n", "1 wait\nshot cave\n", "input script second.txt line 2: shot \"cave\" is taken twice"},
        {"room 1\n1 wait\nroom 2\n", "1 wait\n", "input script first.txt line 3 is not the segment's one \"room N\": room 2"},
        {"room\n", "1 wait\n", "input script first.txt line 1 is not the segment's one \"room N\": room"},
        {"room -1\n", "1 wait\n", "input script first.txt line 1 is not the segment's one \"room N\": room -1"},
    };
    for (const auto& broken : cases) {
        folder.Write("first.txt", broken.first);
        folder.Write("second.txt", broken.second);
        const ProgramRun run = RunProgram(WENDRAKE_GEN_EXECUTABLE, folder.Path(), {"-playback", "first.txt", "second.txt", "input.rec"});
        EXPECT_EQ(run.exitCode, 1) << broken.first;
        EXPECT_EQ(run.output, "wendrake_gen: " + broken.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder.File("input.rec")));
    }
}

// Every segment of both recordings converts.
TEST(GeneratorProcess, TheRecordingsSegmentsConvert)
{
    for (const char* list : {"fight.list", "offer.list"}) {
        TempFolder folder;
        std::vector<std::string> arguments = {"-playback"};
        // The list's path is joined from adjacent literals, so the folder macro must be a string
        // literal.
        const std::vector<std::string> segments = wendrakegen::Playback_ReadList(WENDRAKE_SCRIPTS_DIR "/play/" + std::string(list));
        // With no segments the test would have nothing to convert.
        ASSERT_FALSE(segments.empty()) << list;
        arguments.insert(arguments.end(), segments.begin(), segments.end());
        arguments.push_back("input.rec");
        const ProgramRun run = RunProgram(WENDRAKE_GEN_EXECUTABLE, folder.Path(), arguments);
        ASSERT_EQ(run.exitCode, 0) << list << ": " << run.output;
        // The same segments are parsed in this process to get the expected number of frames, so
        // the check needs no fixed length when a script changes.
        EXPECT_EQ(std::filesystem::file_size(folder.File("input.rec")), wendrakegen::Playback_ReadSegments(segments).frames.size() * kRecordFrameSize)
            << list;
    }
}

} // namespace wendrake_gen_process
