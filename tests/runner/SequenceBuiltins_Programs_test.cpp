// The sequence and animation-curve built-ins end to end through the built
// `quarnel`: a global script calls them on a data file that holds one
// sequence (two instance tracks of object 3 and a sequence track that nests
// the sequence in itself) and one curve of two channels, and prints what
// each answers or the message of the error it raises.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "datafile/Sequences.h"
#include "runner/GameFixture.h"
#include "runner/ScriptMembers.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptTry.h"

namespace sequence_builtins {

// Builds a keyframe at the given frame with one channel entry, keyed 0, whose data is a single
// word. DataSequence uses it for both track models: the word is an object index on an instance
// track and a sequence index on a sequence track.
datafile::KeyframeRecord WordKey(float frame, int32_t word) { return {frame, 10, false, false, {{0, {datafile::Word(word)}, std::nullopt}}}; }

// Builds the file's single sequence, which therefore has index 0. The cases reach it both as
// Int(0) and by its name "seq_ide", so a second sequence added before it would shift the index
// they rely on.
datafile::SequenceAsset DataSequence()
{
    datafile::SequenceAsset sequence;
    sequence.name = "seq_ide";
    datafile::SequenceTrackAsset instances;
    instances.model = "QNInstanceTrack";
    // The word -1 at frame 20 stands for no object: the "objects" case expects a list of length 1,
    // so this key must add nothing beside object 3.
    instances.keyframes = {WordKey(0, 3), WordKey(20, -1)};
    // The copy keeps the model name, and the next line replaces its keys. Naming object 3 on a
    // second track checks that an object found twice is listed once.
    datafile::SequenceTrackAsset again = instances;
    again.keyframes = {WordKey(0, 3)};
    datafile::SequenceTrackAsset nested;
    nested.model = "QNSequenceTrack";
    // Word 0 is the index of this very sequence, so a search that follows nested sequences without
    // remembering those it has visited would not end here.
    nested.keyframes = {WordKey(0, 0)};
    // The nested track stands between the two instance tracks, so the search has to come back from
    // the self-reference and go on to the last track.
    sequence.tracks = {instances, nested, again};
    return sequence;
}

// Writes a complete data file that holds the sequence, the curve and the assembled script. The
// script must not end itself, as an exit is appended here, and its text must assemble as one piece
// because try offsets are counted from its start.
void WriteGameFile(const std::string& path, const std::string& script)
{
    datafile::DataFile file;
    AddMinimalGame(file);
    datafile::Sequences_AddChunk(file, {DataSequence()});
    // Channel "a" runs from value 3 at position 0 to 7 at position 1, and the evaluate cases
    // depend on these numbers: halfway gives 3 + 0.5 * (7 - 3) = 5. Channel "b" exists so that a
    // lookup by name has an index other than 0 to answer.
    datafile::Curves_AddChunk(file, {datafile::CurveRecord{"curve_two", {{"a", 0, 16, {{0, 3}, {1, 7}}}, {"b", 0, 16, {{0, 0}, {1, 1}}}}}});
    // The added exit.i ends the script and also gives the last try's end label an instruction to
    // stand on, since the text from TryCatch stops right after that label.
    WriteAssembledCode(file, {script + "exit.i\n"}, {{"qnl_GlobalScript_sequences", 0, 1, 0, 0}}, 1);
    datafile::Chunk& glob = file.Add("GLOB");
    glob.U32(1);
    glob.U32(0);
    file.WriteTo(path);
}

// One expression to run and the line it must print. The label is both printed by the script and
// used as the start of the expected line. Str puts it between quotes unescaped, so it may not hold
// a quote. Nor may it hold CATCH in capitals, the placeholder TryCatch looks for from the start of
// the script text.
struct Case {
    const char* label;
    Expr call;
    // Choosing a message makes the case run inside a try. If the call then raises nothing, the
    // script prints "none" after the label and the expected line is not found.
    const char* said; // the error's message, or null when the call answers
    // Must be set whenever said is null, because RunCasesAfter appends it to a std::string and
    // that needs a real pointer.
    const char* answer = nullptr;
};

// Runs the setup code, then each case, printing "<label> <answer>" or the
// caught error's "<label> <message>"; the lines expected before the cases
// come first.
template <size_t N> void RunCasesAfter(std::string code, const Case (&cases)[N], std::vector<std::string> expected)
{
    // Numbers the end labels (end0, end1 and so on), which must be unique because all cases are
    // assembled into one script. It goes up for the raising cases alone, as the others need no
    // label.
    int tag = 0;
    for (const Case& c : cases) {
        if (c.said != nullptr) {
            // All the code so far goes in as the part before the try, and the result replaces it.
            // The catch offset is counted from the start of the script, so wrapping the case alone
            // and appending it would send the error to the wrong place.
            code = PrintCaughtMessage(code, Do(c.call), c.label, "end" + std::to_string(tag++));
            expected.push_back(std::string(c.label) + " " + c.said);
        } else {
            // No try is set up here, so an error from such a case is uncaught: it ends the script,
            // and the lines of all later cases are missing from the output.
            code += Print(c.label, {c.call});
            expected.push_back(std::string(c.label) + " " + c.answer);
        }
    }
    // The whole table runs as one script in one process, so cases share globals and slots, and
    // what one case changes is seen by those after it. Reordering a table can change its answers.
    TempFolder folder;
    WriteGameFile(folder.File("game.win"), code);
    // The timeout command stops a hung run after 20 seconds and then exits with 124, so an endless
    // search through nested sequences shows up as a failed exit code instead of blocking the
    // tests.
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"20", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio", "-headless"});
    // Both checks are EXPECT, so a wrong exit code still lets the line check report, and each
    // prints the program's output to show how far the script came.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

// Covers argument checks, error texts, the life of created sequences and curves, and channel
// lookup and evaluation. The messages are matched as the program prints them, even where they name
// another function than the one called: animcurve_get_channel_index given a number answers with a
// text about animcurve_get_channel().
TEST(SequenceBuiltinsProgram, AnswerAndRaiseAsScriptsExpect)
{
    // These are pieces of bytecode, not values. Each use of curve emits the animcurve_get call
    // again, while made and channel read globals that the setup code must have stored before the
    // first case runs.
    const Expr curve = Call("animcurve_get", {Int(0)}), made = Global("made"), channel = Global("channel");
    // The order of the rows matters. The file's sequence holds slot 0, so made gets slot 1;
    // destroying it frees the slot, destroying it again still answers -1, and the next
    // sequence_create takes slot 1 once more. The curve rows go through the same steps: "curve
    // made" fills slot 1, "curve destroy made" frees it and "curve slot taken again" refills it.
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
    // Creating exactly one sequence here is what puts made in slot 1. The channel is fetched once
    // by name, so the evaluate rows work on channel "a" of the file's curve.
    RunCasesAfter(Store("made", Call("sequence_create", {})) + Store("channel", Call("animcurve_get_channel", {curve, Str("a")})), kCases, {});
}

// A script builds a sequence from the built-ins and edits it through its
// properties: plain fields with their floors and ranges, the track list
// (written whole, entry by entry, again where a track already stands, and
// refused an entry that is no track), the message keyframes (refused a
// keyframe of another key class), track names and flags, and keyframes
// kept in frame order with their channels.
TEST(SequenceBuiltinsProgram, AScriptBuildsAndEditsASequenceThroughItsProperties)
{
    // tracks holds the code that reads the property, so each use looks at the list as it is at
    // that moment. That is how "list kept" can show that a refused write left it unchanged.
    const Expr s = Global("s"), tracks = Member(s, "tracks");
    const auto track = [](int n) { return Global("t" + std::to_string(n)); };
    // The rows mostly read back what the setup below has done; the refused writes among them must
    // change nothing. Channels are looked up by number, not position: the key stored at 5 is found
    // at 5, the array's length is 1, and channel 1 is reported as not found.
    const Case kCases[] = {
        {"name", Member(s, "name"), nullptr, "made"},
        {"name indexed", Element(s, "name", 0), "trying to index a property which is not an array"},
        {"loopmode 2.7", Member(s, "loopmode"), nullptr, "2"},
        {"loopmode -1 kept", Member(s, "loopmode"), nullptr, "2"},
        {"length -5", Member(s, "length"), nullptr, "0"},
        {"volume 3", Member(s, "volume"), nullptr, "3"},
        {"track count", Call("array_length", {tracks}), nullptr, "3"},
        {"index 1 is T4", Same(Element(s, "tracks", 1), track(4)), nullptr, "1"},
        {"index 2 is T3", Same(Element(s, "tracks", 2), track(3)), nullptr, "1"},
        {"index 0 is T1", Same(Element(s, "tracks", 0), track(1)), nullptr, "1"},
        {"IMAGE_ANGLE", Member(track(2), "subType"), nullptr, "8"},
        {"track name", Member(track(2), "name"), nullptr, "IMAGE_ANGLE"},
        {"unknown name", Member(track(3), "subType"), nullptr, "0"},
        {"interpolation 2 kept", Member(track(2), "interpolation"), nullptr, "1"},
        {"visible", Member(track(1), "visible"), nullptr, "0"},
        {"keyframe frames sorted", Member(Element(track(4), "keyframes", 0), "frame"), nullptr, "2"},
        {"moved keyframe", Member(Element(track(4), "keyframes", 1), "frame"), nullptr, "9"},
        {"channels", Same(Element(Global("f"), "channels", 5), Global("key")), nullptr, "1"},
        {"key channel", Call("array_length", {Member(Global("f"), "channels")}), nullptr, "1"},
        {"channel 1", Element(Global("f"), "channels", 1), "Channel with index 1 not found in keyframe"},
        {"real key", SetElement(Global("f"), "channels", 0, Call("sequence_keyframedata_new", {Int(3)})),
         "Parameter passed to channels property is not a keyframe channel"},
        {"entry not a track", SetMember(s, "tracks", Array({track(1), Int(5)})), "Entry 1 in array passed to tracks property is not a track"},
        {"list kept", Call("array_length", {tracks}), nullptr, "3"},
        {"index 5", SetElement(s, "tracks", 5, track(1)), "Array index 5 passed to tracks property is invalid"},
        {"index 3", Element(s, "tracks", 3), "trying to access index 3 from an array with 3 elements"},
        {"keyframes", Call("array_length", {Member(s, "messageEventKeyframes")}), nullptr, "2"},
        {"keyframes first", Same(Element(s, "messageEventKeyframes", 0), Global("k1")), nullptr, "1"},
        {"real keyframe", SetMember(s, "messageEventKeyframes", Array({Call("sequence_keyframe_new", {Int(3)})})),
         "Invalid value found in keyframe array passed to messageEventKeyframes property"},
        {"real keyframe at 0", SetElement(s, "messageEventKeyframes", 0, Call("sequence_keyframe_new", {Int(3)})),
         "Parameter passed to messageEventKeyframes property is not a keyframe"},
        {"keyframe at 3", SetElement(s, "messageEventKeyframes", 3, Global("k1")), "Array index 3 passed to messageEventKeyframes property is invalid"},
        {"moments", Call("array_length", {Member(s, "momentKeyframes")}), nullptr, "0"},
        {"alignment V", Member(Global("tk"), "alignmentV"), nullptr, "5"},
        {"alignment H kept", Member(Global("tk"), "alignmentH"), nullptr, "1"},
        {"colour green", Element(Global("ck"), "colour", 2), nullptr, "1"},
        {"colour blue", Element(Global("ck"), "colour", 3), nullptr, "0"},
        {"colour index 4", Element(Global("ck"), "colour", 4), "trying to access index 4 from an array with 4 elements"},
        {"colour short array", SetMember(Global("ck"), "colour", Array({Int(1)})), "Invalid array passed to color property"},
        // A channel that is not a number, or beyond any integer once
        // scaled, takes the saturating conversion's byte.
        {"colour channel not a number", Element(Global("nk"), "colour", 0), nullptr, "0"},
        {"colour channel far above", Element(Global("nk"), "colour", 1), nullptr, "1"},
        {"colour channel far below", Element(Global("nk"), "colour", 2), nullptr, "0"},
        {"colour channel set to not a number", Element(Global("nk2"), "colour", 1), nullptr, "1"},
        {"value drops curve", Member(Global("rk"), "curve"), nullptr, "-1"},
        {"value", Member(Global("rk"), "value"), nullptr, "7"},
        {"events", Call("array_length", {Member(Global("mk"), "events")}), nullptr, "3"},
        {"event added", Element(Global("mk"), "events", 2), nullptr, "c"},
        {"event past end", SetElement(Global("mk"), "events", 4, Str("x")), "Array index 4 passed to events property is invalid"},
        {"event not text", SetMember(Global("mk"), "events", Array({Str("a"), Int(1)})), "Entry 1 in array passed to events property is not a string"},
        {"events kept", Element(Global("mk"), "events", 0), nullptr, "a"},
    };
    std::string code = Store("s", Call("sequence_create", {}));
    // Track n gets kKinds[n - 1], so t4 is of kind 14, the same kind as the keyframes f and g that
    // it is given later.
    const int kKinds[] = {1, 3, 4, 14};
    for (int n = 1; n <= 4; ++n) code += Store("t" + std::to_string(n), Call("sequence_track_new", {Int(kKinds[n - 1])}));
    code += Store("k1", Call("sequence_keyframe_new", {Int(15)})) + Store("k2", Call("sequence_keyframe_new", {Int(15)}));
    // Each store leaves an undefined value on the stack, which Do drops. Loopmode takes 2.7 as 2,
    // then refuses -1 and stays 2, so the order of the two writes counts. The list starts as t1,
    // t2, t3; writing t4 at index 1 replaces t2, and writing it there again changes nothing,
    // leaving t1, t4, t3. Track t2 stays reachable through its global, where later rows read its
    // name and interpolation.
    code += Do(SetMember(s, "name", Str("made"))) + Do(SetMember(s, "loopmode", Real(2.7))) + Do(SetMember(s, "loopmode", Int(-1))) +
            Do(SetMember(s, "length", Int(-5))) + Do(SetMember(s, "volume", Int(3))) +
            Do(SetMember(s, "tracks", Array({track(1), track(2), track(3)}))) + Do(SetElement(s, "tracks", 1, track(4))) +
            Do(SetElement(s, "tracks", 1, track(4))) +
            Do(SetMember(s, "messageEventKeyframes", Array({Global("k1"), Global("k2")})));
    // Track 2 is named for a parameter, track 3 not; track 1 is hidden.
    code += Do(SetMember(track(2), "name", Str("IMAGE_ANGLE"))) + Do(SetMember(track(3), "name", Str("x"))) +
            Do(SetMember(track(2), "interpolation", Int(1))) + Do(SetMember(track(2), "interpolation", Int(2))) +
            Do(SetMember(track(1), "visible", Bool(false)));
    // Instance keyframes given out of order are kept in frame order; one
    // moved later is found there.
    code += Store("f", Call("sequence_keyframe_new", {Int(14)})) + Store("g", Call("sequence_keyframe_new", {Int(14)})) +
            Do(SetMember(Global("f"), "frame", Int(5))) + Do(SetMember(Global("g"), "frame", Int(2))) +
            Do(SetMember(track(4), "keyframes", Array({Global("f"), Global("g")}))) + Do(SetMember(Global("f"), "frame", Int(9))) +
            Store("key", Call("sequence_keyframedata_new", {Int(14)})) + Do(SetElement(Global("f"), "channels", 5, Global("key")));
    // Keys: a text key's two alignments are set apart, a colour key takes
    // [a, r, g, b], a constant value replaces a real key's curve, and an
    // event may be added just past the last.
    code += Store("tk", Call("sequence_keyframedata_new", {Int(17)})) + Do(SetMember(Global("tk"), "alignmentH", Int(1))) +
            Do(SetMember(Global("tk"), "alignmentV", Int(5))) + Store("ck", Call("sequence_keyframedata_new", {Int(4)})) +
            Do(SetMember(Global("ck"), "colour", Array({Int(1), Int(0), Int(1), Int(0)}))) +
            Store("nk", Call("sequence_keyframedata_new", {Int(4)})) +
            Do(SetMember(Global("nk"), "colour", Array({Real(std::nan("")), Real(1e30), Real(-1e30), Int(1)}))) +
            Store("nk2", Call("sequence_keyframedata_new", {Int(4)})) + Do(SetElement(Global("nk2"), "colour", 1, Real(std::nan("")))) +
            Store("rk", Call("sequence_keyframedata_new", {Int(3)})) + Do(SetMember(Global("rk"), "curve", Call("animcurve_create", {}))) +
            Do(SetMember(Global("rk"), "value", Int(7))) +
            Store("mk", Call("sequence_keyframedata_new", {Int(15)})) + Do(SetMember(Global("mk"), "events", Array({Str("a"), Str("b")}))) +
            Do(SetElement(Global("mk"), "events", 2, Str("c")));
    // These two writes do not raise: the program prints a line, keeps the old value and lets the
    // script go on. They happen during the setup, loopmode first, so their lines come before those
    // of all cases.
    std::vector<std::string> expected = {"Trying to set loopmode property of sequence to out-of-bounds value -1.000000",
                                         "Trying to set interpolation property of track to out-of-bounds value 2.000000"};
    RunCasesAfter(code, kCases, expected);
}

// A clip-mask track's "mask" and "subject" name its first sub-track of the
// kind: a new one goes first among the sub-tracks, a second takes the
// first's place; tracks of other kinds and indices are refused.
TEST(SequenceBuiltinsProgram, AClipMaskTrackTakesItsMaskAndSubjectAmongItsSubTracks)
{
    // Read afresh at each use, so the same expression serves for the count after the setup and for
    // the count after the refused writes.
    const Expr clip = Global("clip"), subTracks = Member(clip, "tracks");
    // The track "bare" never gets sub-tracks, so its mask and subject answer -1. The last row
    // repeats the count to show that none of the refused writes before it added or removed a
    // sub-track.
    const Case kCases[] = {
        {"no mask", Member(Global("bare"), "mask"), nullptr, "-1"},
        {"no subject", Member(Global("bare"), "subject"), nullptr, "-1"},
        {"sub-tracks", Call("array_length", {subTracks}), nullptr, "3"},
        {"subject first", Same(Element(clip, "tracks", 0), Global("subject")), nullptr, "1"},
        {"second mask in the first's place", Same(Element(clip, "tracks", 1), Global("mask2")), nullptr, "1"},
        {"graphic kept last", Same(Element(clip, "tracks", 2), Global("graphic")), nullptr, "1"},
        {"mask", Same(Member(clip, "mask"), Global("mask2")), nullptr, "1"},
        {"subject", Same(Member(clip, "subject"), Global("subject")), nullptr, "1"},
        {"second mask left its holder", Call("array_length", {Member(Global("holder"), "tracks")}), nullptr, "0"},
        {"subject as mask", SetMember(clip, "mask", Global("subject")), "Attempting to set mask track to an invalid value"},
        {"number as subject", SetMember(clip, "subject", Int(5)), "Attempting to set subject track to an invalid value"},
        {"mask indexed", SetElement(clip, "mask", 0, Global("mask1")), "trying to index a property which is not an array"},
        {"mask read indexed", Element(clip, "mask", 0), "trying to index a property which is not an array"},
        {"sub-tracks kept", Call("array_length", {subTracks}), nullptr, "3"},
    };
    std::string code;
    // Each global is named after its part in the test, and the number is the track kind: 8 takes a
    // mask and a subject, 9 serves as mask, 10 as subject, and 1 is neither. The first entry
    // spells out std::pair so that the list's type can be deduced; the others convert to it.
    for (const auto& [name, kind] : {std::pair{"clip", 8}, {"bare", 8}, {"mask1", 9}, {"mask2", 9}, {"subject", 10}, {"graphic", 1}, {"holder", 1}})
        code += Store(name, Call("sequence_track_new", {Int(kind)}));
    // The second mask comes from another track's sub-tracks, which it leaves.
    code += Do(SetMember(clip, "tracks", Array({Global("graphic")}))) + Do(SetMember(clip, "mask", Global("mask1"))) +
            Do(SetMember(clip, "subject", Global("subject"))) + Do(SetMember(Global("holder"), "tracks", Array({Global("mask2")}))) +
            Do(SetMember(clip, "mask", Global("mask2")));
    // The setup takes the clip's list from graphic alone to mask1, graphic, then to subject,
    // mask1, graphic. Setting mask2 replaces mask1 where it stands and empties holder's list,
    // which gives subject, mask2, graphic.
    RunCasesAfter(code, kCases, {});
}

// A property write the script does not catch ends the game with exit code
// 1 and the error's message in the report.
TEST(SequenceBuiltinsProgram, AnUncaughtBadPropertyWriteEndsTheGameWithItsMessage)
{
    // The call is embedded in the store below, so the script makes the sequence and writes to it
    // in one expression, with no global needed.
    const Expr s = Call("sequence_create", {});
    TempFolder folder;
    // Volume is a plain number, so writing it with an index raises an error. No try surrounds the
    // write, which is why this test builds its own run instead of using RunCasesAfter, where exit
    // code 0 is expected.
    WriteGameFile(folder.File("game.win"), Do(SetElement(s, "volume", 2, Int(1))));
    const ProgramRun run =
        RunProgram("timeout", folder.Path(), {"20", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio", "-headless", "-jsonErrors"});
    // The exact value 1 tells an error exit from a run stopped by timeout, which would give 124.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Searches the whole output for the text, because the message is embedded in a larger report
    // and does not stand on a line of its own.
    EXPECT_NE(run.output.find("trying to index a property which is not an array"), std::string::npos) << run.output;
}

// What the constructors make, the counts each built-in checks first, lookups
// by exact name, and the objects of a sequence found through a sequence
// track that names another, made by script: the instance track's object
// first, then the nested sequence's, each once.
TEST(SequenceBuiltinsProgram, MadeObjectsStartAsTheirConstructorsLeaveThem)
{
    const Expr made = Global("made"), nesting = Global("nesting");
    // Every use runs the search again, so the length and the two entries are each read from a new
    // answer; the rows therefore also expect the same order each time.
    const Expr found = Call("sequence_get_objects", {nesting});
    // The constructors accept different kinds, and the rows pin this down: 11 and 19 make a track
    // but no keyframe, while 15 makes keyframe data but no track. The made sequence must stay as
    // created, since the first rows read its starting values and "objects of an empty one" needs
    // it to have no tracks.
    const Case kCases[] = {
        {"speed", Member(made, "playbackSpeed"), nullptr, "30"},
        {"volume", Member(made, "volume"), nullptr, "1"},
        {"no tracks", Call("array_length", {Member(made, "tracks")}), nullptr, "0"},
        {"no messages", Call("array_length", {Member(made, "messageEventKeyframes")}), nullptr, "0"},
        {"no moments", Call("array_length", {Member(made, "momentKeyframes")}), nullptr, "0"},
        {"event unset", Member(made, "event_step"), nullptr, "-1"},
        {"exists none", Call("sequence_exists", {}), "sequence_exists() - requires a sequence ID or struct"},
        {"get two", Call("sequence_get", {made, made}), "sequence_get() - requires a sequence ID"},
        {"destroy none", Call("sequence_destroy", {}), "sequence_destroy() - requires a sequence ID or object"},
        {"objects none", Call("sequence_get_objects", {}), "sequence_get_objects() - wrong number of arguments"},
        {"override two", Call("sequence_instance_override_object", {made, Int(0)}), "sequence_instance_override_object() - wrong number of arguments"},
        {"get by name", Same(Call("sequence_get", {Str("seq_ide")}), Call("sequence_get", {Int(0)})), nullptr, "1"},
        {"get by other case", Call("sequence_get", {Str("SEQ_IDE")}), "sequence_get() - specified sequence not valid"},
        {"objects of no sequence", Call("sequence_get_objects", {Str("no_such")}), nullptr, "-1"},
        {"objects of an empty one", Call("array_length", {Call("sequence_get_objects", {made})}), nullptr, "0"},
        {"objects nested", Call("array_length", {found}), nullptr, "2"},
        {"objects nested first", Call("array_get", {found, Int(0)}), nullptr, "ref object 2"},
        {"objects nested second", Call("array_get", {found, Int(1)}), nullptr, "ref object 5"},
        {"keyframe frame", Member(Call("sequence_keyframe_new", {Int(16)}), "frame"), nullptr, "0"},
        {"keyframe length", Member(Call("sequence_keyframe_new", {Int(18)}), "length"), nullptr, "0"},
        {"keyframe channels", Call("array_length", {Member(Call("sequence_keyframe_new", {Int(1)}), "channels")}), nullptr, "0"},
        {"keyframe 11", Call("sequence_keyframe_new", {Int(11)}), "Unsupported keyframe type"},
        {"keyframe 19", Call("sequence_keyframe_new", {Int(19)}), "Unsupported keyframe type"},
        {"key channel", Member(Call("sequence_keyframedata_new", {Int(2)}), "channel"), nullptr, "-1"},
        {"key sprite", Member(Call("sequence_keyframedata_new", {Int(1)}), "spriteIndex"), nullptr, "-1"},
        {"key object", Member(Call("sequence_keyframedata_new", {Int(14)}), "objectIndex"), nullptr, "-1"},
        {"key frame", Member(Call("sequence_keyframedata_new", {Int(13)}), "imageIndex"), nullptr, "0"},
        {"key messages", Call("array_length", {Member(Call("sequence_keyframedata_new", {Int(15)}), "events")}), nullptr, "0"},
        {"key 8", Call("sequence_keyframedata_new", {Int(8)}), "Unsupported keyframe type"},
        {"key 11", Call("sequence_keyframedata_new", {Int(11)}), "Unsupported keyframe type"},
        {"track 2", Member(Call("sequence_track_new", {Int(2)}), "type"), nullptr, "2"},
        {"track 11", Member(Call("sequence_track_new", {Int(11)}), "type"), nullptr, "11"},
        {"track 19", Member(Call("sequence_track_new", {Int(19)}), "type"), nullptr, "19"},
        {"track 7 keyframes", Call("array_length", {Member(Call("sequence_track_new", {Int(7)}), "keyframes")}), nullptr, "0"},
        {"track 15", Call("sequence_track_new", {Int(15)}), "Unsupported track type"},
    };
    // One keyframe of a track of the kind holding one key, whose member is set.
    const auto keyed = [](const std::string& name, int kind, const std::string& member, const Expr& value) {
        // The keyframe and the key get globals of their own, named by adding f and k to the
        // track's name, so "two" also uses "twof" and "twok". A new name must not collide with any
        // of these.
        const Expr track = Global(name), keyframe = Global(name + "f"), key = Global(name + "k");
        // The three objects are made with the same kind, then linked from the inside out: the
        // member is set on the key, the key goes into channel 0 of the keyframe, and the keyframe
        // becomes the track's whole list.
        return Store(name, Call("sequence_track_new", {Int(kind)})) + Store(name + "f", Call("sequence_keyframe_new", {Int(kind)})) +
               Store(name + "k", Call("sequence_keyframedata_new", {Int(kind)})) + Do(SetMember(key, member, value)) +
               Do(SetElement(keyframe, "channels", 0, key)) + Do(SetMember(track, "keyframes", Array({keyframe})));
    };
    // The inner sequence has to exist before the track "nest" is built, because that track's key
    // stores the value of this global.
    std::string code = Store("made", Call("sequence_create", {})) + Store("inner", Call("sequence_create", {}));
    code += keyed("five", 14, "objectIndex", Int(5)) + Do(SetMember(Global("inner"), "tracks", Array({Global("five")})));
    // The search meets object 2 on "two", meets it again on the sub-track "again", then follows
    // "nest" into inner and finds object 5 on "five". With the repeat dropped the answer is 2, 5,
    // which is what the "objects nested" rows expect.
    code += Store("nesting", Call("sequence_create", {})) + keyed("two", 14, "objectIndex", Int(2)) +
            keyed("again", 14, "objectIndex", Int(2)) + keyed("nest", 7, "sequence", Global("inner")) +
            Do(SetMember(Global("two"), "tracks", Array({Global("again")}))) +
            Do(SetMember(nesting, "tracks", Array({Global("two"), Global("nest")})));
    RunCasesAfter(code, kCases, {});
}

} // namespace sequence_builtins
