// Asset tags and the language table end to end: data files with TAGS and
// LANG chunks written by tools/datafile, the tag built-ins called by name
// from bytecode, run by the shipped `quarnel`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Tags.h"
#include "runner/ThrowingGame.h"

namespace programs_tags {

// Checks the asset tag built-ins and the loading of tag and language chunks by running whole games
// built in memory. Most tests turn a list of call expressions into a script that throws their
// results, so TaggedGame supplies the assets, a chunk writer adds the data under test, and the
// error report's message is compared with the expected text. The values of one case run in order
// in one game, so a tag added by one call is seen by the next. Load failures are read from the
// console output instead.
struct ProgramCase {
    const char* title;
    std::vector<Expr> values;
    std::string message; // the report's message
};

// Objects "thing" (tagged "red") and "other", the scripts "thing" and
// "nothing" (tagged "blue"), a room "rm_a"; `chunks` adds TAGS and LANG.
ThrowingGame TaggedGame(const std::vector<Expr>& values, std::function<void(datafile::DataFile&)> chunks)
{
    ThrowingGame game;
    game.global = ThrowValues(values);
    // Script 0 shares its name with object 0. Looked up by name, "thing" is expected to be the
    // object, which is why Get("thing") shows "red" and the type mismatch error calls it a object.
    game.scripts = {{"qnl_Script_thing", "exit.i\n"}, {"qnl_Script_nothing", "exit.i\n"}};
    game.objects = {"thing", "other"};
    datafile::RoomRecord room;
    room.name = "rm_a";
    game.rooms = {room};
    // An empty function is allowed here and leaves the game without TAGS and LANG chunks.
    game.addChunks = std::move(chunks);
    return game;
}

datafile::TagsChunk GameTags(uint32_t version)
{
    datafile::TagsChunk tags;
    tags.version = version;
    tags.tags = {"red", "blue"};
    // Each record is asset type, index, tags. Type 0 is an object and 5 a script, so {5, 1} tags
    // the second entry of game.scripts, "nothing"; reordering the objects or scripts in TaggedGame
    // would move the tags to other assets.
    tags.assets = {{0, 0, {"red"}}, {5, 1, {"blue"}}};
    return tags;
}

// Version 1 is the one the runner accepts; GameTags(2) has the same content and is used to show
// that it is then ignored.
void WriteTags(datafile::DataFile& file) { datafile::WriteTagsChunk(file, GameTags(1)); }

Expr Tags(const std::vector<std::string>& names)
{
    std::vector<Expr> items;
    for (const std::string& name : names) items.push_back(Str(name));
    return Array(items);
}
// The tags stay an expression so that a case can pass one text, an array of texts or something
// invalid.
Expr Add(const std::string& asset, const Expr& tags) { return Call("asset_add_tags", {Str(asset), tags}); }
Expr Get(const std::string& asset) { return Call("asset_get_tags", {Str(asset)}); }

TEST(TagsProgram, TagsFromTheDataFileAndAddedAtRunTime)
{
    // Adding returns 1 only when something was new: ["a", "a"] gives 1, then "a" and "" give 0.
    // Matching is case-sensitive, so "RED" misses "red". An array holding only a number passes for
    // the tagged "thing" but not for the untagged "other". Removing "x" from x, y, z leaves z, y.
    // Index 7 takes a tag although there are just two objects, while the unknown name "nosuch"
    // gives 0.
    const ProgramCase cases[] = {
        {"a tag given twice is kept once; the empty text adds nothing",
         {Get("thing"), Add("thing", Tags({"a", "a"})), Add("thing", Str("a")), Add("thing", Str("")), Get("thing"),
          Call("asset_has_any_tag", {Str("thing"), Str("RED")})},
         Report("[ \"red\" ],1,0,0,[ \"red\",\"a\" ],0")},
        {"tests of every tag and of any tag",
         {Call("asset_has_tags", {Str("thing"), Tags({"red"})}), Call("asset_has_tags", {Str("thing"), Tags({"red", "never"})}),
          Call("asset_has_any_tag", {Str("thing"), Tags({"never", "red"})}), Call("asset_has_tags", {Str("thing"), Array({Int(1)})}),
          Call("asset_has_tags", {Str("other"), Array({Int(1)})})},
         Report("1,0,1,1,0")},
        {"removing moves the last tag into the gap",
         {Add("other", Tags({"x", "y", "z"})), Call("asset_remove_tags", {Str("other"), Str("x")}), Get("other"),
          Call("asset_remove_tags", {Str("other"), Str("never")})},
         Report("1,1,[ \"z\",\"y\" ],0")},
        {"assets by tag; scripts come as script ids",
         {Call("tag_get_assets", {Str("red")}), Call("tag_get_asset_ids", {Str("blue"), Int(5)}), Call("tag_get_asset_ids", {Str("red"), Int(1)})},
         Report("[ \"thing\" ],[ ref script nothing ],[  ]")},
        {"clearing, numeric indexes with a type, names that match nothing",
         {Call("asset_clear_tags", {Str("thing")}), Get("thing"), Call("asset_clear_tags", {Str("rm_a")}),
          Call("asset_add_tags", {Int(7), Str("t"), Int(0)}), Call("asset_get_tags", {Int(7), Int(0)}), Add("nosuch", Str("t"))},
         Report("1,[  ],0,1,[ \"t\" ],0")},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(TaggedGame(c.values, WriteTags)))), c.message) << c.title;
}

TEST(TagsProgram, ArgumentErrors)
{
    // These messages are the built-ins' own errors, raised before any result is thrown, so they
    // are compared without Report.
    const ProgramCase cases[] = {
        {"a numeric index without a type", {Call("asset_add_tags", {Int(3), Str("t")})},
         "asset_add_tags() - asset type argument is required for numeric asset indexes"},
        {"a name whose asset has another type", {Call("asset_add_tags", {Str("thing"), Str("t"), Int(1)})},
         "asset_add_tags() - asset 'thing' is a object, but optional asset type argument specified a sprite"},
        {"the test built-ins name themselves", {Call("asset_has_any_tag", {Str("thing")})}, "asset_has_any_tag() - wrong number of arguments"},
        {"tag_get_assets with two arguments", {Call("tag_get_assets", {Str("a"), Str("b")})}, "tag_get_assets() - wrong number of arguments"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(TaggedGame(c.values, WriteTags)))), c.message) << c.title;
}

// The debug console's lines, copied to a file by "-debugoutput".
std::string DebugLog(const ThrowingGame& game, ProgramRun* run)
{
    TempFolder folder;
    WriteThrowingGame(folder.File("game.win"), game);
    *run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors", "-debugoutput", "debug.log"});
    // The log was named by a relative path, so it is read back from the folder the program was run
    // in.
    return folder.Read("debug.log");
}

TEST(TagsProgram, AnUnknownVersionLeavesTheMapsEmptyAndTheBuiltInsWorking)
{
    ProgramRun run;
    // The chunk would tag "thing" with "red", yet the first Get is empty: another version is
    // logged and skipped, not treated as a load failure. The last two calls, with an empty array
    // and a number, each log a warning and return 0.
    const std::string log = DebugLog(TaggedGame({Get("thing"), Add("thing", Str("a")), Get("thing"), Call("asset_has_tags", {Str("thing"), Array({})}),
                                                  Call("asset_has_tags", {Str("thing"), Int(5)})},
                                                 [](datafile::DataFile& file) { datafile::WriteTagsChunk(file, GameTags(2)); }),
                                      &run);
    EXPECT_NE(log.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("asset_has_tag: array parameter 2 invalid\n"), std::string::npos) << log;
    EXPECT_NE(log.find("asset_has_tag: parameter 2 should be string or array of strings\n"), std::string::npos) << log;
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("[  ],1,[ \"a\" ],0,0"));
}

TEST(TagsProgram, GamesWithoutTagsHaveEmptyMaps)
{
    EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(TaggedGame({Get("thing"), Add("thing", Str("a")), Call("tag_get_assets", {Str("a")})}, nullptr)))),
              Report("[  ],1,[ \"thing\" ]"));
}

// Counts and offsets that do not fit the chunk or the file fail the load
// like any other reader.
TEST(TagsProgram, ChunksThatDoNotFitFailTheLoad)
{
    struct Case {
        const char* title;
        std::function<void(datafile::DataFile&)> chunks;
        std::string line;
    };
    // The chunks are written by hand because the regular writers produce matching counts and
    // offsets. Each case breaks one value and keeps those before it plausible, so the reader gets
    // as far as the check named in its line. The count 0x40000000 is chosen for its size: that
    // many 4-byte values take 2^32 bytes, which becomes 0 in 32-bit arithmetic.
    const Case cases[] = {
        {"a tag count past the chunk", [](datafile::DataFile& file) { file.Add("TAGS").U32(1).U32(1000000); }, "TAGS: a list lies outside the data file\n"},
        {"a record offset past the file", [](datafile::DataFile& file) { file.Add("TAGS").U32(1).U32(0).U32(1).U32(0x7FFFFFF0); },
         "TAGS: an asset record lies outside the data file\n"},
        {"a tag text past the file", [](datafile::DataFile& file) { file.Add("TAGS").U32(1).U32(1).U32(0x7FFFFFF0).U32(0); },
         "TAGS: a tag text lies outside the data file\n"},
        {"language counts past the chunk", [](datafile::DataFile& file) { file.Add("LANG").U32(0).U32(2).U32(0x40000000); },
         "LANG: a language record lies outside the data file\n"},
        {"a language text past the file", [](datafile::DataFile& file) { file.Add("LANG").U32(0).U32(1).U32(1).U32(0).U32(0).U32(0).U32(0x7FFFFFF0); },
         "LANG: a text lies outside the data file\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunThrowingGame(TaggedGame({Get("thing")}, c.chunks));
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_NE(run.output.find("Error on load\n" + c.line), std::string::npos) << c.title << "\n" << run.output;
        EXPECT_EQ(run.output.find("results"), std::string::npos) << c.title;
    }
}

TEST(TagsProgram, AWellFormedLanguageTableLoads)
{
    datafile::LanguageChunk language;
    language.entries = {"hello", "bye", std::nullopt};
    // Each language lists one text per entry, three here, and std::nullopt marks an absent one.
    language.languages = {{"en", "English", {"Hello", "Bye", std::nullopt}}, {"de", "Deutsch", {"Hallo", std::nullopt, "Ja"}}};
    const ProgramRun run = RunThrowingGame(TaggedGame({Get("thing")}, [language](datafile::DataFile& file) { datafile::WriteLanguageChunk(file, language); }));
    // The empty array shows that loading went through to the script, and that "thing" is untagged
    // without a TAGS chunk.
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("[  ]"));
}

} // namespace programs_tags
