// The sequence and animation-curve built-ins end to end through the built
// `quarnel`: a global script calls them on a data file that holds one
// sequence (two instance tracks of object 3 and a sequence track that nests
// the sequence in itself) and one curve of two channels, and prints what
// each answers or the message of the error it raises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "datafile/Sequences.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptTry.h"

namespace sequence_builtins {

datafile::KeyframeRecord WordKey(float frame, int32_t word) { return {frame, 10, false, false, {{0, {datafile::Word(word)}, std::nullopt}}}; }

datafile::SequenceAsset DataSequence()
{
    datafile::SequenceAsset sequence;
    sequence.name = "seq_ide";
    datafile::SequenceTrackAsset instances;
    instances.model = "QNInstanceTrack";
    instances.keyframes = {WordKey(0, 3), WordKey(20, -1)};
    datafile::SequenceTrackAsset again = instances;
    again.keyframes = {WordKey(0, 3)};
    datafile::SequenceTrackAsset nested;
    nested.model = "QNSequenceTrack";
    nested.keyframes = {WordKey(0, 0)};
    sequence.tracks = {instances, nested, again};
    return sequence;
}

void WriteGameFile(const std::string& path, const std::string& script)
{
    datafile::DataFile file;
    AddMinimalGame(file);
    datafile::Sequences_AddChunk(file, {DataSequence()});
    datafile::Curves_AddChunk(file, {datafile::CurveRecord{"curve_two", {{"a", 0, 16, {{0, 3}, {1, 7}}}, {"b", 0, 16, {{0, 0}, {1, 1}}}}}});
    WriteAssembledCode(file, {script + "exit.i\n"}, {{"qnl_GlobalScript_sequences", 0, 1, 0, 0}}, 1);
    datafile::Chunk& glob = file.Add("GLOB");
    glob.U32(1);
    glob.U32(0);
    file.WriteTo(path);
}

struct Case {
    const char* label;
    Expr call;
    const char* said; // the error's message, or null when the call answers
    const char* answer = nullptr;
};

TEST(SequenceBuiltinsProgram, AnswerAndRaiseAsScriptsExpect)
{
    const Expr curve = Call("animcurve_get", {Int(0)}), made = Global("made"), channel = Global("channel");
    const Case kCases[] = {
        {"track_new 12", Call("sequence_track_new", {Int(12)}), "Unsupported track type"},
        {"track_new 16", Call("sequence_track_new", {Int(16)}), "Unsupported track type"},
        {"track_new none", Call("sequence_track_new", {}), "sequencetrack_new() - requires a type parameter"},
        {"keyframe_new 8", Call("sequence_keyframe_new", {Int(8)}), "Unsupported keyframe type"},
        {"keyframe_new none", Call("sequence_keyframe_new", {}), "sequencekeyframe_new() - requires a type parameter"},
        {"keyframedata_new 19", Call("sequence_keyframedata_new", {Int(19)}), "Unsupported keyframe type"},
        {"keyframedata_new none", Call("sequence_keyframedata_new", {}), "sequencekeyframedata_new() - requires a type parameter"},
        {"track_new 14", Call("is_struct", {Call("sequence_track_new", {Int(14)})}), nullptr, "1"},
        {"destroy ide", Call("sequence_destroy", {Str("seq_ide")}), "sequence_destroy() - can't delete a sequence created in the IDE"},
        {"destroy unknown", Call("sequence_destroy", {Str("no_such")}), "sequence_destroy() - specified sequence not valid"},
        {"get unknown", Call("sequence_get", {Str("no_such")}), "sequence_get() - specified sequence not valid"},
        {"exists struct", Call("sequence_exists", {Call("animcurve_point_new", {})}), nullptr, "0"},
        {"exists past", Call("sequence_exists", {Int(99)}), nullptr, "0"},
        {"exists made", Call("sequence_exists", {made}), nullptr, "1"},
        {"exists slot 1", Call("sequence_exists", {Int(1)}), nullptr, "1"},
        {"destroy made", Call("sequence_destroy", {made}), nullptr, "-1"},
        {"exists destroyed", Call("sequence_exists", {made}), nullptr, "0"},
        {"exists freed slot", Call("sequence_exists", {Int(1)}), nullptr, "0"},
        {"destroy again", Call("sequence_destroy", {made}), nullptr, "-1"},
        {"slot taken again", Call("sequence_exists", {Call("sequence_create", {})}), nullptr, "1"},
        {"exists slot 1 again", Call("sequence_exists", {Int(1)}), nullptr, "1"},
        {"objects", Call("array_length", {Call("sequence_get_objects", {Str("seq_ide")})}), nullptr, "1"},
        {"objects first", Call("array_get", {Call("sequence_get_objects", {Int(0)}), Int(0)}), nullptr, "ref object 3"},
        {"override plain", Call("sequence_instance_override_object", {made, Int(0), Int(100001)}),
         "sequence_instance_override_object() - specified sequence instance is not valid"},
        {"channel 2", Call("animcurve_get_channel", {curve, Int(2)}), "animcurve_get_channel() - specified channel index out of range"},
        {"channel -1", Call("animcurve_get_channel", {curve, Int(-1)}), "animcurve_get_channel() - specified channel index out of range"},
        {"channel named none", Call("animcurve_get_channel", {curve, Str("c")}), nullptr, "-1"},
        {"channel of struct", Call("animcurve_get_channel", {made, Int(0)}),
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
        {"channel of missing curve", Call("animcurve_get_channel", {Int(7), Int(0)}), nullptr, "-1"},
        {"index b", Call("animcurve_get_channel_index", {curve, Str("b")}), nullptr, "1"},
        {"index number", Call("animcurve_get_channel_index", {curve, Int(1)}), "animcurve_get_channel() - second parameter must be channel name"},
        {"evaluate -1", Call("animcurve_channel_evaluate", {channel, Int(-1)}), nullptr, "3"},
        {"evaluate 0.5", Call("animcurve_channel_evaluate", {channel, Real(0.5)}), nullptr, "5"},
        {"evaluate 2", Call("animcurve_channel_evaluate", {channel, Int(2)}), nullptr, "7"},
        {"evaluate struct", Call("animcurve_channel_evaluate", {made, Int(0)}),
         "animcurve_channel_evaluate() - first parameter is not valid animation curve channel"},
        {"evaluate new", Call("animcurve_channel_evaluate", {Call("animcurve_channel_new", {}), Real(0.5)}), nullptr, "0"},
        {"curve destroy ide", Call("animcurve_destroy", {curve}), "animcurve_destroy() - can't delete a curve created in the IDE"},
        {"curve exists struct", Call("animcurve_exists", {made}), nullptr, "0"},
        {"curve made", Call("animcurve_exists", {Call("animcurve_create", {})}), nullptr, "1"},
        {"curve slot 1", Call("animcurve_exists", {Int(1)}), nullptr, "1"},
        {"curve destroy made", Call("animcurve_destroy", {Int(1)}), nullptr, "-1"},
        {"curve freed slot", Call("animcurve_exists", {Int(1)}), nullptr, "0"},
        {"curve slot taken again", Call("animcurve_exists", {Call("animcurve_create", {})}), nullptr, "1"},
        {"curve slot 1 again", Call("animcurve_exists", {Int(1)}), nullptr, "1"},
    };
    std::string code = Store("made", Call("sequence_create", {})) + Store("channel", Call("animcurve_get_channel", {curve, Str("a")}));
    std::vector<std::string> expected;
    int tag = 0;
    for (const Case& c : kCases) {
        if (c.said != nullptr) {
            code = PrintCaughtMessage(code, Do(c.call), c.label, "end" + std::to_string(tag++));
            expected.push_back(std::string(c.label) + " " + c.said);
        } else {
            code += Print(c.label, {c.call});
            expected.push_back(std::string(c.label) + " " + c.answer);
        }
    }
    TempFolder folder;
    WriteGameFile(folder.File("game.win"), code);
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"20", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio", "-headless"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

} // namespace sequence_builtins
