// Assets, scripts run by id, variables by name and dates end to end: the
// built-ins called by name from the bytecode of a data file that holds
// objects, scripts and a room, run by the shipped `quarnel`; the results
// are thrown uncaught and read from the error report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Audio.h"
#include "datafile/Backgrounds.h"
#include "datafile/Fonts.h"
#include "datafile/Particles.h"
#include "datafile/Paths.h"
#include "datafile/Sequences.h"
#include "datafile/Shaders.h"
#include "datafile/Sprites.h"
#include "datafile/TimeLines.h"
#include "runner/ThrowingGame.h"

namespace programs_assets {

// One run of the game. The values are evaluated in order within that run, so a value sees what the
// earlier ones changed, while nothing carries over to the next case. An error ends the evaluation,
// which is why a case that expects one puts the failing call last.
struct ProgramCase {
    const char* title;
    std::vector<Expr> values;
    std::string message; // the report's message
};

// Evaluates a value, keeps it in a global and leaves it on the stack. A
// call evaluates its last argument first.
Expr Remember(const std::string& name, const Expr& value) { return {value.code + "dup.v\npop.v.v $" + name + "$ {imm=-5 noindex}\n"}; }
// Reads what Remember kept, so Remember has to be evaluated earlier in the same case. A kept
// global also shows up in the report beside the results, and the expected message must include it.
Expr Recall(const std::string& name) { return {"push.g.v $" + name + "$ {imm=-5}\n"}; }
// Looks the name up while the game runs. The result is a reference that prints as "ref <type>
// <name>", or -1 when nothing has the name.
Expr Index(const std::string& name) { return Call("asset_get_index", {Str(name)}); }
Expr NewStruct() { return Call("@@NewQNLObject@@", {}); }

// Objects "thing" and "other", a room "rm_a" and an empty room slot, and the scripts "thing",
// "abs" (a built-in's name too) and "nothing", which returns nothing.
ThrowingGame AssetGame(const std::vector<Expr>& values)
{
    ThrowingGame game;
    game.global = ThrowValues(values);
    // The lookups use the names without "qnl_Script_". The order fixes the ids the tests expect:
    // thing is 100000, abs 100001 and nothing 100002.
    game.scripts = {{"qnl_Script_thing", "exit.i\n"}, {"qnl_Script_abs", "exit.i\n"}, {"qnl_Script_nothing", "exit.i\n"}};
    game.objects = {"thing", "other"};
    datafile::RoomRecord room;
    room.name = "rm_a";
    // Room 0 is rm_a and slot 1 is empty but still part of the table, so the tests can tell an
    // empty slot from an index outside it.
    game.rooms = {room, std::nullopt};
    return game;
}

void ExpectMessages(const ProgramCase* cases, size_t count, const std::string& environment = "")
{
    // Every case gets a game and a process of its own, so time zones, globals and changed rooms
    // start afresh. EXPECT lets the later cases run after a mismatch. `environment` is passed on
    // to the program, as in "TZ=XST-2".
    for (size_t i = 0; i < count; ++i) {
        const ProgramRun run = RunThrowingGame(AssetGame(cases[i].values), {}, environment);
        EXPECT_EQ(MessageOf(ReportOf(run)), cases[i].message) << cases[i].title;
    }
}

// Five elements, so offsets 0 to 5 are in range for script_execute_ext, with 5 leaving nothing to
// pass.
const Expr kLetters = Array({Str("a"), Str("b"), Str("c"), Str("d"), Str("e")});

TEST(AssetsProgram, NamesAreFoundInTheFixedTableOrder)
{
    // The numbers are asset types: 0 object, 3 room, 5 script. "thing" is both an object and a
    // script and comes out as 0; "abs" has id 100001, the game's second script, not the built-in.
    // Given a reference instead of a name, asset_get_index returns the plain index, 1 for "other".
    // Type 12 has no assets here and lists as "[  ]". Text that names no asset, such as "ref
    // object 7", parses to a reference to -1.
    const ProgramCase cases[] = {
        {"an object before a script of the same name, a script before a built-in",
         {Call("asset_get_type", {Str("thing")}), Index("thing"), Call("asset_get_type", {Str("abs")}), Call("real", {Index("abs")}),
          Call("asset_get_type", {Str("rm_a")})},
         Report("0,ref object thing,5,100001,3")},
        {"built-ins are scripts; names are exact and internal names are no assets",
         {Index("show_debug_message"), Call("script_get_name", {Index("show_debug_message")}), Index("Thing"), Index("@@Global@@"),
          Call("asset_get_index", {Index("other")}), Call("asset_get_type", {Index("rm_a")})},
         Report("ref script show_debug_message,\"show_debug_message\",-1,-1,1,3")},
        {"ids of a type", {Call("asset_get_ids", {Int(5)}), Call("asset_get_ids", {Int(0)}), Call("asset_get_ids", {Int(12)})},
         Report("[ ref script thing,ref script abs,ref script nothing ],[ ref object thing,ref object other ],[  ]")},
        {"references parsed from text look names up",
         {Call("handle_parse", {Str("ref object other")}), Call("handle_parse", {Str("ref room rm_a")}), Call("handle_parse", {Str("ref object 7")}),
          Call("handle_parse", {Str("ref script nothing")})},
         Report("ref object other,ref room rm_a,ref object -1,ref script nothing")},
    };
    ExpectMessages(cases, std::size(cases));
}

// Sequences and curves are found by name after the rooms, in their slots;
// an empty slot lists nothing.
TEST(AssetsProgram, SequencesAndCurvesAreAssets)
{
    ThrowingGame game = AssetGame({Call("asset_get_type", {Str("seq_b")}), Index("seq_b"), Call("asset_get_ids", {Int(9)}),
                                   Call("asset_get_type", {Str("curve_a")}), Index("curve_a"), Call("asset_get_ids", {Int(10)}),
                                   Call("asset_get_type", {Str("rm_a")})});
    // ExpectMessages builds its games from values alone, so a test that needs more chunks sets
    // this hook and runs the game itself.
    game.addChunks = [](datafile::DataFile& file) {
        datafile::SequenceAsset a, b;
        a.name = "seq_a";
        b.name = "seq_b";
        // The gap lies between the two sequences: seq_b sits in slot 2, and a listing that stopped
        // at the first empty slot would lose it. The curve has its gap in front and sits in slot
        // 1.
        datafile::Sequences_AddChunk(file, {a, std::nullopt, b});
        datafile::Curves_AddChunk(file, {std::nullopt, datafile::CurveRecord{"curve_a", {}}});
    };
    const ProgramRun run = RunThrowingGame(game, {}, "");
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("9,ref sequence seq_b,[ ref sequence seq_a,ref sequence seq_b ],10,ref animcurve curve_a,"
                                               "[ ref animcurve curve_a ],3"))
        << run.output;
}

// One named asset and one empty slot of every type the data file holds.
void AddAssetOfEachType(datafile::DataFile& file)
{
    datafile::SpriteRecord sprite;
    sprite.name = "spr_a";
    datafile::Sprites_AddChunk(file, {sprite, std::nullopt}, {});
    datafile::AudioGroups_AddChunk(file, {datafile::AudioGroupRecord{}});
    datafile::SoundRecord sound;
    sound.name = "snd_a";
    datafile::Sounds_AddChunk(file, {sound, std::nullopt});
    datafile::TileSetRecord tiles;
    tiles.name = "ts_a";
    datafile::Backgrounds_AddChunk(file, {tiles, std::nullopt});
    datafile::PathRecord path;
    path.name = "pth_a";
    datafile::Paths_AddChunk(file, {path, std::nullopt});
    datafile::FontRecord font;
    font.name = "fnt_a";
    datafile::Fonts_AddChunk(file, {font, std::nullopt}, {});
    datafile::TimeLines_AddChunk(file, {datafile::TimeLineRecord{"tl_a", {}}, std::nullopt});
    // A shader slot is marked empty by a flag in its record, where the other types here use
    // std::nullopt.
    datafile::ShaderRecord shader, emptySlot;
    shader.name = "sh_a";
    emptySlot.empty = true;
    datafile::Shaders_AddChunk(file, {shader, emptySlot});
    datafile::SequenceAsset sequence;
    sequence.name = "seq_a";
    datafile::Sequences_AddChunk(file, {sequence, std::nullopt});
    datafile::Curves_AddChunk(file, {datafile::CurveRecord{"curve_a", {}}, std::nullopt});
    datafile::ParticleSystemRecord system;
    system.name = "ps_a";
    datafile::ParticleSystems_AddChunk(file, {system, std::nullopt});
}

// A reference prints its asset's name, and the name finds the asset again;
// an asset without a name (a buffer sound, a sequence or curve made at run
// time, particle_add's system) prints its index. Every type of the asset
// table, in order.
TEST(AssetsProgram, EveryAssetTypesReferencesPrintTheirNames)
{
    // Type 12 has no row; NamesAreFoundInTheFixedTableOrder expects its list to be empty. The
    // nameless indices depend on the slots AddAssetOfEachType writes: with slot 0 named and slot 1
    // empty, the sequence and the curve made at run time are expected at 1, but the particle
    // system at 2. Changing those slots means changing these rows.
    const struct {
        int32_t type;
        const char* refType;
        const char* name;
        const char* listed; // asset_get_ids of the type
        int32_t nameless;   // the index of the type's nameless asset (its last id), or -1
    } rows[] = {
        {0, "object", "thing", "[ ref object thing,ref object other ]", -1},
        {1, "sprite", "spr_a", "[ ref sprite spr_a ]", -1},
        {2, "sound", "snd_a", "[ ref sound snd_a,ref sound 100000 ]", 100000},
        {3, "room", "rm_a", "[ ref room rm_a ]", -1},
        {4, "path", "pth_a", "[ ref path pth_a ]", -1},
        {5, "script", "nothing", "[ ref script thing,ref script abs,ref script nothing ]", -1},
        {6, "font", "fnt_a", "[ ref font fnt_a ]", -1},
        {7, "timeline", "tl_a", "[ ref timeline tl_a ]", -1},
        {8, "shader", "sh_a", "[ ref shader sh_a ]", -1},
        {9, "sequence", "seq_a", "[ ref sequence seq_a,ref sequence 1 ]", 1},
        {10, "animcurve", "curve_a", "[ ref animcurve curve_a,ref animcurve 1 ]", 1},
        {11, "particle_system_resource", "ps_a", "[ ref particle_system_resource ps_a,ref particle_system_resource 2 ]", 2},
        {13, "tileset", "ts_a", "[ ref tileset ts_a ]", -1},
    };
    const Expr samples = Recall("samples");
    // Has to run before the results are evaluated, because the lists and the array_last calls
    // below count on the assets made here. The buffer is created, then filled over its 64 bytes,
    // then used for the sound. It stays in the global `samples`, which is why the expected message
    // begins with "samples : ref buffer 0".
    const std::string made = Do(Call("particle_add", {NewStruct()})) + Do(Call("sequence_create", {})) + Do(Call("animcurve_create", {})) +
                             Do(Remember("samples", Call("buffer_create", {Int(64), Int(0), Int(1)}))) +
                             Do(Call("buffer_fill", {samples, Int(0), Int(1), Int(0), Int(64)})) +
                             Do(Call("audio_create_buffer_sound", {samples, Int(4), Int(8000), Int(0), Int(64), Int(0)}));
    std::vector<Expr> values;
    std::string expected;
    // Values and expected text grow together and must keep the same order: three results a row,
    // and two more where there is a nameless asset. The sound row gives: ref sound snd_a,2,[ ref
    // sound snd_a,ref sound 100000 ],"ref sound 100000",100000.
    for (const auto& row : rows) {
        const Expr ids = Call("asset_get_ids", {Int(row.type)});
        values.push_back(Index(row.name));
        values.push_back(Call("asset_get_type", {Str(row.name)}));
        values.push_back(ids);
        expected += std::string(expected.empty() ? "" : ",") + "ref " + row.refType + " " + row.name + "," + std::to_string(row.type) + "," + row.listed;
        if (row.nameless < 0) continue;
        // string() yields text, so the report puts it in quotes, while asset_get_index on the same
        // reference yields the bare number. Both take the last id, so the nameless asset has to be
        // listed last.
        values.push_back(Call("string", {Call("array_last", {ids})}));
        values.push_back(Call("asset_get_index", {Call("array_last", {ids})}));
        expected += std::string(",\"ref ") + row.refType + " " + std::to_string(row.nameless) + "\"," + std::to_string(row.nameless);
    }
    ThrowingGame game = AssetGame({});
    // Replaces the empty result list that AssetGame({}) set up, with the creating code placed in
    // front.
    game.global = made + ThrowValues(values);
    game.addChunks = AddAssetOfEachType;
    const ProgramRun run = RunThrowingGame(game, {}, "");
    EXPECT_EQ(MessageOf(ReportOf(run)), "Unable to find a handler for exception { samples : ref buffer 0, results : [ " + expected + " ] }\n")
        << run.output;
}

TEST(AssetsProgram, ScriptsRunByIdOrReference)
{
    const Expr concat = Index("string_concat");
    // A script that returns nothing gives undefined through script_execute but 0 through
    // script_execute_ext. The latter takes an offset and a count into the array: 1 and 2 pass "b"
    // and "c", a count of 99 is cut to the five letters, and without a count the rest from offset
    // 2 is passed, "cde". script_exists accepts 2 as well as 100002 but refuses 3, in line with a
    // game of three scripts.
    const ProgramCase cases[] = {
        {"a script returning nothing, through each built-in",
         {Call("script_execute", {Index("nothing")}), Call("script_execute_ext", {Index("nothing")})}, Report("undefined,0")},
        {"built-ins with the remaining arguments",
         {Call("script_execute", {concat, Str("a"), Str("b")}), Call("script_execute_ext", {concat, kLetters, Int(1), Int(2)}),
          Call("script_execute_ext", {concat, kLetters, Int(0), Int(99)}), Call("script_execute_ext", {concat, kLetters, Int(2)})},
         Report("\"ab\",\"bc\",\"abcde\",\"cde\"")},
        {"names and existence",
         {Call("script_get_name", {Int(99999)}), Call("script_get_name", {Int(-1)}), Call("script_get_name", {Int(100002)}),
          Call("script_exists", {Int(100002)}), Call("script_exists", {Int(2)}), Call("script_exists", {Int(3)}),
          Call("script_exists", {Undefined()})},
         Report("\"<unknown>\",\"<undefined>\",\"nothing\",1,1,0,0")},
    };
    ExpectMessages(cases, std::size(cases));
}

TEST(AssetsProgram, ScriptExecutionErrors)
{
    const Expr concat = Index("string_concat");
    // string_concat's own complaint. Getting it shows that the offset or count was accepted and
    // the built-in was called with no arguments.
    const std::string noArguments = "string_concat :: needs at least 1 argument to operate on";
    // Offset 5 equals the array's length and is allowed; 6 is refused before the call. The two
    // kinds of message count arguments differently: script_execute_ext calls its array argument 2,
    // while string_ext calls its first argument 0.
    const ProgramCase cases[] = {
        {"an offset past the array", {Call("script_execute_ext", {concat, kLetters, Int(6)})}, "array base offset 6 is out of range 0..5"},
        {"an offset at the end passes nothing", {Call("script_execute_ext", {concat, kLetters, Int(5)})}, noArguments},
        {"a negative count passes nothing", {Call("script_execute_ext", {concat, kLetters, Int(0), Int(-3)})}, noArguments},
        {"arguments that are not an array", {Call("script_execute_ext", {concat, Int(7)})}, "script_execute_ext : argument 2 is not an array"},
        {"an id between the built-ins and the scripts", {Call("script_execute", {Int(50000)})}, "Trying to execute non-existing script."},
        {"no function at all", {Call("script_execute", {})}, "Trying to execute non-existing script."},
        // A built-in run by id names itself in its argument errors.
        {"the called built-in's own errors", {Call("script_execute", {Index("string_ext"), Int(1), Int(2)})}, "string_ext :: argument 0 is not a string"},
    };
    ExpectMessages(cases, std::size(cases));
}

TEST(AssetsProgram, VariablesAndStructsByName)
{
    const Expr s = Recall("s");
    // In the first case the pre form returns the new value of k, 1, and the post form the old one,
    // also 1, although k is 2 afterwards. Both members are counted until a is removed, so the
    // count falls from 2 to 1 and the report shows s with k alone. In the second case an unset
    // global reads as undefined, and 12345, which is no instance, counts as -1 names but lists as
    // an empty array.
    const ProgramCase cases[] = {
        {"members set, read, counted, removed",
         {Call("variable_struct_set", {Remember("s", NewStruct()), Str("a"), Int(1)}), Call("variable_struct_get", {s, Str("a")}),
          Call("variable_struct_exists", {s, Str("a")}), Call("struct_exists", {s, Str("b")}), Call("variable_struct_set_pre", {s, Str("k"), Int(1)}),
          Call("variable_struct_set_post", {s, Str("k"), Int(2)}), Call("struct_get", {s, Str("k")}), Call("struct_names_count", {s}),
          Call("array_length", {Call("struct_get_names", {s})}), Call("struct_get_from_hash", {s, Call("variable_get_hash", {Str("k")})}),
          Call("struct_remove", {s, Str("a")}), Call("struct_exists", {s, Str("a")}), Call("struct_names_count", {s})},
         Report("undefined,1,1,0,1,1,2,2,2,2,undefined,0,1", "s : { k : 2 }")},
        {"globals, hashes and targets without instances",
         {Call("variable_global_get", {Str("nosuch")}), Call("variable_global_set", {Str("gv"), Int(5)}), Call("variable_global_get", {Str("gv")}),
          Call("variable_global_exists", {Str("gv")}), Call("variable_global_get", {Str("x")}), Call("variable_get_hash", {Str("@@Dispose@@")}),
          Call("struct_names_count", {Int(12345)}), Call("struct_get_names", {Int(12345)}), Call("instanceof", {NewStruct()})},
         // Members print in the order of their slots' hashes: here the global comes first.
         "Unable to find a handler for exception { gv : 5, results : [ undefined,undefined,5,1,undefined,-1,-1,[  ],\"struct\" ] }\n"},
    };
    ExpectMessages(cases, std::size(cases));
}

TEST(AssetsProgram, VariableErrors)
{
    // In the static_set case Remember stands in the second argument on purpose: last arguments are
    // evaluated first, so s exists by the time Recall reads it for the first, and both are the
    // same struct. In the last case struct_foreach hands the member's name to real, which cannot
    // convert "a".
    const ProgramCase cases[] = {
        {"an internal name", {Call("variable_struct_set", {NewStruct(), Str("@@x"), Int(1)})}, "illegal to use internal names (names that start with @@)"},
        {"an empty name", {Call("variable_struct_set", {NewStruct(), Str(""), Int(1)})}, "variable_struct_set: illegal to use empty names"},
        {"an empty name, pre form", {Call("variable_struct_set_pre", {NewStruct(), Str(""), Int(1)})}, "illegal to use empty names"},
        {"a static chain that holds the struct", {Call("static_set", {Recall("s"), Remember("s", NewStruct())})},
         "static_set :: infinite loop detected, unable to set"},
        {"foreach over a number", {Call("struct_foreach", {Int(5), Index("abs")})}, "struct_foreach :: argument 0 should be of type struct"},
        // The callback's own error ends the game.
        {"a callback that raises on a member's name",
         {Call("variable_struct_set", {Remember("s", NewStruct()), Str("a"), Int(1)}), Call("struct_foreach", {Recall("s"), Index("real")})},
         "unable to convert string \"a\" to number"},
    };
    ExpectMessages(cases, std::size(cases));
}

TEST(AssetsProgram, RoomAssetsAreReadAndChanged)
{
    // This is code, not a result: room_get_info runs again wherever `info` is used. That is how
    // the width read after room_set_width comes out as 777.
    const Expr info = Call("room_get_info", {Int(0)});
    auto has = [](const Expr& of, const char* key) { return Call("variable_struct_exists", {of, Str(key)}); };
    // An empty slot answers with undefined, ref instance -1 or 0 rather than an error. Undefined
    // as the second argument of room_get_info counts as not given, so the views stay; false drops
    // them. There are 8 views, numbered from 0, so viewport 8 is one too far and gives five zeros.
    // room_add leaves the empty slot 1 alone: the new rooms are 2 and 3, which their names show.
    const ProgramCase cases[] = {
        {"existence and names", {Call("room_exists", {Int(0)}), Call("room_exists", {Int(1)}), Call("room_exists", {Int(5)}),
                                 Call("room_get_name", {Int(0)}), Call("room_get_name", {Int(9)})},
         Report("1,0,0,\"rm_a\",\"<undefined>\"")},
        {"the keys of room_get_info",
         {has(info, "views"), has(info, "layers"), has(info, "instances"), has(Call("room_get_info", {Int(0), Bool(false)}), "views"),
          has(Call("room_get_info", {Int(0), Undefined()}), "views"), Call("array_length", {Call("variable_struct_get", {info, Str("views")})}),
          Call("room_get_info", {Int(1)})},
         Report("1,1,1,0,1,8,undefined")},
        {"changes reach the asset",
         {Call("room_set_width", {Int(0), Int(777)}), Call("variable_struct_get", {info, Str("width")}),
          Call("room_instance_add", {Int(0), Real(10.5), Real(20.7), Int(1)}), Call("array_length", {Call("variable_struct_get", {info, Str("instances")})}),
          Call("room_instance_add", {Int(1), Int(0), Int(0), Int(1)}), Call("room_get_viewport", {Int(0), Int(8)}),
          Call("room_set_background_colour", {Int(1), Int(2), Int(3)}), Call("room_add", {}), Call("room_add", {})},
         Report("undefined,777,ref instance 100001,1,ref instance -1,[ 0,0,0,0,0 ],0,ref room __newroom2,ref room __newroom3")},
    };
    ExpectMessages(cases, std::size(cases));
    // room_assign does raise an error on empty slot 1. Index 9 lies outside the table, whose two
    // slots are the "max is 2" of the message; room_get_name takes the same index without an
    // error.
    const ProgramCase errors[] = {
        {"assigning from an empty slot", {Call("room_assign", {Int(0), Int(1)})}, "Error assigning a room."},
        {"a room outside the table", {Call("room_get_info", {Int(9)})}, "room_get_info argument 1 invalid reference to (room) - requested 9 max is 2"},
    };
    ExpectMessages(errors, std::size(errors));
}

// Only builds the call. The date is made when the game evaluates it, in the time zone set at that
// moment, so a change of zone has to stand earlier in the values.
Expr Date(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return Call("date_create_datetime", {Int(y), Int(m), Int(d), Int(h), Int(min), Int(s)});
}

TEST(AssetsProgram, DatesInUtc)
{
    // Comes first in each case, since each runs in a new process. Its own result is the 0 that
    // opens the reports.
    const Expr utc = Call("date_set_timezone", {Int(1)});
    // Dates are day counts in which 45352 is 1 March 2024 and 25569 is 1 January 1970, so 20000
    // lies before 1970. One month after 31 January 2023 would be 31 February, which normalises to
    // 3 March. Weeks begin on Sunday and 1 January 2024 was a Monday, so the 6th is still in week
    // 0 and the 7th in week 1. INT32_MAX seconds are 24855.13 days, and 45292 plus that is
    // 70147.13; as many weeks need seven times the number in days, which does not fit.
    const ProgramCase cases[] = {
        // 30 February is normalised to 1 March, half a second into it.
        {"creation normalises, validation refuses",
         {utc, Remember("d", Date(2024, 2, 30)), Call("date_get_month", {Recall("d")}), Call("date_get_day", {Recall("d")}),
          Call("date_second_span", {Recall("d"), Int(45352)}), Call("date_valid_datetime", {Int(2024), Int(2), Int(30), Int(0), Int(0), Int(0)}),
          Call("date_valid_datetime", {Int(2024), Int(2), Int(29), Int(23), Int(59), Int(59)}),
          Call("date_valid_datetime", {Int(1969), Int(12), Int(31), Int(0), Int(0), Int(0)})},
         Report("0,45352.00,3,1,0.50,0,1,0", "d : 45352.00")},
        {"increments, weeks and days of the year",
         {utc, Call("date_get_day", {Call("date_inc_month", {Date(2023, 1, 31), Int(1)})}),
          Call("date_get_day_of_year", {Date(2024, 12, 31)}), Call("date_get_week", {Date(2024, 1, 7)}), Call("date_get_week", {Date(2024, 1, 6)}),
          Call("date_days_in_month", {Date(2024, 2, 1)}), Call("date_leap_year", {Date(2023, 6, 1)}),
          Call("date_compare_date", {Date(2024, 5, 5, 1), Date(2024, 5, 5, 23)}), Call("date_compare_time", {Date(2024, 5, 5, 1), Date(2020, 1, 1, 2)}),
          Call("date_get_timezone", {})},
         Report("0,3,366,1,0,29,0,0,-1,1")},
        {"dates before 1970 fail their breakdown",
         {utc, Call("date_get_year", {Int(20000)}), Call("date_datetime_string", {Int(20000)}), Call("date_get_day_of_year", {Int(20000)}),
          Call("date_inc_day", {Int(20000), Int(1)})},
         Report("0,-1,\"invalid time\",0,-1")},
        {"an increment fails only where the calendar field cannot hold it",
         {utc, Call("date_inc_week", {Date(2024, 1, 1), Int(INT32_MAX)}), Call("date_inc_second", {Date(2024, 1, 1), Int(INT32_MAX)}),
          Call("date_get_year", {Call("date_inc_month", {Date(2024, 1, 1), Int(-24)})})},
         Report("0,-1,70147.13,2022")},
    };
    ExpectMessages(cases, std::size(cases));
}

TEST(AssetsProgram, DatesBeforeNineteenSeventyCannotBeMade)
{
    const char* refused = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
    const Expr utc = Call("date_set_timezone", {Int(1)});
    // The extreme years and months check that the date arithmetic does not wrap round to a date
    // that would be accepted. Each must give the same refusal as plain 1969.
    const ProgramCase utcCases[] = {
        {"in UTC", {utc, Date(1969, 12, 31)}, refused},
        {"the smallest year", {utc, Date(INT32_MIN, 1, 1)}, refused},
        {"the smallest month", {utc, Date(2024, INT32_MIN, 1)}, refused},
        {"a year and month past the calendar's years", {utc, Date(INT32_MAX, INT32_MAX, 1)}, refused},
    };
    ExpectMessages(utcCases, std::size(utcCases));
    // One hour after midnight local time two hours east is before 1970 UTC:
    // refused although the C library would make it.
    const ProgramCase localCase[] = {{"two hours east", {Date(1970, 1, 1, 1)}, "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"}};
    // In a POSIX TZ value the offset is what is added to local time to reach UTC, so -2 means two
    // hours east. 01:00 on 1 January 1970 is then 23:00 UTC on the day before. No zone is set in
    // the script, so the local one applies.
    ExpectMessages(localCase, 1, "TZ=XST-2");
}

TEST(AssetsProgram, TheTimeZoneChangesTheBreakdownNotTheValue)
{
    const Expr d = Recall("d");
    // Midnight on 1 January 2024 two hours east is 22:00 UTC on 31 December 2023: 45292 less 2/24
    // is 45291.92. After the switch to UTC the kept value breaks down to day 31, hour 22, year
    // 2023. The last Date is made under UTC and is therefore 45292, two hours later than d.
    const ProgramCase cases[] = {
        {"local time two hours east, then UTC",
         {Remember("d", Date(2024, 1, 1)), Call("date_get_day", {d}), Call("date_get_hour", {d}), Call("date_get_timezone", {}),
          Call("date_set_timezone", {Int(1)}), Call("date_get_day", {d}), Call("date_get_hour", {d}), Call("date_get_year", {d}),
          Call("date_hour_span", {d, Date(2024, 1, 1)})},
         Report("45291.92,1,0,0,0,31,22,2023,2.00", "d : 45291.92")},
    };
    // The fixed TZ keeps the result independent of the zone of the machine that runs the tests.
    ExpectMessages(cases, std::size(cases), "TZ=XST-2");
}

} // namespace programs_assets
