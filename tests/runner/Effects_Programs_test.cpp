// Layer effects end to end: `quarnel` runs a data file whose rooms carry
// authored effects. Room 0, back to front: "Back", a blue background;
// "Sprites", a white 4 x 4 sprite at (4, 4) under the single-layer filter
// "tint" (a FEDS definition whose parameter u_tint defaults to green);
// "Extra" and "Probe", instance layers, the second with the script effect
// "effect_probe", whose bytecode constructor binds hook methods that print
// their name (the layer hooks with event_type and event_number); "Fx", an
// effect layer with "invert", which runs over the whole target. Room 1
// holds another probe layer. The persistent controller prints what the fx
// built-ins answer, puts the probe effect on "Extra" as well, saves the
// screen, moves to room 1, switches the probe's effect off and ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "datafile/Backgrounds.h"
#include "datafile/Effects.h"
#include "datafile/SdfShaders.h"
#include "datafile/Shaders.h"
#include "runner/GameFixture.h"
#include "runner/ScriptMembers.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptTry.h"
#include "shaderblob/ShaderBlob.h"

namespace effects_programs {

constexpr int kWidth = 32;
constexpr int kHeight = 16;

// The filters draw the engine's 24-byte vertices, as the text shaders do.
using datafile::kSdfVertexText;
const std::string& kPixelHead = datafile::kSdfPixelHead;
// The layer alone, tinted and masked by the white left half of the page
// (u_mask, the sprite spr_block, four pixels square); without premultiplied
// alpha, the mask or its size the block would vanish.
const std::string kTintText = kPixelHead +
                              "uniform sampler2D u_mask;\n"
                              "layout(std140) uniform PixelConstants { vec4 u_tint; float qn_pPreMultiplyAlpha;\n"
                              "  vec2 u_maskDimensions; vec2 u_maskTexelSize; };\n"
                              "void main() { float size = u_maskDimensions.x * u_maskTexelSize.y * 0.25 * u_maskDimensions.y;\n"
                              "  o_Colour = texture(qn_BaseTexture, v_uv) * v_colour * u_tint * texture(u_mask, vec2(0.1, 0.5)) *\n"
                              "    qn_pPreMultiplyAlpha * size; }\n";
// The whole target inverted: 1 - colour only when the size reads 32 wide
// and the alpha is not premultiplied.
const std::string kInvertText = kPixelHead +
                                "layout(std140) uniform PixelConstants { vec2 qn_pSurfaceDimensions; float qn_pPreMultiplyAlpha; };\n"
                                "void main() { vec4 c = texture(qn_BaseTexture, v_uv) * v_colour;\n"
                                "  o_Colour = vec4(vec3(qn_pSurfaceDimensions.x / 32.0 - qn_pPreMultiplyAlpha) - c.rgb, 1.0); }\n";

datafile::ShaderRecord Filter(const char* name, const std::string& pixel)
{
    shaderblob::Pair pair;
    std::string error;
    EXPECT_TRUE(shaderblob::Blob_FromGLSL(kSdfVertexText, pixel, &pair, &error)) << name << ": " << error;
    return {false, name, 1, pair.vertex, pair.pixel, {"in_Position", "in_Colour", "in_TextureCoord"}};
}

datafile::PageEntryRecord Region(int16_t x)
{
    datafile::PageEntryRecord entry;
    entry.sourceX = x;
    entry.sourceWidth = entry.targetWidth = entry.boundingWidth = 4;
    entry.sourceHeight = entry.targetHeight = entry.boundingHeight = 4;
    return entry;
}

// Page 8 x 4: the white block (x 0-3) and the blue background (x 4-7).
void AddSprites(datafile::DataFile& file)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) pixels.push_back(x < 4 ? kWhite : kBlue);
    }
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {Region(0), Region(4)});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(8, 4, pixels), 8, 4, 0}});
    datafile::SpriteRecord block;
    block.name = "spr_block";
    block.width = block.height = 4;
    block.bboxRight = block.bboxBottom = 3;
    block.frames = {0};
    datafile::SpriteRecord back = block;
    back.name = "spr_back";
    back.frames = {1};
    datafile::Sprites_AddChunk(file, {block, back}, entries);
}

// Code entries and scripts: the controller's two events, the probe's
// constructor and one script per hook ("cleanup" the one its dispose calls).
enum Code { kCreate, kStep, kProbe, kHookStep, kHookRoomStart, kHookRoomEnd, kHookLayerBegin, kHookLayerEnd, kHookCleanup, kNothing };
constexpr int32_t kConstructorBit = int32_t(0x80000000u);
struct Script {
    const char* name;
    int32_t code;
};
const Script kScripts[] = {{"effect_probe", kProbe | kConstructorBit}, {"scr_step", kHookStep},          {"scr_room_start", kHookRoomStart},
                           {"scr_room_end", kHookRoomEnd},            {"scr_layer_begin", kHookLayerBegin}, {"scr_layer_end", kHookLayerEnd},
                           {"scr_cleanup", kHookCleanup}};

Expr EventVariable(const char* name) { return {std::string("push.v $") + name + "$ {imm=-6 noindex}\n"}; }
Expr Fx() { return Global("fx"); }

std::string ProbeConstructor()
{
    std::string code = Print("hook construct", {});
    const char* members[] = {"step", "room_start", "room_end", "layer_begin", "layer_end", "cleanup"};
    for (int i = 0; i < 6; ++i) {
        code += Call("method", {Call("@@This@@", {}), Int(100001 + i)}).code + "pop.v.v $" + members[i] + "$ {imm=-1 noindex}\n";
    }
    return code + "exit.i\n";
}

std::string ControllerCreate()
{
    std::string code = Store("fx", Call("fx_create", {Str("tint")}));
    code += Print("fx mask", {Call("fx_get_parameter", {Fx(), Str("u_mask")})});
    code += Print("fx name", {Call("fx_get_name", {Fx()})});
    code += Print("fx single", {Call("fx_get_single_layer", {Fx()})});
    code += Do(Call("fx_set_single_layer", {Fx(), Bool(true)}));
    code += Print("fx single", {Call("fx_get_single_layer", {Fx()})});
    code += Print("fx default", {Call("string", {Call("fx_get_parameter", {Fx(), Str("u_tint")})})});
    code += Do(Call("fx_set_parameter", {Fx(), Str("u_tint"), Int(1), Int(2), Int(3), Int(4)}));
    code += Print("fx tint", {Call("string", {Call("fx_get_parameter", {Fx(), Str("u_tint")})})});
    code += Do(Call("fx_set_parameter", {Fx(), Str("nope"), Int(5)}));
    code += Print("fx nope", {Call("fx_get_parameter", {Fx(), Str("nope")})});
    // A member of the host that is no parameter stays as it was.
    code += Do(Call("fx_set_parameter", {Fx(), Str("qnAffectsSingleLayerOnly"), Int(0)}));
    code += Print("fx single", {Call("fx_get_single_layer", {Fx()})});
    code += Store("params", Call("fx_get_parameters", {Fx()}));
    code += Print("fx params", {Call("instanceof", {Global("params")}), Call("variable_struct_names_count", {Global("params")})});
    code += Global("params").code + Int(7).code + "pop.v.v $u_tint$ {imm=-9 noindex}\n";
    code += Global("params").code + Int(8).code + "pop.v.v $stranger$ {imm=-9 noindex}\n";
    code += Do(Call("fx_set_parameters", {Fx(), Global("params")}));
    code += Print("fx set", {Call("fx_get_parameter", {Fx(), Str("u_tint")}), Call("fx_get_parameter", {Fx(), Str("stranger")})});
    code += Print("fx names", {Call("string", {Call("fx_get_parameter_names", {Fx()})})});
    code += Print("fx missing", {Call("fx_create", {Str("missing")})});
    // A definition from the info string of a global: the shader of its name.
    const Expr level = Call("@@NewObject@@", {Str("name"), Str("u_level"), Str("type"), Str("float"), Str("elements"), Int(1), Str("default"), Real(0.25)});
    code += Store("glow_info", Call("json_stringify", {Call("@@NewObject@@", {Str("type"), Str("filter"), Str("name"), Str("tinter"),
                                                                              Str("parameters"), Array({level})})}));
    code += Store("glow", Call("fx_create", {Str("glow")}));
    code += Print("fx glow", {Call("fx_get_name", {Global("glow")}), Call("fx_get_parameter", {Global("glow"), Str("u_level")})});
    code += Store("bad_info", Str("not json"));
    code += Store("probe", Call("fx_create", {Str("effect_probe")}));
    code += Print("fx probe", {Call("fx_get_name", {Global("probe")})});
    code += Print("fx layer", {Call("fx_get_name", {Call("layer_get_fx", {Str("Sprites")})}),
                               Call("fx_get_single_layer", {Call("layer_get_fx", {Str("Sprites")})}),
                               Call("fx_get_single_layer", {Call("layer_get_fx", {Str("Fx")})})});
    code += Do(Call("layer_set_fx", {Str("Extra"), Call("layer_get_fx", {Str("Probe")})}));
    code = PrintCaughtMessage(code, Do(Call("layer_clear_fx", {})), "err clear", "end0");
    code = PrintCaughtMessage(code, Do(Call("fx_get_name", {Int(5)})), "err name", "end1");
    code = PrintCaughtMessage(code, Do(Call("fx_set_parameters", {Fx(), Int(5)})), "err params", "end2");
    code = PrintCaughtMessage(code, Do(Call("fx_create", {Str("bad")})), "err info", "end3");
    return code + Store("n", Int(0)) + "exit.i\n";
}

// Frame counter n: the screen at 2, room 1 at 3, the controller's probe
// dropped and collected at 4, the layers' probe switched off at 5 and the
// end at 7.
std::string ControllerStep()
{
    const auto at = [](int frame, const std::string& body) {
        const std::string skip = "not" + std::to_string(frame);
        return Global("n").code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + body + skip + ": ";
    };
    std::string code = Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"});
    code += at(2, Do(Call("screen_save", {Str("shot.png")})));
    code += at(3, Do(Call("room_goto", {Int(1)})));
    code += at(4, Print("drop", {}) + Store("probe", Int(0)) + Do(Call("gc_collect", {})));
    code += at(5, Print("disable", {}) + Do(Call("layer_enable_fx", {Str("Probe"), Bool(false)})));
    code += at(7, Do(Call("game_end", {})));
    return code + "exit.i\n";
}

std::vector<std::string> Codes()
{
    std::vector<std::string> codes(10);
    codes[kCreate] = ControllerCreate();
    codes[kStep] = ControllerStep();
    codes[kProbe] = ProbeConstructor();
    codes[kHookStep] = Print("hook step", {}) + "exit.i\n";
    codes[kHookRoomStart] = Print("hook room_start", {}) + "exit.i\n";
    codes[kHookRoomEnd] = Print("hook room_end", {}) + "exit.i\n";
    codes[kHookLayerBegin] = Print("hook layer_begin", {EventVariable("event_type"), EventVariable("event_number")}) + "exit.i\n";
    codes[kHookLayerEnd] = Print("hook layer_end", {EventVariable("event_type"), EventVariable("event_number")}) + "exit.i\n";
    codes[kHookCleanup] = Print("hook cleanup", {}) + "exit.i\n";
    codes[kNothing] = "exit.i\n";
    return codes;
}

datafile::LayerRecord EffectLayer(const char* name, int32_t id, int32_t type, int32_t depth, const char* effect)
{
    datafile::LayerRecord layer = datafile::LayerOf(name, id, type, depth);
    layer.effectEnabled = true;
    layer.effectType = effect;
    return layer;
}

std::vector<datafile::LayerRecord> FirstRoomLayers()
{
    datafile::LayerRecord back = datafile::LayerOf("Back", 1, 1, 200);
    back.background.sprite = 1;
    back.background.htiled = back.background.vtiled = true;
    datafile::LayerRecord sprites = EffectLayer("Sprites", 2, 3, 100, "tint");
    datafile::LayerSprite block;
    block.sprite = 0;
    block.x = block.y = 4;
    sprites.sprites = {block};
    // Green (0xAABBGGRR) over the definition's red default.
    sprites.params = {{1, "u_tint", "#FF00FF00"}};
    datafile::LayerRecord extra = datafile::LayerOf("Extra", 3, 2, 60);
    extra.effectEnabled = true;
    datafile::LayerRecord probe = EffectLayer("Probe", 4, 2, 50, "effect_probe");
    probe.instances = {100001, 100002, 100003};
    return {back, sprites, extra, probe, EffectLayer("Fx", 5, 6, 0, "invert")};
}

void WriteGame(const std::string& path)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kWidth;
    general.windowHeight = kHeight;
    general.roomOrder = {0, 1};
    AddMinimalGame(file, general);
    AddSprites(file);
    datafile::Shaders_AddChunk(file, {Filter("tinter_shader", kTintText), Filter("invert_shader", kInvertText)});
    // Registered as "tint", the filter is named "tinter" and uses its shader.
    datafile::Effects_AddChunk(file, {{false, "tint", R"({"type": "filter", "name": "tinter", "parameters": [)"
                                                      R"({"name": "u_tint", "type": "float", "elements": 4, "defaults": [1, 0, 0, 1]}, 3,)"
                                                      R"({"name": "u_mask", "type": "sampler", "elements": 1, "default": "spr_block"}]})"},
                                      {true, "", ""},
                                      {false, "broken", "{\"type\": "}});
    datafile::Chunk& scripts = file.Add("SCPT").U32(uint32_t(std::size(kScripts)));
    std::vector<datafile::Label> labels;
    for (size_t i = 0; i < std::size(kScripts); ++i) scripts.Offset(labels.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < std::size(kScripts); ++i) scripts.Mark(labels[i]).String(kScripts[i].name).I32(kScripts[i].code);
    const std::vector<std::string> codes = Codes();
    std::vector<datafile::CodeEntry> entries;
    for (size_t i = 0; i < codes.size(); ++i) entries.push_back({"qnl_Code_" + std::to_string(i), int(i), 1, 0, 0});
    WriteAssembledCode(file, codes, entries, 1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.persistent = true;
    controller.events = {{0, 0, kCreate}, {3, 0, kStep}};
    // Two instances with Draw Begin and Draw End events: those passes walk
    // every layer.
    datafile::ObjectRecord pass;
    pass.name = "obj_pass";
    pass.events = {{8, 72, kNothing}, {8, 73, kNothing}};
    datafile::Objects_AddChunk(file, {controller, pass}, 17);
    datafile::RoomRecord first;
    first.width = kWidth;
    first.height = kHeight;
    first.layerList = true;
    first.layers = FirstRoomLayers();
    first.instances = {PlacedInstance(0, 100001, 0, 0), PlacedInstance(1, 100002, 0, 0), PlacedInstance(1, 100003, 0, 0)};
    datafile::RoomRecord second = first;
    second.name = "room1";
    second.layers = {EffectLayer("Probe", 1, 2, 0, "effect_probe")};
    second.instances = {};
    datafile::Rooms_AddChunk(file, {first, second});
    file.WriteTo(path);
}

class EffectsProgram : public testing::Test {
protected:
    void SetUp() override
    {
        WriteGame(folder.File("game.win"));
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        run = RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    }
    TempFolder folder;
    ProgramRun run;
};

// The tinted block lies over the blue, then everything is inverted: yellow
// where blue was, magenta where the green block was. Neither filter acts in
// the Draw Begin and Draw End passes (a second inversion would undo it).
TEST_F(EffectsProgram, TheSingleLayerTintAndTheWholeTargetInversionShowInTheScreen)
{
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(Image_CountWrong(image, [](int x, int y) { return x >= 4 && x < 8 && y >= 4 && y < 8 ? kMagenta : kYellow; }), 0) << run.output;
}

TEST_F(EffectsProgram, TheFxBuiltInsAnswerAndRaiseTheirErrors)
{
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {
                                             "Malformed parameter in filter/effect tinter",
                                             "JSON parse error in filter/effect definition \"broken\"",
                                             "fx mask 0",
                                             "fx name tinter",
                                             "fx single 0",
                                             "fx single 1",
                                             "fx default [ 1,0,0,1 ]",
                                             "fx tint [ 1,2,3,4 ]",
                                             "fx nope -1",
                                             "fx single 1",
                                             "fx params [[EffectParameterObject]] 2",
                                             "fx set 7 -1",
                                             "fx names [ \"u_tint\",\"u_mask\" ]",
                                             "fx missing -1",
                                             "Info string found for filter/effect \"glow\":",
                                             "fx glow tinter 0.25",
                                             "hook construct",
                                             "fx probe effect_probe",
                                             "fx layer tinter 1 0",
                                             "err clear layer_get_fx() - wrong number of arguments",
                                             "err name fx_get_name() - parameter should be an FX object",
                                             "err params fx_set_parameters() - second parameter should be a parameter struct",
                                             "Info string found for filter/effect \"bad\":",
                                             "not json",
                                             "err info JSON parse error",
                                         }));
}

// Hooks: "step" once a step although two layers hold the probe; the layer
// hooks in each pass that walks the layers, with its event (Draw Begin,
// Draw, Draw End in room 0, the Draw alone in room 1, where no instance
// has the other events); room end before room 1 starts; switched off in
// a step, the effect still draws in that step's frame and not after it,
// yet it still hears the room end at the game's end. The controller's own
// probe, dropped in room 1, has its "cleanup" called by the collection
// that finds it dead; the layers' probes are not disposed at the game's end.
TEST_F(EffectsProgram, HooksRunOncePerStepAroundEachLayerAndAcrossTheRoomChange)
{
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> hooks = LinesStartingWith(run.output, {"hook ", "disable", "drop"});
    std::vector<std::string> frame = {"hook step"};
    for (const char* pass : {"8 72", "8 0", "8 73"}) {
        for (int layer = 0; layer < 2; ++layer) frame.insert(frame.end(), {std::string("hook layer_begin ") + pass, std::string("hook layer_end ") + pass});
    }
    // The two rooms' probes made at the start of play and the controller's
    // own; after the controller's create, the room start once for each of
    // the two layers holding the probe; two drawn frames, then the step of
    // the frame that leaves the room and the room end once a layer.
    std::vector<std::string> expected = {"hook construct", "hook construct", "hook construct", "hook room_start", "hook room_start"};
    for (int drawn = 0; drawn < 2; ++drawn) expected.insert(expected.end(), frame.begin(), frame.end());
    expected.insert(expected.end(), {"hook step", "hook room_end", "hook room_end"});
    ASSERT_GE(hooks.size(), expected.size()) << run.output;
    EXPECT_EQ(std::vector<std::string>(hooks.begin(), hooks.begin() + std::ptrdiff_t(expected.size())), expected) << run.output;
    const std::vector<std::string> rest(hooks.begin() + std::ptrdiff_t(expected.size()), hooks.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"hook room_start", "hook step", "drop", "hook layer_begin 8 0", "hook layer_end 8 0", "hook cleanup",
                                              "hook step", "disable", "hook layer_begin 8 0", "hook layer_end 8 0", "hook room_end"}))
        << run.output;
}

// A damaged definitions chunk fails the load with a line naming it.
TEST(EffectsDamagedData, ACountOffsetOrTextOutsideTheFileFailsTheLoad)
{
    constexpr uint32_t kFar = 0x7FFFFFF0u;
    using Fill = void (*)(datafile::DataFile&, datafile::Chunk&);
    const struct {
        const char* title;
        Fill fill;
        const char* line;
    } kCases[] = {
        {"no count", [](datafile::DataFile&, datafile::Chunk& c) { c.U32(1); }, "FEDS: the chunk of 4 bytes holds no record count"},
        {"more records than offsets", [](datafile::DataFile&, datafile::Chunk& c) { c.U32(1).U32(3).U32(0); },
         "FEDS: 3 definitions do not fit the chunk of 12 bytes"},
        {"a record past the end", [](datafile::DataFile&, datafile::Chunk& c) { c.U32(1).U32(1).U32(kFar); },
         "FEDS: a definition record lies outside the data file"},
        {"a name past the end",
         [](datafile::DataFile& f, datafile::Chunk& c) {
             const datafile::Label record = f.NewLabel();
             c.U32(1).U32(1).Offset(record).Mark(record).U32(kFar).String("{}");
         },
         "FEDS: a definition's name lies outside the data file"},
        {"a text past the end",
         [](datafile::DataFile& f, datafile::Chunk& c) {
             const datafile::Label record = f.NewLabel();
             c.U32(1).U32(1).Offset(record).Mark(record).String("fx").U32(kFar);
         },
         "FEDS: a definition's text lies outside the data file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        datafile::DataFile file;
        AddOneRoomGame(file, kWidth, kHeight);
        c.fill(file, file.Add("FEDS"));
        datafile::Rooms_AddChunk(file, {datafile::RoomRecord{}});
        file.WriteTo(folder.File("game.win"));
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", c.line})) << run.output;
    }
}

} // namespace effects_programs

namespace effects_builtins {

using effects_programs::kConstructorBit;
using effects_programs::kHeight;
using effects_programs::kWidth;

// A room of two layers, "Back" and "Other", whose one instance runs the
// steps in its create event and ends the game; the script "effect_kind"
// (a constructor) keeps the struct it made last in the global "host", so
// the host's members can be read and written.
enum Code { kSteps, kKindConstructor };

struct Step {
    const char* label; // null: the call is only made
    Expr call;
    const char* said; // the error's message, or null when the call answers
    const char* answer = nullptr;
};

ProgramRun RunSteps(std::string code, const std::vector<Step>& steps, std::vector<std::string>* expected)
{
    int tag = 0;
    for (const Step& step : steps) {
        if (step.label == nullptr) {
            code += Do(step.call);
        } else if (step.said != nullptr) {
            code = PrintCaughtMessage(code, Do(step.call), step.label, "end" + std::to_string(tag++));
            expected->push_back(std::string(step.label) + " " + step.said);
        } else {
            code += Print(step.label, {step.call});
            expected->push_back(std::string(step.label) + " " + step.answer);
        }
    }
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    datafile::Chunk& scripts = file.Add("SCPT").U32(1);
    const datafile::Label label = file.NewLabel();
    scripts.Offset(label);
    scripts.Mark(label).String("effect_kind").I32(kKindConstructor | kConstructorBit);
    WriteAssembledCode(file, {code + Do(Call("game_end", {})) + "exit.i\n", Store("host", Call("@@This@@", {})) + "exit.i\n"},
                       {{"qnl_Code_0", 0, 1, 0, 0}, {"qnl_Code_1", 1, 1, 0, 0}}, 1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, kSteps}};
    datafile::Objects_AddChunk(file, {controller}, 17);
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    room.layerList = true;
    room.layers = {datafile::LayerOf("Back", 1, 2, 100), datafile::LayerOf("Other", 2, 2, 50)};
    room.instances = {PlacedInstance(0, 100001, 0, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors", "-noaudio"});
}

// The fx built-ins over a script effect whose definition comes from an info
// string, and the layer-fx built-ins over the room's layers: each answer or
// message in order; the single-layer state is the host's own member, a
// 32-bit integer from the start as the setter leaves it.
TEST(EffectsBuiltinsProgram, AnswerAndRaiseAsScriptsExpect)
{
    const Expr fx = Global("fx"), plain = Global("plain"), single = Member(Global("host"), "qnAffectsSingleLayerOnly");
    const Expr level = Call("@@NewObject@@", {Str("name"), Str("g_level"), Str("type"), Str("float"), Str("elements"), Int(1), Str("default"), Real(0.25)});
    const Expr info = Call("json_stringify", {Call("@@NewObject@@", {Str("type"), Str("effect"), Str("name"), Str("kind"), Str("scriptname"),
                                                                       Str("effect_kind"), Str("parameters"), Array({level})})});
    const std::vector<Step> steps = {
        {"new single", Call("fx_get_single_layer", {fx}), nullptr, "0"},
        {"new single member", single, nullptr, "0"},
        {"new single kind", Call("typeof", {single}), nullptr, "int32"},

        {"name", Call("fx_get_name", {fx}), nullptr, "kind"},
        {"level default", Call("fx_get_parameter", {fx, Str("g_level")}), nullptr, "0.25"},
        {nullptr, Call("fx_set_parameter", {fx, Str("g_level"), Int(3)}), nullptr},
        {"one value", Call("fx_get_parameter", {fx, Str("g_level")}), nullptr, "3"},
        {nullptr, Call("fx_set_single_layer", {fx, Bool(true)}), nullptr},
        {"set single", Call("fx_get_single_layer", {fx}), nullptr, "1"},
        {"set single member", single, nullptr, "1"},
        {"set single kind", Call("typeof", {single}), nullptr, "int32"},
        {nullptr, Call("variable_struct_set", {Global("host"), Str("qnAffectsSingleLayerOnly"), Int(0)}), nullptr},
        {"host member read", Call("fx_get_single_layer", {fx}), nullptr, "0"},
        {"create of no script", Call("fx_create", {Str("effect_none")}), nullptr, "-1"},
        {"default names", Call("fx_get_parameter_names", {plain}), nullptr, "-1"},
        {"default parameters", Call("fx_get_parameters", {plain}), nullptr, "-1"},
        {"create none", Call("fx_create", {}), "fx_create() - wrong number of arguments"},
        {"set two", Call("fx_set_parameter", {fx, Str("g_level")}), "fx_set_parameter() - wrong number of arguments"},
        {"set of a number", Call("fx_set_parameter", {Int(5), Str("g_level"), Int(1)}), "fx_set_parameter() - first parameter should be an FX object"},
        {"get of a number", Call("fx_get_parameter", {Int(5), Str("g_level")}), "fx_get_parameter() - first parameter should be an FX object"},
        {"names of a number", Call("fx_get_parameter_names", {Int(5)}), "fx_get_parameter_names() - parameter should be an FX object"},
        {"parameters of a number", Call("fx_get_parameters", {Int(5)}), "fx_get_parameters() - parameter should be an FX object"},
        {"single of a number", Call("fx_get_single_layer", {Int(5)}), "fx_get_single_layer() - parameter should be an FX object"},
        {"set single one", Call("fx_set_single_layer", {fx}), "fx_set_single_layer() - wrong number of arguments"},
        {"set parameters of a number", Call("fx_set_parameters", {Int(5), fx}), "fx_set_parameters() - first parameter should be an FX object"},
        {"enabled of none", Call("layer_fx_is_enabled", {Str("nothing")}), nullptr, "1"},
        {"get of none", Call("layer_get_fx", {Str("nothing")}), nullptr, "-1"},
        {"get of a plain layer", Call("layer_get_fx", {Str("Other")}), nullptr, "-1"},
        {nullptr, Call("layer_set_fx", {Str("BACK"), fx}), nullptr},
        {"get by other case", Same(Call("layer_get_fx", {Str("back")}), fx), nullptr, "1"},
        {"get by id", Same(Call("layer_get_fx", {Call("layer_get_id", {Str("Back")})}), fx), nullptr, "1"},
        {nullptr, Call("layer_enable_fx", {Str("Back"), Bool(false)}), nullptr},
        {"enabled after off", Call("layer_fx_is_enabled", {Str("Back")}), nullptr, "0"},
        {nullptr, Call("layer_clear_fx", {Str("Back")}), nullptr},
        {"get after clear", Call("layer_get_fx", {Str("Back")}), nullptr, "-1"},
        {"set a number", Call("layer_set_fx", {Str("nothing"), Int(5)}), "layer_set_fx() - second parameter should be an FX object"},
        {"set one", Call("layer_set_fx", {Str("Back")}), "layer_set_fx() - wrong number of arguments"},
        {"get none", Call("layer_get_fx", {}), "layer_get_fx() - wrong number of arguments"},
        {"enable one", Call("layer_enable_fx", {Str("Back")}), "layer_enable_fx() - wrong number of arguments"},
        {"is enabled none", Call("layer_fx_is_enabled", {}), "layer_fx_is_enabled() - wrong number of arguments"},
    };
    std::vector<std::string> expected;
    const std::string setup =
        Store("plain", Call("fx_create", {Str("effect_kind")})) + Store("kindfx_info", info) + Store("fx", Call("fx_create", {Str("kindfx")}));
    const ProgramRun run = RunSteps(setup, steps, &expected);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

} // namespace effects_builtins
