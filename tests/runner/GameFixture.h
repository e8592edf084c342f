// Data files on disk and runs of the built programs, for the runner's tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/AssembledCode.h"
#include "common/GameParts.h"
#include "datafile/Code.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "common/PngImage.h"

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/quarnel-runner-XXXXXX";
        m_path = mkdtemp(name);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(File(name), std::ios::binary) << text; }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

// The smallest game the loader accepts: a general chunk and the options.
inline void AddMinimalGame(datafile::DataFile& file, const datafile::GeneralChunk& general = {}, const datafile::OptionChunk& options = {})
{
    datafile::WriteGeneralChunk(file, general);
    datafile::WriteOptionChunk(file, options);
}

// A one-room game (room 0) whose window opens at width x height.
inline void AddOneRoomGame(datafile::DataFile& file, int32_t width, int32_t height)
{
    datafile::GeneralChunk general;
    general.windowWidth = width;
    general.windowHeight = height;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
}

// A room's placement of the object with the id at (x, y), scaled.
inline datafile::RoomInstance PlacedInstance(int32_t object, int32_t id, int32_t x, int32_t y = 0, float xscale = 1, float yscale = 1)
{
    datafile::RoomInstance placed;
    placed.objectIndex = object;
    placed.id = id;
    placed.x = x;
    placed.y = y;
    placed.xscale = xscale;
    placed.yscale = yscale;
    return placed;
}

// A controller's step: counts frames in the global n (its create sets 0),
// saves the screen under each name at its frame and ends the game at frame
// `end`.
inline std::string ShotsThenEndStep(const std::vector<std::pair<int, std::string>>& shots, int end)
{
    std::string code = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n";
    for (size_t i = 0; i < shots.size(); ++i) {
        const std::string skip = "notshot" + std::to_string(i);
        code += "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(shots[i].first) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" +
                "push.s \"" + shots[i].second + "\"\nconv.s.v\ncall.i screen_save {imm=1}\npopz.v\n" + skip + ": ";
    }
    return code + "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(end) +
           "\nset.i.v {cmp=eq}\nbf done\n"
           "call.i game_end {imm=0}\npopz.v\n"
           "done: exit.i\n";
}

// The same with one shot, "shot.png".
inline std::string ShotThenEndStep(int shot, int end) { return ShotsThenEndStep({{shot, "shot.png"}}, end); }

inline const std::string kShotAtThreeEndAtFiveStep = ShotThenEndStep(3, 5);

// Sprite 0, "spr_block": one 4 x 4 frame of a flat colour on an embedded
// page; kind 0 is a bitmap sprite.
inline void AddBlockSprite(datafile::DataFile& file, uint32_t colour, int32_t kind = 0)
{
    datafile::SpriteRecord sprite;
    sprite.name = "spr_block";
    if (kind != 0) {
        sprite.version = 1;
        sprite.kind = kind;
    }
    AddSquareSprite(file, sprite, 4, colour);
}

// Sprite 0, "spr_four": four 1 x 1 frames side by side on one embedded page;
// the record's other fields from sprite.
inline void AddFourFrameSpriteFrom(datafile::DataFile& file, datafile::SpriteRecord sprite)
{
    std::vector<datafile::PageEntryRecord> frames(4);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].sourceX = int16_t(i);
        frames[i].boundingWidth = frames[i].boundingHeight = 1;
    }
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, frames);
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(4, 1, 0xFF0000FFu), 4, 1, 0}});
    sprite.name = "spr_four";
    sprite.frames = {0, 1, 2, 3};
    datafile::Sprites_AddChunk(file, {sprite}, entries);
}

inline void AddFourFrameSprite(datafile::DataFile& file) { AddFourFrameSpriteFrom(file, {}); }

// One room of width x height holding one instance of "obj", whose Create,
// Draw and Step events run the three assembled texts.
inline void AddOneObjectRoom(datafile::DataFile& file, const std::vector<std::string>& createDrawStep, int32_t width, int32_t height)
{
    WriteAssembledCode(file, createDrawStep,
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Draw_0", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 0, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {8, 0, 1}, {3, 0, 2}};
    datafile::Objects_AddChunk(file, {object}, 17);
    AddOneInstanceRoom(file, width, height);
}

// One event of "obj": its type, number and assembled text.
struct ObjectEventCode {
    int32_t type;
    int32_t number;
    std::string code;
};

// An object of a test game: its record (name, flags, physics) and the
// assembled texts of its events.
struct EventObject {
    datafile::ObjectRecord record;
    std::vector<ObjectEventCode> events;
};

// The objects in index order, whose events run the assembled texts (code
// entries named as the compiler names them).
inline void AddEventObjects(datafile::DataFile& file, const std::vector<EventObject>& objects)
{
    static const char* const kKinds[] = {"Create", "Destroy", "Alarm", "Step", "Collision", "Keyboard", "Mouse", "Other", "Draw"};
    std::vector<std::string> texts;
    std::vector<datafile::CodeEntry> entries;
    std::vector<std::optional<datafile::ObjectRecord>> records;
    for (const EventObject& o : objects) {
        datafile::ObjectRecord& record = records.emplace_back(o.record).value();
        for (const ObjectEventCode& e : o.events) {
            const int32_t block = int32_t(texts.size());
            texts.push_back(e.code);
            entries.push_back({"qnl_Object_" + record.name.value_or("") + "_" + kKinds[e.type] + "_" + std::to_string(e.number), block, 0, 0, 0});
            record.events.push_back({e.type, e.number, block});
        }
    }
    WriteAssembledCode(file, texts, entries, 1);
    datafile::Objects_AddChunk(file, records, 17);
}

// The object "obj", whose events run the assembled texts.
inline void AddEventObject(datafile::DataFile& file, const std::vector<ObjectEventCode>& events)
{
    datafile::ObjectRecord object;
    object.name = "obj";
    AddEventObjects(file, {{object, events}});
}

// One room of width x height holding one instance of "obj", whose events
// run the assembled texts.
inline void AddEventObjectRoom(datafile::DataFile& file, const std::vector<ObjectEventCode>& events, int32_t width, int32_t height)
{
    AddEventObject(file, events);
    AddOneInstanceRoom(file, width, height);
}

// Scripts "qnl_Script_a" and "qnl_Script_b" (scripts 0 and 1, one local
// each) and one room of width x height holding one instance of "obj",
// whose create and step events run the texts.
inline void AddTwoScriptsAndObjectRoom(datafile::DataFile& file, const std::string& a, const std::string& b, const std::string& create,
                                       const std::string& step, int32_t width, int32_t height)
{
    WriteAssembledCode(file, {a, b, create, step},
                       {{"qnl_Script_a", 0, 1, 0, 0}, {"qnl_Script_b", 1, 1, 0, 0}, {"qnl_Object_obj_Create_0", 2, 0, 0, 0},
                        {"qnl_Object_obj_Step_0", 3, 0, 0, 0}},
                       1);
    datafile::WriteScriptChunk(file, {"qnl_Script_a", "qnl_Script_b"});
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 2}, {3, 0, 3}};
    datafile::Objects_AddChunk(file, {object}, 17);
    AddOneInstanceRoom(file, width, height);
}

// The objects, rooms and global initialisation scripts of a test game.
struct GameAssets {
    std::vector<std::optional<datafile::ObjectRecord>> objects;
    std::vector<std::optional<datafile::RoomRecord>> rooms;
    std::vector<uint32_t> roomOrder; // empty: every room in turn
    std::vector<int32_t> globalScripts;
};

// The general chunk with the game's room order.
inline datafile::GeneralChunk GeneralOf(const GameAssets& game)
{
    datafile::GeneralChunk general;
    general.roomOrder = game.roomOrder;
    if (general.roomOrder.empty()) {
        for (uint32_t i = 0; i < game.rooms.size(); ++i) general.roomOrder.push_back(i);
    }
    return general;
}

// The GLOB (when there are global scripts), OBJT and ROOM chunks.
inline void AddGameAssets(datafile::DataFile& file, const GameAssets& game, int32_t objectFormatVersion)
{
    if (!game.globalScripts.empty()) {
        datafile::Chunk& glob = file.Add("GLOB").U32(uint32_t(game.globalScripts.size()));
        for (int32_t code : game.globalScripts) glob.I32(code);
    }
    datafile::Objects_AddChunk(file, game.objects, objectFormatVersion);
    datafile::Rooms_AddChunk(file, game.rooms);
}

// The line the engine's shutdown prints last (the gamepads let go): in a
// game without further subsystems, the only thing after an uncaught
// error's report.
inline const std::string kShutdownTail = "Attempting to set gamepadcount to 0\n";

struct ProgramRun {
    int exitCode;
    std::string output; // standard output and error
};

// When QUARNEL_FUZZ_CORPUS names a folder (scripts/sanitize.sh sets it), the
// data file a run is given joins the load fuzz target's seeds there, so the
// fuzzer starts from every game the tests play. The name is the content's
// hash: the many runs of one file keep one copy. A temporary name renamed
// into place keeps parallel tests from leaving half a file. game: a path
// relative to the run's working folder, or absolute.
inline void AddToFuzzCorpus(const std::string& folder, const std::string& game)
{
    const char* corpus = std::getenv("QUARNEL_FUZZ_CORPUS");
    if (corpus == nullptr || *corpus == '\0') return;
    const std::filesystem::path path = std::filesystem::path(folder) / game;
    // Only a data file seeds the fuzzer: a folder given as the game is not read.
    std::error_code notRegular;
    if (!std::filesystem::is_regular_file(path, notRegular)) return;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "%016zx", std::hash<std::string>{}(bytes));
    const std::filesystem::path seed = std::filesystem::path(corpus) / name;
    const std::filesystem::path partial = seed.string() + "." + std::to_string(getpid());
    std::error_code error;
    std::filesystem::create_directories(corpus, error);
    std::ofstream(partial, std::ios::binary) << bytes;
    std::filesystem::rename(partial, seed, error);
    if (error) std::filesystem::remove(partial, error);
}

// Runs the program with the arguments in the folder (as its working folder).
// errorFile: where the error stream goes; empty: into the output.
inline ProgramRun RunProgram(const std::string& program, const std::string& folder, const std::vector<std::string>& arguments,
                             const std::string& errorFile = "")
{
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-game") AddToFuzzCorpus(folder, arguments[i + 1]);
    std::string command = "cd '" + folder + "' && '" + program + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += errorFile.empty() ? " 2>&1" : " 2>'" + errorFile + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

inline ProgramRun RunWendrake(const TempFolder& folder, const std::vector<std::string>& arguments)
{
    return RunProgram(WENDRAKE_EXECUTABLE, folder.Path(), arguments);
}

// The text without the save-area lines that the gamepad mapping file's
// look-up prints in the middle of the built-in group line.
inline std::string WithoutSavePrefixLine(std::string text)
{
    for (size_t at = text.find("SavePrePend = "); at != std::string::npos; at = text.find("SavePrePend = ", at)) {
        if (at > 0 && text[at - 1] != '\n') {
            text.erase(at, text.find('\n', at) + 1 - at);
        } else {
            ++at;
        }
    }
    return text;
}

// The lines of a text, each with its line end.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of a text that begin with one of the prefixes, in order.
inline std::vector<std::string> LinesStartingWith(const std::string& text, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(text))
        for (const std::string& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line);
                break;
            }
    return found;
}

// Whether the expected lines occur in this order (other lines may come between).
inline testing::AssertionResult LinesInOrder(const std::string& text, const std::vector<std::string>& expected)
{
    const std::vector<std::string> lines = Lines(text);
    size_t at = 0;
    for (const std::string& want : expected) {
        while (at < lines.size() && lines[at] != want) ++at;
        if (at == lines.size()) return testing::AssertionFailure() << "missing or out of order: \"" << want << "\" in\n" << text;
        ++at;
    }
    return testing::AssertionSuccess();
}

