// Bus and effect structs seen from scripts: the bytecode of a data file
// makes them through the audio built-ins, reads and writes their members,
// and throws what it found; `quarnel` runs it on the silent device (48 kHz).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/ScriptMembers.h"
#include "runner/ThrowingGame.h"

namespace programs_audio_structs {

// Checks audio buses and effects by comparing text: small builders assemble bytecode for each
// value, ThrowValues turns a list of them into the script of a game, and the list read back from
// the report must equal one expected string. Cases that should succeed go through ExpectResults
// and ResultsOf, while cases that should fail compare the whole report message. Within a case the
// values share the script's globals, so a Remember has to stand before the Recall that reads it.
// Between cases nothing is shared, since each one runs its own game.
const char* const kSilentDevice = "SDL_AUDIODRIVER=none";

// The dup leaves one copy on the stack after the pop has stored the other in the global, so the
// result is still an expression with the value and can sit inside a SetMember or a Call.
Expr Remember(const std::string& name, const Expr& value) { return {value.code + "dup.v\npop.v.v $" + name + "$ {imm=-5 noindex}\n"}; }
Expr Recall(const std::string& name) { return {"push.g.v $" + name + "$ {imm=-5}\n"}; }
Expr NewStruct() { return Call("@@NewQNLObject@@", {}); }
// Read as a built-in variable, not through a call; with "-noaudio" the same push gives undefined.
Expr MainBus() { return {"push.v $audio_bus_main$ {imm=-6 noindex}\n"}; }

// A real with every digit, where Real() would round it to six places.
Expr Exact(double x)
{
    // The longest real at this precision takes 24 characters, which makes 41 with the instructions
    // around it, so 64 is enough.
    char text[64];
    // Seventeen significant digits bring any finite double back exactly, which the comparisons
    // with 1.7976931348623157e308 depend on.
    std::snprintf(text, sizeof text, "push.d %.17g\nconv.d.v\n", x);
    return {text};
}

// Kinds run from 0 to 11; Effect(12) is used below to get undefined.
Expr Effect(int kind) { return Call("audio_effect_create", {Int(kind)}); }

// Every digit a real has to its 17th decimal.
Expr Digits(const Expr& x) { return Call("string_format", {x, Int(0), Int(17)}); }

// The elements of the thrown "results" as the report lists them; the
// globals the script kept follow them and are left out.
std::string ResultsOf(const std::string& message)
{
    const std::string key = "results : [ ";
    const size_t start = message.find(key);
    // Without a list the whole message is returned, so a script error shows up in the failed
    // comparison.
    if (start == std::string::npos) return message;
    // The search starts inside the outer bracket, hence depth 1. Results may hold arrays
    // themselves, such as "1,[ 0 ],2 ]", where the first "]" only brings the depth back from 2 to
    // 1.
    int depth = 1;
    size_t at = start + key.size();
    for (; at < message.size() && depth > 0; ++at) depth += message[at] == '[' ? 1 : message[at] == ']' ? -1 : 0;
    // The loop stops one past the closing bracket, so taking off 2 drops the " ]" that ends the
    // list: "3,[ 0 ] ]" gives "3,[ 0 ]".
    return message.substr(start + key.size(), at - 2 - (start + key.size()));
}

struct ValuesCase {
    const char* title;
    std::vector<Expr> values;
    // The elements joined by commas: strings keep their quotes, bools show as 1 or 0, 1.5 shows as
    // 1.50, and an empty array is "[  ]" with two spaces.
    std::string results;
};

// Runs the cases one by one and goes on after a mismatch, so one run names every case that
// differs. The options go to the program's command line.
void ExpectResults(const ValuesCase* cases, size_t count, const std::vector<std::string>& options = {})
{
    for (size_t i = 0; i < count; ++i) {
        ThrowingGame game;
        game.global = ThrowValues(cases[i].values);
        const ProgramRun run = RunThrowingGame(game, options, kSilentDevice);
        EXPECT_EQ(ResultsOf(MessageOf(ReportOf(run))), cases[i].results) << cases[i].title;
    }
}

// Each write is followed by a read of the same member, because the write itself yields only
// undefined. Bypass turns true above one half: 0.7 reads back as 1 and 0.5 as 0.
TEST(AudioStructsProgram, EffectMembersAreClampedAndKeptInSinglePrecision)
{
    // Only reads the global, so the first value of each case has to create the effect through
    // Remember.
    const Expr fx = Recall("fx");
    const ValuesCase cases[] = {
        {"a high-pass filter's defaults",
         {Member(Remember("fx", Effect(3)), "type"), Call("typeof", {Member(fx, "type")}), Member(fx, "cutoff"), Member(fx, "q"),
          Call("typeof", {Member(fx, "bypass")}), Member(fx, "bypass")},
         "3,\"int32\",1500,1.50,\"bool\",0"},
        {"a tremolo's shape is a whole number within its row",
         {SetMember(Remember("fx", Effect(6)), "shape", Real(3.7)), Member(fx, "shape"), SetMember(fx, "shape", Int(9)), Member(fx, "shape")},
         "undefined,3,undefined,4"},
        {"a low-pass cutoff stops at 0.45 of 48 kHz, a bitcrusher's resolution is floored",
         {SetMember(Remember("fx", Effect(4)), "cutoff", Int(30000)), Member(fx, "cutoff"), SetMember(Remember("crush", Effect(0)), "resolution", Real(7.9)),
          Member(Recall("crush"), "resolution")},
         "undefined,21600,undefined,7"},
        {"written values go through single precision: a tenth, and 1e300 becomes the largest gain",
         {SetMember(Remember("fx", Effect(1)), "time", Real(0.1)), Digits(Member(fx, "time")), SetMember(Remember("gain", Effect(2)), "gain", Exact(1e300)),
          Same(Member(Recall("gain"), "gain"), Exact(1.7976931348623157e308))},
         "undefined,\"0.10000000149011612\",undefined,1"},
        {"bypass is the value converted to a bool",
         {SetMember(Remember("fx", Effect(5)), "bypass", Real(0.7)), Member(fx, "bypass"), SetMember(fx, "bypass", Real(0.5)), Member(fx, "bypass")},
         "undefined,1,undefined,0"},
        {"initial values, and a kind outside the twelve",
         {Call("variable_struct_set", {Remember("init", NewStruct()), Str("cutoff"), Int(800)}),
          Member(Call("audio_effect_create", {Int(3), Recall("init")}), "cutoff"), Member(Call("audio_effect_create", {Int(3), Undefined()}), "cutoff"),
          Effect(12)},
         "undefined,800,1500,undefined"},
    };
    ExpectResults(cases, std::size(cases));
}

// The linear gain of a level in decibels, as Digits prints it.
std::string Decibels(double level)
{
    char text[64];
    // The quotes are part of the expected text because Digits yields a string. A level of 12 gives
    // 10^0.6, about 3.98, and -24 gives about 0.063.
    std::snprintf(text, sizeof text, "\"%.17f\"", std::pow(10.0, level / 20.0));
    return text;
}

TEST(AudioStructsProgram, AnEQHasItsShapedBandsAsStructs)
{
    const Expr eq = Recall("eq");
    // The gains must match the double result to 17 decimals, so these defaults are not rounded to
    // single precision as written values are. The hicut cutoff of 21600 is 0.45 x 48000.
    const ValuesCase cases[] = {
        {"the bands of an EQ made without initial values",
         {Member(Member(Remember("eq", Effect(10)), "eq1"), "type"), Digits(Member(Member(eq, "loshelf"), "gain")), Digits(Member(Member(eq, "eq1"), "gain")),
          Digits(Member(Member(eq, "hishelf"), "gain")), Member(Member(eq, "hicut"), "cutoff")},
         "7," + Decibels(12) + "," + Decibels(-24) + "," + Decibels(18) + ",21600"},
    };
    ExpectResults(cases, std::size(cases));
}

// Same shows that a slot gives back the very struct put in, and emptying slot 2 leaves that struct
// in slot 7. A gain of -3 is stored as 0. Clearing a bus's emitters sends them back to the main
// bus, which lists emitter 0 at the end.
TEST(AudioStructsProgram, BusesHoldEffectsInEightSlots)
{
    const Expr bus = Recall("bus");
    const Expr fx = Recall("fx");
    const ValuesCase cases[] = {
        {"a new bus and the main bus",
         {Member(Remember("bus", Call("audio_bus_create", {})), "effects"), Member(bus, "gain"), Member(bus, "bypass"), Member(MainBus(), "gain")},
         "[ undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined ],1,0,1"},
        {"one struct in two slots, then out of one; slot -1 is ignored",
         {SetElement(Remember("bus", Call("audio_bus_create", {})), "effects", 2, Remember("fx", Effect(11))), SetElement(bus, "effects", 7, fx),
          Same(Element(bus, "effects", 2), fx), Same(Element(bus, "effects", 7), fx), SetElement(bus, "effects", 2, Undefined()), Element(bus, "effects", 2),
          SetElement(bus, "effects", -1, fx), Element(bus, "effects", -1), Same(Element(bus, "effects", 7), fx)},
         "undefined,undefined,1,1,undefined,undefined,undefined,undefined,1"},
        {"the kinds of the layer's time and dynamics processors take a slot",
         {SetElement(Remember("bus", Call("audio_bus_create", {})), "effects", 0, Effect(0)), SetElement(bus, "effects", 1, Effect(1)),
          SetElement(bus, "effects", 2, Effect(5)), SetElement(bus, "effects", 3, Effect(6)), SetElement(MainBus(), "effects", 4, Effect(11)),
          Member(Element(bus, "effects", 3), "type"), Member(Element(MainBus(), "effects", 4), "type")},
         "undefined,undefined,undefined,undefined,undefined,6,11"},
        {"gain and bypass: the layer keeps the gain in single precision",
         {SetMember(Remember("bus", Call("audio_bus_create", {})), "gain", Int(-3)), Member(bus, "gain"), SetMember(bus, "bypass", Real(0.7)),
          Member(bus, "bypass"), SetMember(bus, "gain", Exact(1e300)), Same(Member(bus, "gain"), Exact(1.7976931348623157e308))},
         "undefined,0,undefined,1,undefined,1"},
        {"emitters start on the main bus and move",
         {Same(Call("audio_emitter_get_bus", {Remember("emitter", Call("audio_emitter_create", {}))}), MainBus()),
          Call("audio_emitter_bus", {Recall("emitter"), Remember("bus", Call("audio_bus_create", {}))}),
          Same(Call("audio_emitter_get_bus", {Recall("emitter")}), bus), Call("audio_bus_get_emitters", {bus}), Call("audio_bus_clear_emitters", {bus}),
          Call("audio_bus_get_emitters", {bus}), Call("audio_bus_get_emitters", {MainBus()})},
         "1,undefined,1,[ 0 ],undefined,[  ],[ 0 ]"},
    };
    ExpectResults(cases, std::size(cases));
}

// With "-noaudio" there are no buses and no effects; what a game does
// with the undefined it gets instead is nothing at all.
TEST(AudioStructsProgram, WithAudioOffTheBusBuiltinsDoNothing)
{
    // The emitter list is the exception: it comes back as an empty array, not undefined, even
    // though the bus passed in is undefined.
    const ValuesCase cases[] = {
        {"buses and effects are undefined, and passing them is no error",
         {MainBus(), Call("audio_bus_create", {}), Effect(2), Call("audio_bus_get_emitters", {MainBus()}),
          Call("audio_emitter_bus", {Int(0), Call("audio_bus_create", {})}), Call("audio_bus_clear_emitters", {MainBus()}),
          Call("audio_emitter_get_bus", {Int(0)})},
         "undefined,undefined,undefined,[  ],undefined,undefined,undefined"},
    };
    ExpectResults(cases, std::size(cases), {"-noaudio"});
}

// A case whose values stop the script with an error before the list can be thrown, so the report
// holds that error and no results.
struct ErrorCase {
    const char* title;
    std::vector<Expr> values;
    std::string message; // the report's message
};

TEST(AudioStructsProgram, WrongSlotsAndWrongArgumentsAreScriptErrors)
{
    // Not a Recall: each use of this expression creates a new bus, which is enough here because no
    // case needs the same bus twice.
    const Expr bus = Call("audio_bus_create", {});
    // Slots are 0 to 7, so 8 is the first index that fails, whereas -1 is quietly ignored in the
    // bus test above. Argument numbers in the messages count from 1: the 5 passed after the kind
    // is argument 2.
    const ErrorCase cases[] = {
        {"reading slot 9", {Element(bus, "effects", 9)}, "Invalid index 9 for array of size 8."},
        {"writing slot 8", {SetElement(bus, "effects", 8, Effect(2))}, "Invalid index 8 for array of size 8."},
        {"writing the whole array", {SetMember(bus, "effects", Array({}))}, "Cannot overwrite Struct.AudioBus.effects - access elements by index."},
        {"an element that is no effect", {SetElement(bus, "effects", 0, Int(5))},
         "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."},
        {"no effect kind", {Call("audio_effect_create", {})}, "audio_effect_create requires at least 1 argument"},
        {"initial values that are not a struct", {Call("audio_effect_create", {Int(2), Int(5)})},
         "audio_effect_create argument 2 incorrect type (number) expecting a Struct"},
        {"a number for a bus", {Call("audio_bus_get_emitters", {Int(5)})}, "audio_bus_get_emitters argument 1 incorrect type (number) expecting a Struct.AudioBus"},
        {"an effect for a bus", {Call("audio_bus_clear_emitters", {Effect(2)})},
         "audio_bus_clear_emitters argument 1 incorrect type (struct) expecting a Struct.AudioBus"},
        {"a plain struct for a bus", {Call("audio_emitter_bus", {Call("audio_emitter_create", {}), NewStruct()})},
         "audio_emitter_bus argument 2 incorrect type (struct) expecting a Struct.AudioBus"},
    };
    for (const ErrorCase& c : cases) {
        ThrowingGame game;
        game.global = ThrowValues(c.values);
        // Compared without ResultsOf, so the message has to match in full.
        EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(game, {}, kSilentDevice))), c.message) << c.title;
    }
}

} // namespace programs_audio_structs
