// The math, array and method built-ins end to end: bytecode global scripts
// of a data file call them by name, gather the results in an array and
// throw it uncaught; the program's error report shows the array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixturegame/FixtureGame.h"
#include "runner/ThrowingProgram.h"

namespace programs_math {

struct ProgramCase {
    const char* title;
    std::vector<Expr> values;
    std::string message; // the report's message
};

Expr Epsilon() { return Call("round", {Call("lerp", {Real(0), Real(1e11), Call("math_get_epsilon", {})})}); }
constexpr int kArrayCreate = kFirstMath + 36;
constexpr int kMin = kFirstMath + 109;
constexpr int kMax = kFirstMath + 110;

TEST(MathProgram, BuiltinsComputeTheEnginesResults)
{
    const Expr numbers = Array({Int(10), Int(20), Int(30), Int(40)});
    const ProgramCase cases[] = {
        {"round to even",
         {Call("round", {Real(0.5)}), Call("round", {Real(1.5)}), Call("round", {Real(2.5)}), Call("round", {Real(3.5)}), Call("round", {Real(-2.5)})},
         Report("0,2,2,4,-2")},
        // The epsilon is shown times 1e11: 1e-05 as 1000000, 1e-11 as 1.
        {"sqrt within the epsilon, and math_set_epsilon",
         {Call("sqrt", {Real(-0.000001)}), Call("math_set_epsilon", {Real(1)}), Epsilon(), Call("math_set_epsilon", {Real(-0.1)}), Epsilon(),
          Call("math_set_epsilon", {Real(0)}), Epsilon()},
         Report("0,undefined,1000000,undefined,1000000,undefined,1")},
        {"geometry in single precision",
         {Call("point_direction", {Real(0), Real(0), Real(0), Real(10)}), Call("lengthdir_x", {Real(10), Real(90)}),
          Call("lengthdir_y", {Real(10), Real(90)}), Call("angle_difference", {Real(10), Real(350)}),
          Call("angle_difference", {Real(180), Real(0)})},
         Report("270,0,-10,20,-180")},
        // Registered with one argument, it reads two: the second left out is
        // undefined, not what lies past the first (found by fuzzing).
        {"character codes",
         {Call("ord", {Call("chr", {Int(0x1F600)})}), Call("ord", {Str("")}), Call("ord", {Call("ansi_char", {Int(321)})})},
         Report("128512,0,65")},
        {"unbound methods of one id are one object, bound ones are new each time",
         {Distinct(Method(Undefined(), Int(kArrayLength)), Method(Undefined(), Int(kArrayLength))),
          Distinct(Method(Global(), Int(kArrayLength)), Method(Global(), Int(kArrayLength)))},
         Report("1,2")},
        {"method_call walks its range backward: array_create(3, 2)",
         {Call("method_call", {Method(Undefined(), Int(kArrayCreate)), Array({Int(1), Int(2), Int(3)}), Int(-1), Int(-2)})},
         Report("[ 2,2,2 ]")},
        {"array_create gives every element its value, owned or not",
         {Call("array_create", {Int(3)}), Call("array_create", {Int(3), Str("ab")}), Call("array_create", {Int(2), Real(1.5)}),
          Call("array_create", {Int(2), Call("int64", {Int(7)})}), Call("array_create", {Int(2), Array({Int(1)})}),
          Call("array_create", {Int(0), Int(5)}), Call("array_create", {Int(-1), Int(5)})},
         Report("[ 0,0,0 ],[ \"ab\",\"ab\",\"ab\" ],[ 1.50,1.50 ],[ 7,7 ],[ [ 1 ],[ 1 ] ],[  ],[  ]")},
        {"weak references",
         {Call("weak_ref_any_alive", {Array({Call("weak_ref_create", {Global()}), Int(5)})}),
          Call("weak_ref_alive", {Call("weak_ref_create", {Global()})})},
         Report("undefined,1")},
        {"a backward walk passes each element with its index",
         {Call("array_map", {numbers, Int(kMax), Int(-1), Int(-3)}), Call("array_map", {numbers, Int(kMin), Int(-1), Int(-3)})},
         Report("[ 40,30,20 ],[ 3,2,1 ]")},
        {"set functions",
         {Call("array_intersection", {Array({Int(1), Int(2), Int(2), Int(3)}), Array({Int(2), Int(3), Int(4)}), Array({Int(3), Int(2)})}),
          Call("array_union", {Array({Int(1), Int(2)}), Array({Int(2), Int(3)})})},
         Report("[ 2,3 ],[ 1,2,3 ]")},
        // With require-all every value must equal some visited element, also
        // a value given twice; no values at all are always contained.
        {"array_contains_ext",
         {Call("array_contains_ext", {Array({Int(1), Int(2)}), Array({Int(1), Int(1)}), Bool(true)}),
          Call("array_contains_ext", {Array({Int(1), Int(2)}), Array({Int(2), Int(1)}), Bool(true)}),
          Call("array_contains_ext", {Array({Int(1), Int(2)}), Array({Int(1), Int(3)}), Bool(true)}),
          Call("array_contains_ext", {Array({Int(1), Int(2)}), Array({Int(3), Int(2)})}),
          Call("array_contains_ext", {Array({Int(1)}), Array({}), Bool(true)}), Call("array_contains_ext", {Array({}), Array({Int(1)})})},
         Report("1,1,0,1,1,0")},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(MessageOf(RunThrowing(ThrowValues(c.values))), c.message) << c.title;
}

TEST(MathProgram, ErrorsStopTheScriptWithTheirMessages)
{
    const ProgramCase cases[] = {
        {"sqrt of a negative number", {Call("sqrt", {Real(-0.001)})}, "Cannot apply sqrt to negative number."},
        {"arccos out of range", {Call("arccos", {Real(1.1)})}, "Error in function arccos()."},
        {"method with no such instance", {Method(Int(12345678), Int(kArrayLength))}, "Unable to find instance for id 12345678"},
        // Registered with one argument, it reads two: the second left out is
        // undefined, not what lies past the first (found by fuzzing).
        {"angle_difference given one angle", {Call("angle_difference", {Real(10)})},
         "angle_difference argument 2 incorrect type (undefined) expecting a Number (DIZI)"},
        // The sorted copy is let go when an argument raises (the sanitized
        // suite saw it leak; found by fuzzing).
        {"median of a text", {Call("median", {Real(1), Str("x")})}, "median argument 2 incorrect type (string) expecting a Number (ZBGR)"},
        // max and min name the argument they could not read.
        {"max of a text third", {Call("max", {Int(1), Int(2), Str("abc")})}, "max argument 3 incorrect type (string) expecting a Number (ZBGR)"},
        {"min of a text first", {Call("min", {Str("abc"), Int(2)})}, "min argument 1 incorrect type (string) expecting a Number (ZBGR)"},
        // The searched array is read first, also when there are no values.
        {"array_contains_ext of a text", {Call("array_contains_ext", {Str("x"), Array({})})}, "array_contains_ext :: argument 0 is not an array"},
        {"array_get with a negative index", {Call("array_get", {Array({Int(1), Int(2), Int(3)}), Int(-1)})},
         "array_get :: Index [2147483647] out of range [3]"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(MessageOf(RunThrowing(ThrowValues(c.values))), c.message) << c.title;
}

// Compiled scripts call max and min directly with pointers to their
// values: the results follow the built-ins, and an error names the
// argument read, as the built-ins' messages do.
TEST(MathProgram, TheDirectExtremesOfCompiledCodeNameTheArgumentRead)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 32, 32);
    datafile::Rooms_AddChunk(file, {datafile::RoomRecord{}});
    file.Add("GLOB").U32(1).I32(fixturegame::kDirectExtremes);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram(WENDRAKE_FIXTURE_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const char* const lines[] = {
        "extreme 7\n",
        "extreme 3\n",
        "extreme 0\n",
        "extreme error max argument 3 incorrect type (string) expecting a Number (ZBGR)\n",
        "extreme error min argument 1 incorrect type (string) expecting a Number (ZBGR)\n",
        "extreme error min argument 3 incorrect type (undefined) expecting a Number (ZBGR)\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        at = run.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << run.output;
    }
}

TEST(MathProgram, ASeedReplaysItsDraws)
{
    const std::vector<Expr> draws = {Call("random", {Int(1000)}), Call("irandom", {Int(1000000)}), Call("choose", {Str("a"), Str("b"), Str("c"), Str("d"), Str("e")})};
    std::vector<Expr> values = {Call("random_set_seed", {Int(77)}), Call("random_get_seed", {})};
    values.insert(values.end(), draws.begin(), draws.end());
    values.push_back(Call("random_set_seed", {Int(77)}));
    values.insert(values.end(), draws.begin(), draws.end());
    const std::string message = MessageOf(RunThrowing(ThrowValues(values)));
    const std::string prefix = "Unable to find a handler for exception { results : [ undefined,77,";
    ASSERT_TRUE(message.starts_with(prefix)) << message;
    // Two runs of the same draws after the same seed: "d1,d2,d3,undefined,d1,d2,d3 ] }".
    const std::string rest = message.substr(prefix.size());
    const size_t middle = rest.find(",undefined,");
    ASSERT_NE(middle, std::string::npos) << message;
    EXPECT_EQ(rest.substr(0, middle) + " ] }\n", rest.substr(middle + 11)) << message;
}

// random(2^32) is the generator's next word itself, so a script shows the
// raw sequence. The words were worked out with the published WELL512a over
// each seeding rule: one argument takes the high halves of the linear
// congruential steps, any other count the steps masked to 31 bits.
TEST(MathProgram, SeedingRulesGiveThePublishedGeneratorsWords)
{
    const Expr word = Call("random", {Real(4294967296.0)});
    struct SeedCase {
        const char* title;
        Expr seeding;
        const char* words;
    };
    const SeedCase cases[] = {
        {"one argument, seed 0", Call("random_set_seed", {Int(0)}), "3473694700,3873705934,1301109006"},
        {"one argument, seed 77", Call("random_set_seed", {Int(77)}), "1750253225,3106189985,741362237"},
        {"one argument, seed 123456789", Call("random_set_seed", {Int(123456789)}), "975881569,778836695,4073115931"},
        {"two arguments, seed 0", Call("random_set_seed", {Int(0), Int(0)}), "1543380450,3082588270,1923511073"},
        {"two arguments, seed 77", Call("random_set_seed", {Int(77), Int(1)}), "1506264951,2413924912,3340344544"},
        {"two arguments, seed 123456789", Call("random_set_seed", {Int(123456789), Int(0)}), "2078459363,3395420650,3392021214"},
    };
    for (const SeedCase& c : cases) {
        const std::string message = MessageOf(RunThrowing(ThrowValues({c.seeding, word, word, word})));
        EXPECT_EQ(message, Report(std::string("undefined,") + c.words)) << c.title;
    }
}

TEST(MathProgram, DeletingFromAnEmptyArrayWarnsAndGoesOn)
{
    TempFolder folder;
    WriteGame(folder.File("game.win"), {{"qnl_GlobalScript_check", ThrowValues({Call("array_delete", {Array({}), Int(0), Int(1)})})}});
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_NE(run.output.find(" : array_delete :: index is not within the array bounds.\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("{ results : [ undefined ] }"), std::string::npos) << run.output;
}

} // namespace programs_math
