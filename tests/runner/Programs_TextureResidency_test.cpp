// Texture residency and texture groups end to end: `quarnel` runs a game
// with the default group (an embedded page) and a dynamic group "level"
// whose page is a file beside the data file. The instance loads the group,
// prints its status each frame, flushes it and asks again; a global script
// throws what the group queries answer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingProgram.h"

namespace programs_texture_residency {

// Pages: 0 embedded in group "Default", 1 the file level_0.png of "level".
void AddGroups(datafile::DataFile& file)
{
    datafile::TextureGroupRecord defaults;
    defaults.pages = {0};
    defaults.sprites = {0};
    datafile::TextureGroupRecord level;
    level.name = "level";
    level.loadType = 1;
    level.pages = {1};
    datafile::TextureGroups_AddChunk(file, {defaults, level});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(4, 4, 0xFF0000FFu), 4, 4, 0}, {0, 0, {}, 4, 4, 0}});
}

void WritePageFile(const TempFolder& folder)
{
    const std::vector<uint8_t> page = EncodeFlatPng(4, 4, 0xFF00FF00u);
    std::ofstream(folder.File("level_0.png"), std::ios::binary).write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
}

std::string Print(const std::vector<Expr>& values)
{
    std::string code;
    for (const Expr& v : values) code += Do(Call("$PRINT", {v})) + Do(Call("$PRINT", {Str(" ")}));
    return code + Do(Call("$PRINT", {Str("\\n")}));
}

TEST(TextureResidencyProgram, ADynamicGroupLoadsStepByStepAndAFlushTakesItOffTheDevice)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    AddGroups(file);
    const Expr level = Str("level");
    const Expr n = Global("n");
    const std::string create = Print({Str("before"), Call("texturegroup_get_status", {level})}) + Store("n", Int(0)) +
                               Print({Str("load"), Call("texturegroup_load", {level})}) + "exit.i\n";
    const std::string step = n.code + "push.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" +
                             Print({Str("status"), Call("texturegroup_get_status", {level}), Call("texture_is_ready", {level})}) + n.code +
                             "push.i 20\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("texture_flush", {level})) +
                             Print({Str("flushed"), Call("texture_is_ready", {level}), Call("texture_is_ready", {Int(2)})}) +
                             Do(Call("game_end", {})) + "done: exit.i\n";
    AddOneObjectRoom(file, {create, "exit.i\n", step}, 64, 64);
    file.WriteTo(folder.File("game.win"));
    WritePageFile(folder);
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("before 0 \nload 0 \n"), std::string::npos) << run.output;
    // The statuses frame by frame, each change once: loading, loaded, then
    // fetched to the device, where the group is ready.
    std::vector<std::string> statuses;
    for (const std::string& line : Lines(run.output)) {
        if (line.rfind("status ", 0) != 0) continue;
        if (statuses.empty() || statuses.back() != line) statuses.push_back(line);
    }
    ASSERT_FALSE(statuses.empty()) << run.output;
    EXPECT_EQ(statuses.back(), "status 3 1 ") << run.output;
    for (size_t i = 1; i < statuses.size(); ++i) EXPECT_LT(statuses[i - 1], statuses[i]) << run.output;
    EXPECT_NE(run.output.find("flushed 0 0 \n"), std::string::npos) << run.output;
}

std::string Results(const std::vector<Expr>& values)
{
    return MessageOf(ReportOf(RunThrowingGame({ThrowValues(values), {}, {}, {}, AddGroups})));
}

TEST(TextureResidencyProgram, GroupQueriesAnswerByName)
{
    EXPECT_EQ(Results({Call("texturegroup_exists", {Str("LEVEL")}), Call("texturegroup_exists", {Str("nope")}), Call("texturegroup_exists", {Int(0)}),
                       Call("texturegroup_get_names", {}), Call("texturegroup_get_textures", {Str("level")}), Call("texturegroup_get_sprites", {Str("Default")}),
                       Call("texturegroup_get_fonts", {Str("nope")}), Call("texturegroup_get_status", {Int(3)}), Call("texture_is_ready", {Str("nope")}),
                       Call("texture_prefetch", {Int(123456789)}), Call("texture_flush", {Int(-1)}), Call("texturegroup_load", {Int(1)}),
                       Call("texturegroup_set_mode", {Bool(true), Bool(false), Int(99)}), Call("texture_debug_messages", {Int(1)})}),
              // The level page is table page 2: the engine's own page comes first.
              Report("1,0,0,[ \"Default\",\"level\" ],[ 0x2 ],[ ref sprite 0 ],[  ],-1,0,-1,-1,-1,-1,-1"));
    const ProgramRun run = RunThrowingGame({ThrowValues({Call("texture_is_ready", {Str("nope")}), Call("texturegroup_set_mode", {Bool(true), Bool(false), Int(99)})}),
                                            {}, {}, {}, AddGroups});
    EXPECT_NE(run.output.find("texture_is_ready(): Texture group nope not found\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("texturegroup_mode: Specified sprite 99 does not exist, switching back to default\n"), std::string::npos) << run.output;
    const std::string needsName = MessageOf(ReportOf(RunThrowingGame({ThrowValues({Call("texturegroup_get_sprites", {})}), {}, {}, {}, AddGroups})));
    const std::string expected = "texturegroup_get_sprites() - needs the name of the texture group";
    EXPECT_EQ(needsName.substr(0, expected.size()), expected);
}

} // namespace programs_texture_residency
