// Sequences end to end: `quarnel` runs a room whose asset layer plays a
// once-mode sequence element (30 frames a second at game speed 60, 60
// frames long), placed, scaled and turned, whose graphic track shows sprite
// A over [0, 30) and sprite B over [30, 60); two saved screens show A, then
// B, where the element's transform puts them. A file whose tracks link in a
// cycle loads and plays; damaged sequence records fail the load.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Audio.h"
#include "datafile/Code.h"
#include "datafile/Particles.h"
#include "datafile/RoomLayers.h"
#include "datafile/Sequences.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptMembers.h"
#include "runner/ScriptPrint.h"
#include "zbal/WavWriter.h"

namespace sequences_programs {

constexpr int kWidth = 24;
constexpr int kHeight = 16;

// The sequence instance's head and its first active track's node, as its
// methods read them.
const Expr kHead{"push.v $headPosition$ {imm=-1 noindex}\n"};
const Expr kFirstActiveTrack{"push.i 0\npush.v $activeTracks$ {imm=-1}\n"};

// Sprites A (red) and B (blue): 4 x 4 squares side by side on one page,
// and "spr_timed", both frames timed by its own sequence: one frame a step,
// frame A for [0, 2), B for [2, 4), looping, its messages "tick" at 1 and
// "tock" at 3.
void AddTwoSprites(datafile::DataFile& file)
{
    std::vector<uint32_t> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) texels.push_back(x < 4 ? kRed : kBlue);
    std::vector<datafile::PageEntryRecord> entries(2);
    for (int i = 0; i < 2; ++i) {
        entries[size_t(i)].sourceX = int16_t(4 * i);
        entries[size_t(i)].sourceWidth = entries[size_t(i)].sourceHeight = 4;
        entries[size_t(i)].targetWidth = entries[size_t(i)].targetHeight = 4;
        entries[size_t(i)].boundingWidth = entries[size_t(i)].boundingHeight = 4;
    }
    const std::vector<datafile::Label> labels = datafile::PageEntries_AddChunk(file, entries);
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(8, 4, texels), 8, 4, 0}});
    datafile::SpriteRecord a;
    a.name = "spr_a";
    a.width = a.height = 4;
    a.bboxRight = a.bboxBottom = 3;
    a.frames = {0};
    datafile::SpriteRecord b = a;
    b.name = "spr_b";
    b.frames = {1};
    datafile::SpriteRecord timed = a;
    timed.name = "spr_timed";
    timed.frames = {0, 1};
    timed.version = 2;
    datafile::SequenceRecord own;
    own.length = 4;
    own.tracks = {{"QNSpriteFramesTrack", false, {{0, 2, false, 0}, {2, 2, false, 1}}}};
    const auto message = [](float frame, const char* text) {
        return datafile::KeyframeRecord{frame, 0, false, false, {{0, {datafile::Word(1), datafile::Text(text)}, std::nullopt}}};
    };
    own.messages = {message(1, "tick"), message(3, "tock")};
    timed.sequence = own;
    datafile::Sprites_AddChunk(file, {a, b, timed}, labels);
}

datafile::KeyframeRecord GraphicKey(float frame, float length, int32_t sprite)
{
    return {frame, length, false, false, {{0, {datafile::Word(sprite)}, std::nullopt}}};
}

// The played sequence: a graphic track of A then B; a parameter track and
// a group with a text sub-track beside it exercise the other readers.
datafile::SequenceAsset PlayedSequence()
{
    datafile::SequenceAsset sequence;
    sequence.name = "seq_ab";
    sequence.playbackMode = 0;
    sequence.playbackSpeed = 30;
    sequence.playbackSpeedType = 0;
    sequence.length = 60;
    datafile::SequenceTrackAsset graphic;
    graphic.model = "QNGraphicTrack";
    graphic.keyframes = {GraphicKey(0, 30, 0), GraphicKey(30, 30, 1)};
    datafile::SequenceTrackAsset real;
    real.model = "QNRealTrack";
    real.interpolation = 1;
    datafile::CurveRecord curve{"", {{"c", 1, 4, {{0, 0}, {0.5f, 1}, {1, 0}}}}};
    real.keyframes = {{0, 60, false, false, {{0, {datafile::Real(2), datafile::Word(1), datafile::Word(-1)}, curve}}}};
    real.ownCurves = {{"QNAnimCurve", curve}};
    graphic.subTracks = {real};
    datafile::SequenceTrackAsset group;
    group.model = "QNGroupTrack";
    group.keyBlock = false;
    group.tags = {{datafile::kTagInvisible}};
    datafile::SequenceTrackAsset text;
    text.model = "QNTextTrack";
    text.keyframes = {{0, 60, false, false, {{0, {datafile::Text("hidden"), datafile::Word(0), datafile::Word(0), datafile::Word(-1),
                                                   datafile::Word(0), datafile::Word(0)},
                                              std::nullopt}}}};
    group.subTracks = {text};
    sequence.tracks = {group, graphic};
    sequence.messages = {{10, 0, false, false, {{0, {datafile::Word(1), datafile::Text("hello")}, std::nullopt}}}};
    sequence.moments = {{20, 0, false, false, {{0, {datafile::Word(1), datafile::Text("no_script")}, std::nullopt}}}};
    return sequence;
}

// The controller's broadcast-message event: the step and the event map.
std::string PrintBroadcast()
{
    const Expr data = {"push.v $event_data$ {imm=-6 noindex}\n"};
    const auto field = [&](const char* key) { return Call("ds_map_find_value", {data, Str(key)}); };
    return Print("broadcast", {Global("n"), field("event_type"), field("message"), field("element_id")});
}

// What a game adds to the controller and the played sequence: sequences
// after it (indices 1 on) and, with a step, object 1 "mover" showing
// sprite A, whose step event runs it.
struct GameExtras {
    std::vector<datafile::SequenceAsset> sequences;
    std::string moverStep;
    std::string moverDraw; // with a step: the mover's draw event
    bool untransformedElement = false; // at (0, 0), neither scaled nor turned
    int32_t controllerSprite = -1;
    std::string controllerStep; // before the counting and the shots
    // Scripts "seq_step" and "seq_moment", which the sequences name as their
    // step method and a moment.
    std::string sequenceStep, sequenceMoment;
    std::vector<datafile::LayerSprite> spriteElements; // on the element's layer
    float elementHead = 0;
    bool withSound = false; // sound 0: two seconds of silence
    bool withParticleSystems = false; // systems 0 (one emitter of sprite A) and 1 (two)
};

// Two seconds of 16-bit mono silence as a WAV image.
std::vector<uint8_t> SilenceImage()
{
    constexpr int kFrames = 2 * 48000;
    const std::array<uint8_t, kWavHeaderBytes> header = Wav_MakeHeader(WavFormat{1, 48000, 16, false}, kFrames * 2);
    std::vector<uint8_t> image(header.begin(), header.end());
    image.resize(image.size() + kFrames * 2, 0);
    return image;
}

std::vector<uint8_t> SequenceGame(const datafile::SequenceAsset& sequence, const std::vector<std::pair<int, std::string>>& shots, int end,
                                  const GameExtras& extras = {})
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddTwoSprites(file);
    datafile::Curves_AddChunk(file, {datafile::CurveRecord{"curve_asset", {{"c", 0, 16, {{0, 0}, {1, 1}}}}}});
    std::vector<std::string> codes = {Store("n", Int(0)) + "exit.i\n", extras.controllerStep + ShotsThenEndStep(shots, end),
                                      PrintBroadcast() + "exit.i\n"};
    std::vector<datafile::CodeEntry> entries = {
        {"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}, {"qnl_Object_ctl_Other_76", 2, 0, 0, 0}};
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.sprite = extras.controllerSprite;
    controller.events = {{0, 0, 0}, {3, 0, 1}, {7, 76, 2}};
    std::vector<std::optional<datafile::ObjectRecord>> objects = {controller};
    if (!extras.moverStep.empty()) {
        codes.push_back(extras.moverStep + "exit.i\n");
        entries.push_back({"qnl_Object_mover_Step_0", 3, 0, 0, 0});
        datafile::ObjectRecord mover;
        mover.name = "mover";
        mover.sprite = 0;
        mover.events = {{3, 0, 3}};
        if (!extras.moverDraw.empty()) {
            mover.events.push_back({8, 0, int32_t(codes.size())});
            entries.push_back({"qnl_Object_mover_Draw_0", int(codes.size()), 0, 0, 0});
            codes.push_back(extras.moverDraw + "exit.i\n");
        }
        objects.push_back(mover);
    }
    if (!extras.sequenceStep.empty()) {
        // Script i runs code i: the object events' codes get script names
        // that nothing calls.
        std::vector<std::string> names;
        for (size_t i = 0; i < codes.size(); ++i) names.push_back("event_code_" + std::to_string(i));
        for (const auto& [name, code] : {std::pair{"seq_step", extras.sequenceStep}, std::pair{"seq_moment", extras.sequenceMoment}}) {
            entries.push_back({std::string("qnl_Script_") + name, int(codes.size()), 0, 0, 0});
            codes.push_back(code + "exit.i\n");
            names.push_back(name);
        }
        datafile::WriteScriptChunk(file, names);
    }
    // The sequences after the scripts their methods name, as in the game's
    // data files.
    std::vector<std::optional<datafile::SequenceAsset>> sequences = {sequence};
    sequences.insert(sequences.end(), extras.sequences.begin(), extras.sequences.end());
    datafile::Sequences_AddChunk(file, sequences);
    if (extras.withParticleSystems) {
        // Its particles show sprite A: the game has no shape images.
        datafile::EmitterRecord emitter;
        emitter.sprite = 0;
        datafile::ParticleEmitters_AddChunk(file, {emitter});
        datafile::ParticleSystems_AddChunk(file, {datafile::ParticleSystemRecord{.name = "ps_a", .emitters = {0}},
                                                  datafile::ParticleSystemRecord{.name = "ps_b", .emitters = {0, 0}}});
    }
    if (extras.withSound) {
        datafile::SoundRecord silence;
        silence.name = "snd_silence";
        silence.duration = 2;
        datafile::AudioGroups_AddChunk(file, {datafile::AudioGroupRecord{}});
        datafile::Sounds_AddChunk(file, {silence});
        datafile::AudioData_AddChunk(file, {SilenceImage()});
    }
    WriteAssembledCode(file, codes, entries, 1);
    datafile::Objects_AddChunk(file, objects, 17);
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    room.layerList = true;
    datafile::LayerRecord instances = datafile::LayerOf("Instances", 39, 2, 0);
    // The controller takes the general chunk's last id (100000): instances
    // made while the game runs take the ids after it.
    instances.instances = {100000};
    // The element at (12, 8), twice as wide, turned a quarter: the 8 x 4
    // scaled square turns counter-clockwise about the element's place and
    // covers x 12..15, y 0..7.
    datafile::LayerRecord assets = datafile::LayerOf("Assets", 42, 3, 20);
    datafile::LayerSprite element;
    element.name = "seq_element";
    element.sprite = 0;
    if (!extras.untransformedElement) {
        element.x = 12;
        element.y = 8;
        element.xscale = 2;
        element.angle = 90;
    }
    element.imageSpeed = 1;
    element.imageIndex = extras.elementHead;
    assets.sequences = {element};
    assets.sprites = extras.spriteElements;
    datafile::LayerRecord sky = datafile::LayerOf("Sky", 40, 1, 100);
    sky.background.colour = 0xFF000000u;
    room.layers = {instances, assets, sky};
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    placed.id = 100000;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    return file.Build();
}

ProgramRun RunGame(const TempFolder& folder, const std::vector<uint8_t>& bytes)
{
    folder.Write("game.win", std::string(bytes.begin(), bytes.end()));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
}

bool InElement(int x, int y) { return x >= 12 && x < 16 && y >= 0 && y < 8; }

// A screen saved at step k was drawn after k - 1 steps of half a frame: at
// step 3 the head is at 1 (sprite A), at step 70 at 34.5 (sprite B).
TEST(SequencesProgram, AGraphicTrackShowsItsSpritesInTurnWhereTheElementIsPlaced)
{
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(PlayedSequence(), {{3, "a.png"}, {70, "b.png"}}, 72));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const auto& [name, colour] : {std::pair{"a.png", kRed}, std::pair{"b.png", kBlue}}) {
        SCOPED_TRACE(name);
        Image image;
        ASSERT_TRUE(ReadPng(folder.File(std::string("save/TestGame/") + name), &image)) << run.output;
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        const uint32_t shown = colour;
        EXPECT_EQ(Image_CountWrong(image, [&](int x, int y) { return InElement(x, y) ? shown : kBlack; }), 0);
    }
}

// The message key at frame 10 is passed in the step that brings the head
// there, after twenty step events: each of its texts reaches the
// instances' broadcast event with its own map. The element is the room's
// second (the instance's element is the first, id 0).
TEST(SequencesProgram, AMessageKeyIsABroadcastWithItsEventMap)
{
    datafile::SequenceAsset sequence = PlayedSequence();
    sequence.messages = {{10, 0, false, false, {{0, {datafile::Word(2), datafile::Text("hello"), datafile::Text("again")}, std::nullopt}}}};
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(sequence, {}, 40));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("broadcast 20 sequence event hello 1\nbroadcast 20 sequence event again 1\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("broadcast", run.output.find("again") + 1), std::string::npos) << "delivered once:\n" << run.output;
}

datafile::KeyChannelRecord ConstantReal(int32_t channel, float value)
{
    return {channel, {datafile::Real(value), datafile::Word(0), datafile::Word(-1)}, std::nullopt};
}

// A parameter sub-track of one constant keyframe over the whole sequence.
datafile::SequenceTrackAsset ConstantTrack(int32_t parameter, std::vector<float> values, float length)
{
    datafile::SequenceTrackAsset track;
    track.model = "QNRealTrack";
    track.subType = parameter;
    track.interpolation = 0;
    datafile::KeyframeRecord keyframe{0, length, false, false, {}};
    for (size_t i = 0; i < values.size(); ++i) keyframe.channels.push_back(ConstantReal(int32_t(i), values[i]));
    track.keyframes = {keyframe};
    return track;
}

// One frame a step, 20 frames: an instance track whose key makes a mover
// for frames 0 to 10, placed at (5, 6) by its position track.
datafile::SequenceAsset InstanceTrackSequence()
{
    datafile::SequenceAsset sequence;
    sequence.name = "seq_instance";
    sequence.playbackSpeedType = 1;
    sequence.playbackSpeed = 1;
    sequence.length = 20;
    datafile::SequenceTrackAsset instance;
    instance.model = "QNInstanceTrack";
    instance.keyframes = {{0, 10, false, false, {{0, {datafile::Word(1)}, std::nullopt}}}};
    instance.subTracks = {ConstantTrack(14, {5, 6}, 20)};
    sequence.tracks = {instance};
    return sequence;
}

// The track makes one mover in the first sequence pass; each step the mover
// prints where the last pass put it, before the controller counts the step
// (the mover comes first in the step), so "mover n" is printed after n
// passes. Once the head reaches frame 10 the key is inactive: the mover is
// hidden but lives on. The track, not the layer's walk, draws it: at
// (5, 6) while shown, nowhere after.
TEST(SequencesProgram, AnInstanceTrackMakesMovesAndHidesItsInstance)
{
    const auto var = [](const char* name) { return Expr{std::string("push.v $") + name + "$ {imm=-1 noindex}\n"}; };
    const std::string moverStep = Print("mover", {Global("n"), Call("instance_number", {Int(1)}), var("x"), var("y"), var("visible")});
    TempFolder folder;
    GameExtras extras;
    extras.moverStep = moverStep;
    extras.untransformedElement = true;
    const ProgramRun run = RunGame(folder, SequenceGame(InstanceTrackSequence(), {{5, "shown.png"}, {14, "hidden.png"}}, 15, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"mover 1 1 5 6 1", "mover 9 1 5 6 1", "mover 10 1 5 6 0", "mover 14 1 5 6 0"})) << run.output;
    for (const auto& [name, drawn] : {std::pair{"shown.png", true}, std::pair{"hidden.png", false}}) {
        SCOPED_TRACE(name);
        const bool shown = drawn; // a lambda may not capture a structured binding
        Image image;
        ASSERT_TRUE(ReadPng(folder.File(std::string("save/TestGame/") + name), &image)) << run.output;
        EXPECT_EQ(Image_CountWrong(image, [&](int x, int y) { return shown && x >= 5 && x < 9 && y >= 6 && y < 10 ? kRed : kBlack; }), 0);
    }
}

// A key of two channels makes a mover for each; while the key is active
// the track draws both, in channel order, and after it neither. Each
// mover's draw event prints the step and its id.
TEST(SequencesProgram, AnInstanceTrackDrawsTheInstanceOfEveryChannelOfItsKey)
{
    datafile::SequenceAsset sequence = InstanceTrackSequence();
    sequence.tracks[0].keyframes = {{0, 10, false, false, {{0, {datafile::Word(1)}, std::nullopt}, {1, {datafile::Word(1)}, std::nullopt}}}};
    GameExtras extras;
    extras.moverStep = "exit.i\n";
    extras.moverDraw = Print("drawn", {Global("n"), Expr{"push.v $id$ {imm=-1 noindex}\n"}});
    extras.untransformedElement = true;
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(sequence, {}, 13, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, {"drawn 2 ", "drawn 12 "}), (std::vector<std::string>{"drawn 2 ref instance 100001", "drawn 2 ref instance 100002"}))
        << run.output;
}

// An instance id (above the object indices) given as an override drives
// that instance in place of the one the track made, which is destroyed;
// the sequence's destruction leaves the given instance alive. The
// controller overrides the track's object with itself at count 2 and
// destroys the sequence element (id 1) at count 4; each step it prints
// the count, the movers alive, whether it lives and where it stands.
TEST(SequencesProgram, AnOverridingInstanceIsDrivenAndOutlivesTheSequenceInstance)
{
    const auto atCount = [](int count, const std::string& code) {
        const std::string skip = "not" + std::to_string(count);
        return "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(count) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + code + skip + ": ";
    };
    const auto var = [](const char* name) { return Expr{std::string("push.v $") + name + "$ {imm=-1 noindex}\n"}; };
    GameExtras extras;
    extras.moverStep = "exit.i\n";
    extras.untransformedElement = true;
    extras.controllerStep =
        atCount(2, Do(Call("sequence_instance_override_object", {Call("layer_sequence_get_instance", {Int(1)}), Int(1), Int(100000)}))) +
        atCount(4, Do(Call("layer_sequence_destroy", {Int(1)}))) +
        Print("override", {Global("n"), Call("layer_sequence_exists", {Str("Assets"), Int(1)}), Call("instance_number", {Int(1)}),
                           Call("instance_exists", {Int(100000)}), var("x"), var("y")});
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(InstanceTrackSequence(), {}, 7, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, {"override"}),
              (std::vector<std::string>{"override 0 1 1 1 0 0", "override 1 1 1 1 0 0", "override 2 1 0 1 0 0", "override 3 1 0 1 5 6",
                                        "override 4 0 0 1 5 6", "override 5 0 0 1 5 6", "override 6 0 0 1 5 6"}))
        << run.output;
}

// An instance whose sprite is timed by its sequence: each step's animation
// moves the head one frame (the sequence's speed times image_speed), the
// image index is the frame track's index at the head (blended between
// keys), and the messages of the frames a step's move starts from arrive
// as "sprite event" broadcasts naming the instance, again after the loop
// wraps. The animation runs before the step events, so the step counted n
// prints the index after n + 1 moves.
TEST(SequencesProgram, ASequenceTimedSpriteAnimatesByItsSequenceAndSendsItsMessages)
{
    GameExtras extras;
    extras.controllerSprite = 2;
    extras.controllerStep = Print("index", {Global("n"), {"push.v $image_index$ {imm=-1 noindex}\n"}});
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(PlayedSequence(), {}, 8, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"index 0 0.50", "index 1 1", "broadcast 2 sprite event tick 100000", "index 2 1.50", "index 3 0",
                                          "broadcast 4 sprite event tock 100000", "index 4 0.50", "broadcast 6 sprite event tick 100000"}))
        << run.output;
}

// A timed sprite shown by a room's sprite element, or by a sequence's
// graphic track, passes its messages on as "sprite event" broadcasts too:
// the element's (id 1, its head half a frame a step at the sprite's speed
// of 30 a second) naming the element, the track's naming the sequence
// instance (0). The track's sequence runs a frame a step as the sprite's
// own does, so the sprite is at the frame the head is, wrapped at 4.
TEST(SequencesProgram, ASpriteElementAndAGraphicTrackPassOnTheirTimedSpritesMessages)
{
    datafile::SequenceAsset sequence = PlayedSequence();
    sequence.messages.clear();
    sequence.playbackSpeedType = 1;
    sequence.playbackSpeed = 1;
    sequence.tracks[1].keyframes = {GraphicKey(0, 60, 2)};
    GameExtras extras;
    datafile::LayerSprite timed;
    timed.name = "timed_element";
    timed.sprite = 2;
    extras.spriteElements = {timed};
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(sequence, {}, 12, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, {"broadcast"}), (std::vector<std::string>{"broadcast 2 sprite event tick 0", "broadcast 3 sprite event tick 1", "broadcast 4 sprite event tock 0",
                                                     "broadcast 6 sprite event tick 0", "broadcast 7 sprite event tock 1", "broadcast 8 sprite event tock 0",
                                                     "broadcast 10 sprite event tick 0", "broadcast 11 sprite event tick 1"}))
        << run.output;
}

// The sequence's step method and a moment's method run with the sequence
// instance as self, reading its head and its first active track's
// position; the graphic track's position, rotation and colour sub-tracks
// move, turn and tint its sprite on the element (placed at the origin). The pass moves the head half a frame a step before the step
// events, so in step k the method prints the controller's count k - 1 and
// the head k / 2; the message at frame 10 and the moment at 20 arrive in
// the pass whose move starts from their frame.
TEST(SequencesProgram, TheStepMethodAndAMomentSeeTheInstanceAndItsActiveTracks)
{
    datafile::SequenceAsset sequence = PlayedSequence();
    sequence.playbackMode = 1;
    sequence.tracks[1].subTracks.push_back(ConstantTrack(14, {3, 4}, 60));
    sequence.tracks[1].subTracks.push_back(ConstantTrack(8, {90}, 60));
    datafile::SequenceTrackAsset tint;
    tint.model = "QNColourTrack";
    tint.subType = 10;
    tint.interpolation = 0;
    tint.keyframes = {{0, 60, false, false, {{0, {datafile::Word(int32_t(0xFF000080u)), datafile::Word(0), datafile::Word(-1)}, std::nullopt}}}};
    sequence.tracks[1].subTracks.push_back(tint);
    sequence.eventFunctions = {{3, "seq_step"}};
    sequence.moments = {{20, 0, false, false, {{0, {datafile::Word(1), datafile::Text("seq_moment")}, std::nullopt}}}};
    GameExtras extras;
    extras.untransformedElement = true;
    extras.sequenceStep = Print("seqstep", {Global("n"), kHead, Member(kFirstActiveTrack, "posx"), Member(kFirstActiveTrack, "posy")});
    extras.sequenceMoment = Print("moment", {Global("n"), kHead});
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(sequence, {{10, "turned.png"}}, 42, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"seqstep 0 0.50 3 4", "seqstep 1 1 3 4", "seqstep 19 10 3 4", "broadcast 20 sequence event hello 1",
                                          "seqstep 20 10.50 3 4", "seqstep 39 20 3 4", "moment 40 20.50", "seqstep 40 20.50 3 4"}))
        << run.output;
    // The screen saved in step 10 (head 4.5, sprite A): the square placed
    // at (3, 4) turned a quarter counter-clockwise about its origin, so it
    // stands above its place, and its red halved by the multiply colour.
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/turned.png"), &image)) << run.output;
    EXPECT_EQ(Image_CountWrong(image, [](int x, int y) { return x >= 3 && x < 7 && y >= 0 && y < 4 ? 0xFF000080u : kBlack; }), 0);
}

// A sequence of one track whose step method is "seq_step", a frame a step
// (60 a second).
datafile::SequenceAsset OneTrackStepSequence(const char* model, std::vector<datafile::KeyframeRecord> keyframes, float length)
{
    datafile::SequenceAsset sequence;
    sequence.name = "seq_one_track";
    sequence.playbackSpeedType = 0;
    sequence.playbackSpeed = 60;
    sequence.length = length;
    datafile::SequenceTrackAsset track;
    track.model = model;
    track.keyframes = std::move(keyframes);
    sequence.tracks = {track};
    sequence.eventFunctions = {{3, "seq_step"}};
    return sequence;
}

// An audio key plays its sound on the sequence's emitter from where the
// head joined it: a frame a step at 60 a second, the key over [10, 50),
// the head starting at 14. The first pass runs forward to 15 and starts
// the sound 5 frames in (1/12 s); the step method then turns the head, so
// the second pass runs back to 14, which stops the sound and starts it
// again the key's end less the distance run back in: 35 frames (7/12 s).
// Positions print as quarters of a second, so a mixed period between the
// start and the read (a thirtieth of a second) does not change them.
TEST(SequencesProgram, AnAudioKeyJoinedRunningBackwardsPlaysFromItsEndLessTheDistanceRunBack)
{
    const datafile::SequenceAsset sequence = OneTrackStepSequence(
        "QNAudioTrack", {{10, 40, false, false, {{0, {datafile::Word(0), datafile::Word(-1), datafile::Word(0)}, std::nullopt}}}}, 60);
    const Expr voice = Member(kFirstActiveTrack, "soundIndex");
    const Expr quarters = Call("floor", {{Call("audio_sound_get_track_position", {voice}).code + Int(4).code + "mul.v.v\n"}});
    GameExtras extras;
    extras.withSound = true;
    extras.elementHead = 14;
    extras.sequenceStep = Print("audio", {Global("n"), kHead, quarters}) + Int(-1).code + "pop.v.v $headDirection$ {imm=-1 noindex}\n";
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(sequence, {}, 4, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"audio 0 15 0", "audio 1 14 2"})) << run.output;
}

// A particle track makes the system of its active key; when the head
// passes into the next key, the same pass destroys that system and makes
// the next key's. Keys over [0, 3) and [3, 6).
TEST(SequencesProgram, AParticleKeyThatChangesRemakesTheSystemInTheSamePass)
{
    const auto key = [](float frame, int32_t system) {
        return datafile::KeyframeRecord{frame, 3, false, false, {{0, {datafile::Word(system)}, std::nullopt}}};
    };
    const datafile::SequenceAsset sequence = OneTrackStepSequence("QNParticleTrack", {key(0, 0), key(3, 1)}, 10);
    const Expr system = Member(kFirstActiveTrack, "particleSystemID");
    GameExtras extras;
    extras.withParticleSystems = true;
    extras.sequenceStep = Print("particles", {Global("n"), kHead, system, Call("part_system_exists", {Int(0)}), Call("part_system_exists", {Int(1)}),
                                                                 Call("part_emitter_exists", {Int(0), Int(1)})});
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(sequence, {}, 8, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Columns: step, head, the node's system, systems 0 and 1 alive, and
    // system 0's second emitter (only system 1's asset has one). The old
    // system's slot is free again when the new one is made, so it takes id
    // 0 again; a kept old system would have pushed it to 1.
    EXPECT_EQ(LinesStartingWith(run.output, {"particles"}),
              (std::vector<std::string>{"particles 0 1 0 1 0 0", "particles 1 2 0 1 0 0", "particles 2 3 0 1 0 1", "particles 3 4 0 1 0 1",
                                        "particles 4 5 0 1 0 1", "particles 5 6 -1 0 0 0", "particles 6 7 -1 0 0 0", "particles 7 8 -1 0 0 0"}))
        << run.output;
}

// From its methods a sequence instance's view refuses a sequence that does
// not exist, on the console, keeping its own; a node's "colormultiply"
// written as a colour word (alpha in the top byte) reads back as
// [a, r, g, b].
TEST(SequencesProgram, AnInstancesViewKeepsItsSequenceAndTakesAColourWord)
{
    const Expr self{"push.v $sequence$ {imm=-1 noindex}\n"};
    GameExtras extras;
    extras.sequenceStep = Int(99).code + "pop.v.v $sequence$ {imm=-1 noindex}\n" +
                          Do(SetMember(kFirstActiveTrack, "colormultiply", Int(int32_t(0xFF00FF00u)))) +
                          Print("view", {Global("n"), Member(self, "name"), Element(kFirstActiveTrack, "colormultiply", 0),
                                         Element(kFirstActiveTrack, "colormultiply", 1), Element(kFirstActiveTrack, "colormultiply", 2),
                                         Element(kFirstActiveTrack, "colormultiply", 3)});
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(OneTrackStepSequence("QNGraphicTrack", {GraphicKey(0, 10, 0)}, 10), {}, 2, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"sequence property - specified sequence does not exist", "view 0 seq_one_track 1 0 1 0"})) << run.output;
}

// Graphic tracks linked to each other in a cycle play their own keys; one
// linked to a track of another kind has no graphic keys to show, and the
// load and the draw pass over it. Track ids count in reading order over the
// whole file: the timed sprite's frame track is 0, then the group 1, its
// text 2, the graphic track 3 and its real track 4, and (when added) a
// second graphic track 5 with its real track 6.
TEST(SequencesProgram, LinkedGraphicTracksPlayOnlyGraphicKeys)
{
    const struct {
        const char* title;
        int32_t link;
        bool cycle;
        uint32_t shown;
    } cases[] = {
        {"two graphic tracks linked to each other", 5, true, kRed},
        {"a graphic track linked to a sprite's frame track", 0, false, kBlack},
        {"a graphic track linked to a group", 1, false, kBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        datafile::SequenceAsset sequence = PlayedSequence();
        if (c.cycle) {
            sequence.tracks.push_back(sequence.tracks[1]);
            sequence.tracks[2].tags = {{datafile::kTagLink, 3}};
        }
        sequence.tracks[1].tags = {{datafile::kTagLink, c.link}};
        TempFolder folder;
        const ProgramRun run = RunGame(folder, SequenceGame(sequence, {{3, "a.png"}}, 4));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/a.png"), &image)) << run.output;
        const uint32_t shown = c.shown;
        EXPECT_EQ(Image_CountWrong(image, [shown](int x, int y) { return InElement(x, y) ? shown : kBlack; }), 0) << run.output;
    }
}

TEST(SequencesProgram, ATruncatedOrUnknownTrackFailsTheLoadWithExitCodeOne)
{
    const std::vector<uint8_t> game = SequenceGame(PlayedSequence(), {{3, "a.png"}}, 4);
    const datafile::ChunkSpan chunk = datafile::FindChunk(game, "SEQN");
    const uint32_t record = datafile::ReadU32(game, chunk.offset + 8);
    struct Case {
        const char* title;
        std::vector<uint8_t> bytes;
        std::string report;
    };
    std::vector<Case> cases;
    // The record's track count (after the 40-byte head, the message count
    // and one message keyframe of 32 bytes) past all the file holds.
    std::vector<uint8_t> truncated = game;
    const uint32_t huge = 0x40000000u;
    std::memcpy(truncated.data() + record + 40 + 4 + 32, &huge, 4);
    cases.push_back({"a count past the file", truncated, "SEQN: sequence 0 \"seq_ab\" holds a count that does not fit the data file"});
    datafile::SequenceAsset unknown = PlayedSequence();
    unknown.tracks[1].model = "QNHologramTrack";
    cases.push_back({"an unknown model", SequenceGame(unknown, {{3, "a.png"}}, 4),
                     "SEQN: sequence 0 \"seq_ab\" has a track of unknown model \"QNHologramTrack\""});
    for (const Case& c : cases) {
        TempFolder folder;
        const ProgramRun run = RunGame(folder, c.bytes);
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", c.report})) << c.title << "\n" << run.output;
    }
}

// A track of no keys of its own (a clip mask and its two parts) holding
// the given sub-tracks.
datafile::SequenceTrackAsset Holder(const char* model, std::vector<datafile::SequenceTrackAsset> subTracks)
{
    datafile::SequenceTrackAsset track;
    track.model = model;
    track.keyBlock = false;
    track.subTracks = std::move(subTracks);
    return track;
}

datafile::SequenceTrackAsset Graphic(std::vector<datafile::KeyframeRecord> keyframes)
{
    datafile::SequenceTrackAsset track;
    track.keyframes = std::move(keyframes);
    return track;
}

// Drawn at the element's place (0, 0), over steps 3 (head 1) and 70 (head
// 34.5): a clip mask shows its subject, blue B over [0, 60), only where its
// mask, red A over [0, 30), drew; a nested sequence key over [0, 30) shows
// the nested sequence's blue B; a text key over [0, 30) writes its text,
// and a particle key over [0, 30) shows its system's still particles, of
// red A, where they were made: the track steps the system, whose own
// update is off.
// Past the mask's or the key's end, nothing shows.
TEST(SequencesProgram, ClipMaskNestedSequenceTextAndParticleTracksDrawWhileTheirKeysHold)
{
    datafile::SequenceTrackAsset nested;
    nested.model = "QNSequenceTrack";
    nested.keyframes = {{0, 30, false, false, {{0, {datafile::Word(1)}, std::nullopt}}}};
    datafile::SequenceAsset inner;
    inner.name = "seq_inner";
    inner.tracks = {Graphic({GraphicKey(0, 60, 1)})};
    datafile::SequenceTrackAsset text;
    text.model = "QNTextTrack";
    text.keyframes = {{0, 30, false, false, {{0, {datafile::Text("III"), datafile::Word(0), datafile::Word(0), datafile::Word(-1),
                                                   datafile::Word(0), datafile::Word(0)},
                                              std::nullopt}}}};
    datafile::SequenceTrackAsset particles;
    particles.model = "QNParticleTrack";
    particles.keyframes = {{0, 30, false, false, {{0, {datafile::Word(0)}, std::nullopt}}}};
    const struct {
        const char* title;
        datafile::SequenceTrackAsset track;
        uint32_t colour; // 0: some pixels lit, in no colour asked for
    } cases[] = {
        {"clip mask",
         Holder("QNClipMaskTrack", {Holder("QNClipMask_Mask", {Graphic({GraphicKey(0, 30, 0)})}),
                                    Holder("QNClipMask_Subject", {Graphic({GraphicKey(0, 60, 1)})})}),
         kBlue},
        {"nested sequence", nested, kBlue},
        {"text", text, 0},
        {"particle system", particles, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        datafile::SequenceAsset sequence = PlayedSequence();
        sequence.tracks = {c.track};
        GameExtras extras;
        extras.untransformedElement = true;
        extras.sequences = {inner};
        extras.withParticleSystems = true;
        TempFolder folder;
        const ProgramRun run = RunGame(folder, SequenceGame(sequence, {{3, "held.png"}, {70, "past.png"}}, 72, extras));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image held, past;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/held.png"), &held)) << run.output;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/past.png"), &past)) << run.output;
        if (c.colour != 0) {
            EXPECT_EQ(Image_CountWrong(held, [&](int x, int y) { return x < 4 && y < 4 ? c.colour : kBlack; }), 0);
        } else {
            EXPECT_GT(Image_VisitWrong(held, [](int, int) { return kBlack; }, [](int, int, uint32_t) {}), 0) << "something shows";
        }
        EXPECT_EQ(Image_CountWrong(past, [](int, int) { return kBlack; }), 0);
    }
}

// A sequence of one frame a step, its graphic key showing "spr_timed"
// (red for [0, 2) of its own four frames, blue for [2, 4)) over [0, 60);
// an image-speed sub-track holds speed 0 until frame 10 and 1 after. The
// sprite has run only the frames since 10, so at head 13 (step 14) it is
// 3 frames in, blue; a head times the present speed would be 13, red.
TEST(SequencesProgram, AGraphicKeysImageSpeedCountsTheFramesRunSinceItsStart)
{
    datafile::SequenceAsset sequence = PlayedSequence();
    sequence.playbackSpeed = 1;
    sequence.playbackSpeedType = 1;
    const auto speed = [](float frame, float length, float value) {
        return datafile::KeyframeRecord{frame, length, false, false, {{0, {datafile::Real(value), datafile::Word(0), datafile::Word(-1)}, std::nullopt}}};
    };
    datafile::SequenceTrackAsset imageSpeed;
    imageSpeed.model = "QNRealTrack";
    imageSpeed.subType = 17;
    imageSpeed.interpolation = 0;
    imageSpeed.keyframes = {speed(0, 10, 0), speed(10, 50, 1)};
    datafile::SequenceTrackAsset graphic = Graphic({GraphicKey(0, 60, 2)});
    graphic.subTracks = {imageSpeed};
    sequence.tracks = {graphic};
    GameExtras extras;
    extras.untransformedElement = true;
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SequenceGame(sequence, {{14, "shot.png"}}, 16, extras));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    EXPECT_EQ(Image_CountWrong(image, [](int x, int y) { return x < 4 && y < 4 ? kBlue : kBlack; }), 0);
}

} // namespace sequences_programs
