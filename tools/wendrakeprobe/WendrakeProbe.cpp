#include "wendrakeprobe/WendrakeProbe.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_VariableAccess.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Module.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/CaptureDevice.h"
#include "platform/Console.h"
#include "shader/Effect_Instance.h"
#include "shader/Shader_Main.h"
#include "shader/Shader_Native.h"
#include "variable/Variable_BuiltIn.h"

namespace {

using namespace wendrake;
using namespace wendrakeprobe;

NameSlotRecord s_hits = {"hits", -1};
NameSlotRecord s_uses = {"uses", -1};

// A built-in by name, as the plan names them.
Value CallNamed(CInstance* self, const char* name, std::initializer_list<Value> args)
{
    // The built-in takes an array of pointers, so argv points straight at the values of the list.
    // The elements of an initializer list are const, hence the cast; they live until the caller's
    // full expression ends, which outlasts the call.
    std::vector<RValue*> argv;
    for (const Value& arg : args) argv.push_back(const_cast<RValue*>(&arg.v));
    Value result;
    // The same instance serves as self and other. The index from Function_Find is passed on
    // unchecked, so a name that comes from the plan is tested by ProbeEndStep before it gets this
    // far.
    CallBuiltinByIndex(self, self, result.v, int32_t(argv.size()), Function_Find(name), argv.data());
    return result;
}

// A value as the game's own "string" built-in writes it, so printed numbers have the format the
// game would show. The std::string is built while the converted value is still alive.
std::string Text(CInstance* self, const Value& value)
{
    const Value text = CallNamed(self, "string", {value});
    return Value_GetStringText(&text.v);
}

// A word is a number when strtod reads it to its very end, and text otherwise: "12" and "-0.5"
// become numbers, "12a" stays text. Whatever strtod accepts counts, so "0x10" is 16 and "inf" or
// "nan" are numbers too.
Value Word(const std::string& word)
{
    char* end = nullptr;
    const double number = std::strtod(word.c_str(), &end);
    // For an empty word strtod stops at once on the closing zero, which would pass for a number
    // read to its end; the first test keeps it as text.
    if (!word.empty() && *end == 0) return Value(number);
    Value text;
    Value_InitStringCopy(&text.v, word.c_str());
    return text;
}

// One line of the plan. "30 set global score 5" gives frame 30, command "set" and the words
// "global", "score" and "5"; what the words mean depends on the command.
struct PlanLine {
    int32_t frame;
    std::string command;
    std::vector<std::string> words;
};

// Without the environment variable, or with a file that can't be opened, the plan is empty and the
// probe's events do nothing but count frames.
std::vector<PlanLine> ReadPlan()
{
    std::vector<PlanLine> plan;
    const char* file = std::getenv("WENDRAKE_PROBE_PLAN");
    if (file == nullptr) return plan;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        PlanLine entry;
        // A line that does not start with a whole number and a command is dropped, so blank lines
        // and remarks can stand in a plan.
        if (!(words >> entry.frame >> entry.command)) continue;
        for (std::string word; words >> word;) entry.words.push_back(word);
        plan.push_back(std::move(entry));
    }
    return plan;
}

// "global", "global.<a>.<b>..." (the struct a global holds, and its
// members' structs), "fx:<layer>" (the struct of the layer's effect),
// "<object>" or "<object>:<n>".
bool IsGlobal(const std::string& target) { return target == "global"; }
bool IsEffect(const std::string& target) { return target.starts_with("fx:"); }
Value EffectStruct(CInstance* self, const std::string& target)
{
    // The layer goes through Word after "fx:" is cut off, so it may be given by name or by number.
    const Value effect = CallNamed(self, "layer_get_fx", {Word(target.substr(3))});
    Value host;
    // Where the effect has no host object, the value keeps its default state and is returned like
    // that.
    if (ZBObjectBase* object = EffectInstance_GetHost(effect.v)) Value_InitObject(&host.v, object);
    return host;
}
// Resolves a target to what holds its variables. "global.a.b" reads the global a and then follows
// the member b of that struct; "12:1" is the second instance of object 12, since instances count
// from 0, and "12" alone is the first.
Value Instance(CInstance* self, const std::string& target)
{
    if (target.starts_with("global.")) {
        std::istringstream path(target.substr(7));
        std::string name;
        std::getline(path, name, '.');
        Value at = CallNamed(self, "variable_global_get", {Word(name)});
        while (std::getline(path, name, '.')) at = CallNamed(self, "variable_struct_get", {at, Word(name)});
        return at;
    }
    const size_t colon = target.find(':');
    // Without a colon the position is npos and substr takes the whole word, so both forms share
    // this line.
    const int32_t object = std::atoi(target.substr(0, colon).c_str());
    const int32_t n = colon == std::string::npos ? 0 : std::atoi(target.substr(colon + 1).c_str());
    return CallNamed(self, "instance_find", {object, n});
}

// Picks the getter that fits the target. "global" and "fx:" must be sorted out before the last
// line, because Instance would read them as object numbers. SetVariable makes the same choice for
// writing, so a new kind of target needs a branch in both.
Value ReadVariable(CInstance* self, const std::string& target, const std::string& name)
{
    const Value key = Word(name);
    if (IsGlobal(target)) return CallNamed(self, "variable_global_get", {key});
    if (target.starts_with("global.")) return CallNamed(self, "variable_struct_get", {Instance(self, target), key});
    if (IsEffect(target)) return CallNamed(self, "variable_struct_get", {EffectStruct(self, target), key});
    return CallNamed(self, "variable_instance_get", {Instance(self, target), key});
}

// Writes one line for the whole target, for example "probe 12 global score=5". The words after the
// first are variable names; without them the line ends after the target.
void Print(CInstance* self, int32_t frame, const PlanLine& line)
{
    std::string out = "probe " + std::to_string(frame) + " " + line.words[0];
    for (size_t i = 1; i < line.words.size(); ++i) out += " " + line.words[i] + "=" + Text(self, ReadVariable(self, line.words[0], line.words[i]));
    g_OutputConsole.Output("%s\n", out.c_str());
}

// The words from the third on as one text, a blank between each two.
Value JsonValue(CInstance* self, const PlanLine& line)
{
    std::string text;
    // The plan was split at blanks, so the JSON is put together again here. A run of several
    // blanks in the file comes back as a single one, also inside a JSON string.
    for (size_t i = 2; i < line.words.size(); ++i) text += (i > 2 ? " " : "") + line.words[i];
    Value json;
    // Made a string directly rather than through Word, which would turn a text such as "5" into a
    // number before json_parse sees it.
    Value_InitStringCopy(&json.v, text.c_str());
    return CallNamed(self, "json_parse", {json});
}

// The value comes in ready-made, so "set" and "json" share the choice of target and differ just in
// how they read the words after the variable.
void SetVariable(CInstance* self, const PlanLine& line, const Value& value)
{
    const Value key = Word(line.words[1]);
    if (IsGlobal(line.words[0])) CallNamed(self, "variable_global_set", {key, value});
    else if (line.words[0].starts_with("global.")) CallNamed(self, "variable_struct_set", {Instance(self, line.words[0]), key, value});
    else if (IsEffect(line.words[0])) CallNamed(self, "variable_struct_set", {EffectStruct(self, line.words[0]), key, value});
    else CallNamed(self, "variable_instance_set", {Instance(self, line.words[0]), key, value});
}

// "{<name>=<value>,...}" is a struct of those members, "=<target>/<variable>"
// what the variable holds, any other word as Word reads it.
Value Argument(CInstance* self, const std::string& word)
{
    const size_t slash = word.find('/');
    // For "=12:1/hp" the slash is at 5, so the target is the four characters "12:1" and the
    // variable is "hp". The first slash splits the word; without one it falls through to the tests
    // below.
    if (word.starts_with("=") && slash != std::string::npos) return ReadVariable(self, word.substr(1, slash - 1), word.substr(slash + 1));
    // "{}" passes and gives a struct without members. Since the plan splits at blanks, a struct
    // has to be written without any.
    if (word.size() < 2 || word.front() != '{' || word.back() != '}') return Word(word);
    const Value members = CallNamed(self, "@@NewQNLObject@@", {});
    std::istringstream list(word.substr(1, word.size() - 2));
    for (std::string member; std::getline(list, member, ',');) {
        const size_t equals = member.find('=');
        // Member values go through Word, so they are numbers or text; "{a=1,b=x}" gives a the
        // number 1 and b the text "x". A part without an equals sign is left out.
        if (equals != std::string::npos) CallNamed(self, "variable_struct_set", {members, Word(member.substr(0, equals)), Word(member.substr(equals + 1))});
    }
    return members;
}

// The game's script "qnl_Script_<name>" with the words as arguments.
void CallScriptNamed(CInstance* self, const std::string& name, const std::vector<std::string>& words, size_t first)
{
    const int32_t code = Wendrake_FindCode(("qnl_Script_" + name).c_str());
    // A name the game's table doesn't have does nothing and prints nothing.
    if (code < 0) return;
    std::vector<Value> args;
    for (size_t i = first; i < words.size(); ++i) args.push_back(Argument(self, words[i]));
    // The pointers are taken in a second pass, once args has its final size: a push_back that
    // grows the vector moves the values, and pointers taken earlier would dangle. The other
    // handlers that build argv from a vector keep the same order.
    std::vector<RValue*> argv;
    for (Value& arg : args) argv.push_back(&arg.v);
    Value result;
    // The index came from the game's own table, so the function is fetched from that table as
    // well. The script's result is dropped.
    Compiled_AsScript(Wendrake_GetModule().functions[code].code)(self, self, result.v, int32_t(argv.size()), argv.data());
}

// The target's method of that name, else the game's script "qnl_Script_<name>".
void CallFunction(CInstance* self, const PlanLine& line)
{
    const Value target = Instance(self, line.words[0]);
    // A struct can act as self directly, through its object; for other values the instance is
    // looked up. The method or script then runs with this as both self and other.
    CInstance* as = Value_Kind(&target.v) == VALUE_OBJECT ? AsInstance(target.v.obj) : AsInstance(Value_GetInstance(&target.v));
    const Value method = ReadVariable(self, line.words[0], line.words[1]);
    if (Method_FromValue(method.v) == nullptr) {
        // The script's arguments start at the third word, as the method's do below.
        CallScriptNamed(as, line.words[1], line.words, 2);
        return;
    }
    std::vector<Value> args;
    for (size_t i = 2; i < line.words.size(); ++i) args.push_back(Argument(self, line.words[i]));
    std::vector<RValue*> argv;
    for (Value& arg : args) argv.push_back(&arg.v);
    Value result;
    Method_CallValue(as, as, result.v, int32_t(argv.size()), method.v, argv.data());
}

// With the words "3" and "7" this prints how many instances of objects 3 and 7 exist, as "probe
// <frame> count 3=.. 7=..".
void Count(CInstance* self, int32_t frame, const PlanLine& line)
{
    std::string out = "probe " + std::to_string(frame) + " count";
    for (const std::string& object : line.words) out += " " + object + "=" + Text(self, CallNamed(self, "instance_number", {Word(object)}));
    g_OutputConsole.Output("%s\n", out.c_str());
}

// A built-in by name with its arguments, and what it gives.
void CallBuiltin(CInstance* self, int32_t frame, const PlanLine& line)
{
    // Words go through Argument here rather than Word, so a built-in can be handed a struct or the
    // value a variable holds.
    std::vector<Value> args;
    for (size_t i = 1; i < line.words.size(); ++i) args.push_back(Argument(self, line.words[i]));
    std::vector<RValue*> argv;
    for (Value& arg : args) argv.push_back(&arg.v);
    Value result;
    CallBuiltinByIndex(self, self, result.v, int32_t(argv.size()), Function_Find(line.words[0].c_str()), argv.data());
    g_OutputConsole.Output("probe %d builtin %s=%s\n", frame, line.words[0].c_str(), Text(self, result).c_str());
}

// identity <target>/<variable>...: each struct's number and its static
// object's number, numbered in order of first appearance from 0.
void Identity(CInstance* self, int32_t frame, const PlanLine& line)
{
    // The position in this list is the number. It starts empty for every "identity" line, so
    // numbers can be compared within a line but not between two lines.
    std::vector<const void*> seen;
    auto number = [&seen](const void* object) {
        const auto at = std::find(seen.begin(), seen.end(), object);
        if (at != seen.end()) return int(at - seen.begin());
        seen.push_back(object);
        return int(seen.size() - 1);
    };
    std::string out = "probe " + std::to_string(frame) + " identity";
    for (const std::string& word : line.words) {
        const Value value = Argument(self, "=" + word), statics = CallNamed(self, "static_get", {value});
        // Both must be structs: a value without a static struct prints "none" and uses up no
        // number.
        const bool structs = Value_Kind(&value.v) == VALUE_OBJECT && Value_Kind(&statics.v) == VALUE_OBJECT;
        if (!structs) {
            out += " " + word + "=none";
            continue;
        }
        // Numbered in a statement of its own so that the struct comes before its static object;
        // inside one expression the order of the two calls would be open. Two different structs
        // with the same static object print "0/1" and "2/1".
        const int own = number(value.v.obj);
        out += " " + word + "=" + std::to_string(own) + "/" + std::to_string(number(statics.v.obj));
    }
    g_OutputConsole.Output("%s\n", out.c_str());
}

void Vertices(CInstance* self, int32_t frame, const PlanLine& line)
{
    std::string out = "probe " + std::to_string(frame) + " vertices";
    for (size_t i = 1; i < line.words.size(); ++i)
        out += " " + line.words[i] + "=" + Text(self, CallNamed(self, "vertex_get_number", {ReadVariable(self, line.words[0], line.words[i])}));
    g_OutputConsole.Output("%s\n", out.c_str());
}

// A texel of the surface a member holds, as surface_getpixel_ext gives it
// (alpha, blue, green, red from the high byte down).
void Pixel(CInstance* self, int32_t frame, const PlanLine& line)
{
    // The four words are target, variable, x and y. An opaque red texel is 0xFF0000FF, which is
    // 4278190335 in decimal.
    const Value surface = ReadVariable(self, line.words[0], line.words[1]);
    const Value texel = CallNamed(self, "surface_getpixel_ext", {surface, Word(line.words[2]), Word(line.words[3])});
    g_OutputConsole.Output("probe %d pixel %s=%s\n", frame, line.words[1].c_str(), Text(self, texel).c_str());
}

// View 0's camera: "probe <frame> view x=.. y=.. w=.. h=.. angle=..".
void View(CInstance* self, int32_t frame)
{
    Value camera;
    // view_camera is an array among the built-in variables, so it is read through the variable
    // getter with index 0 and not by a function call.
    Variable_BuiltIn_Get(self, var::view_camera.id, 0, &camera.v);
    std::string out = "probe " + std::to_string(frame) + " view";
    const char* const kParts[][2] = {{"x", "camera_get_view_x"}, {"y", "camera_get_view_y"}, {"w", "camera_get_view_width"},
                                     {"h", "camera_get_view_height"}, {"angle", "camera_get_view_angle"}};
    for (const auto& part : kParts) out += std::string(" ") + part[0] + "=" + Text(self, CallNamed(self, part[1], {camera}));
    g_OutputConsole.Output("%s\n", out.c_str());
}

// The sounds of the list that are playing now.
void Playing(CInstance* self, int32_t frame, const PlanLine& line)
{
    // Sounds that are silent are left out instead of being marked, so the line ends after
    // "playing" when none of them is heard.
    std::string out = "probe " + std::to_string(frame) + " playing";
    for (const std::string& sound : line.words)
        if (CallNamed(self, "audio_is_playing", {Word(sound)}).Truth()) out += " " + sound;
    g_OutputConsole.Output("%s\n", out.c_str());
}

// array <target> <variable> <value>...: a new array of the values.
void SetArray(CInstance* self, const PlanLine& line)
{
    // Starts with length 0 and grows by one push per word, so a line without values sets an empty
    // array.
    Value array = CallNamed(self, "array_create", {0});
    for (size_t i = 2; i < line.words.size(); ++i) CallNamed(self, "array_push", {array, Word(line.words[i])});
    const Value key = Word(line.words[1]);
    if (IsGlobal(line.words[0])) CallNamed(self, "variable_global_set", {key, array});
    else CallNamed(self, "variable_instance_set", {Instance(self, line.words[0]), key, array});
}

// "create <object> <x> <y> [<variable> <value>]": on the "Instances" layer,
// the variable set before its Create runs.
void Create(CInstance* self, const PlanLine& line)
{
    Value variables;
    // ProbeEndStep lets through lines of three or five words. With three, the struct argument is
    // still passed, in its default state.
    if (line.words.size() == 5) {
        variables = CallNamed(self, "@@NewQNLObject@@", {});
        CallNamed(self, "variable_struct_set", {variables, Word(line.words[3]), Word(line.words[4])});
    }
    // The plan names the object first, but the built-in wants x, y, layer, object and then the
    // variables, hence the order of the indices.
    CallNamed(self, "instance_create_layer", {Word(line.words[1]), Word(line.words[2]), Word("Instances"), Word(line.words[0]), variables});
}

// The tiny old/new pair a "shade" line draws: old red and yellow columns,
// new blue and cyan rows, each with a white 4 x 4 marker at its top left
// (so a picture turned over shows it elsewhere).
constexpr int32_t kPairWidth = 32, kPairHeight = 18;

// The old picture is at 0 and the new one at 1. The value -1 stands for a surface not made yet.
Value s_pair[2] = {Value(-1.0), Value(-1.0)};

// Makes a picture on first use and hands back the same surface later. Surfaces can be lost while
// the game runs, so their existence is tested on each call and a lost one is drawn again.
Value PairSurface(CInstance* self, bool newRoom)
{
    Value& surface = s_pair[newRoom ? 1 : 0];
    if (CallNamed(self, "surface_exists", {surface}).Truth()) return surface;
    surface = CallNamed(self, "surface_create", {Value(kPairWidth), Value(kPairHeight)});
    CallNamed(self, "surface_set_target", {surface});
    // Colours have blue in the high byte and red in the low one, so red is 0x0000FF.
    const double kRed = 0x0000FF, kYellow = 0x00FFFF, kBlue = 0xFF0000, kCyan = 0xFFFF00, kWhite = 0xFFFFFF;
    CallNamed(self, "draw_clear", {Value(newRoom ? kBlue : kRed)});
    // The old picture is 32 wide, so at is 8 and 24: yellow fills columns 8 to 15 and 24 to 31.
    // The new one is 18 high, so at is 8 alone and cyan fills rows 8 to 13, with blue above and
    // below.
    for (int32_t at = 8; at < (newRoom ? kPairHeight : kPairWidth); at += 16) {
        const Value colour(newRoom ? kCyan : kYellow);
        const double x1 = newRoom ? 0 : at, y1 = newRoom ? at : 0;
        // A filled rectangle takes the pixels whose centres lie inside it.
        const double x2 = newRoom ? kPairWidth : at + 8, y2 = newRoom ? at + 6 : kPairHeight;
        CallNamed(self, "draw_rectangle_colour", {Value(x1), Value(y1), Value(x2), Value(y2), colour, colour, colour, colour, Value(false)});
    }
    const Value white(kWhite);
    // Drawn after the stripes, so that none of them can cover the marker.
    CallNamed(self, "draw_rectangle_colour", {Value(0), Value(0), Value(4), Value(4), white, white, white, white, Value(false)});
    CallNamed(self, "surface_reset_target", {});
    return surface;
}

// The counterpart of CallNamed for arguments whose number is known at run time, such as the values
// of a uniform.
Value CallNamedList(CInstance* self, const char* name, std::vector<Value>& args)
{
    std::vector<RValue*> argv;
    for (Value& arg : args) argv.push_back(&arg.v);
    Value result;
    CallBuiltinByIndex(self, self, result.v, int32_t(argv.size()), Function_Find(name), argv.data());
    return result;
}

// One "<uniform>=<v>[,<v>...]", "#<uniform>=<n>" or
// "@<sampler>=old|new|none|<sprite>" (none: the stage left empty).
void ShadeInput(CInstance* self, const Value& shader, const std::string& input)
{
    const size_t equals = input.find('=');
    // A word without an equals sign is passed over.
    if (equals == std::string::npos) return;
    const std::string value = input.substr(equals + 1);
    if (input[0] == '@') {
        const Value stage = CallNamed(self, "shader_get_sampler_index", {shader, Word(input.substr(1, equals - 1))});
        const Value texture = value == "none"                   ? Value(-1.0)
                              : value == "old" || value == "new" ? CallNamed(self, "surface_get_texture", {PairSurface(self, value == "new")})
                                                                 : CallNamed(self, "sprite_get_texture", {Word(value), Value(0)});
        CallNamed(self, "texture_set_stage", {stage, texture});
        return;
    }
    const bool integer = input[0] == '#';
    // The first argument is the uniform's handle and the values follow, so "u_grid=7,7" becomes a
    // call with three arguments. For "#u_mode=3" the equals sign is at 7, and the name is the six
    // characters from 1 on.
    std::vector<Value> args = {CallNamed(self, "shader_get_uniform", {shader, Word(input.substr(integer ? 1 : 0, equals - (integer ? 1 : 0)))})};
    std::istringstream numbers(value);
    for (std::string number; std::getline(numbers, number, ',');) args.push_back(Word(number));
    CallNamedList(self, integer ? "shader_set_uniform_i" : "shader_set_uniform_f", args);
}

// The capture back end, when the run draws with it.
CCaptureDevice* Capture() { return dynamic_cast<CCaptureDevice*>(g_pGraphicsDevice); }

// Formats count four-byte words starting at data, joined by commas. Floats are written with %g, so
// six significant digits: 0.785398.
std::string Numbers(const uint8_t* data, int32_t count, bool integers)
{
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        char text[32];
        int32_t word;
        float real;
        // The buffer is plain bytes with no promise of alignment, so the words are copied out
        // rather than read through a cast pointer.
        std::memcpy(&word, data + 4 * i, 4);
        std::memcpy(&real, data + 4 * i, 4);
        if (integers) std::snprintf(text, sizeof text, "%d", word);
        else std::snprintf(text, sizeof text, "%g", double(real));
        out += (i > 0 ? "," : "") + std::string(text);
    }
    return out;
}

// A uniform's value in the batch's copy of its constant buffer; "unbound"
// when the draw bound none there.
std::string UniformInBatch(const CaptureBatch& batch, const NativeShader& pair, const ShaderUniform& u)
{
    const ShaderConstantBuffer& buffer = pair.buffers[u.buffer];
    // Vertex and pixel buffers share one array of bindings, the pixel stage's starting at
    // DEVICE_PIXEL_BINDING_BASE, so slot 0 of the two stages lands in different places.
    const int32_t binding = buffer.slot + (buffer.stage == 1 ? DEVICE_PIXEL_BINDING_BASE : 0);
    // The whole uniform has to lie within the bytes the batch kept: three columns at offset 16
    // need at least 28 bytes.
    if (binding < 0 || binding >= CAPTURE_BINDINGS || u.offset + 4 * u.columns > batch.constantBytes[binding]) return "unbound";
    return Numbers(batch.constants + batch.constantOffset[binding] + u.offset, u.columns, u.type == 1 || u.type == 2);
}

// A stage as the batch found it: "<device texture>/<linear|point>/<repeat|clamp>",
// the texture "white" where a cleared stage samples the white texture.
std::string StageInBatch(const CaptureBatch& batch, int32_t stage)
{
    if (stage < 0 || stage >= CAPTURE_STAGES) return "none";
    const CaptureStage& s = batch.stages[stage];
    // Recognised by comparing device texture numbers, which is possible once the white texture
    // exists on the device.
    const bool white = g_WhiteTexture != nullptr && g_WhiteTexture->device != nullptr && s.texture == g_WhiteTexture->device->texture;
    // "repeat" and "clamp" speak for the U direction alone; V is not looked at.
    const bool linear = (s.sampler.filter & 0x14) != 0, repeat = s.sampler.addressU == DEVICE_ADDRESS_WRAP;
    return (white ? std::string("white") : std::to_string(s.texture)) + (linear ? "/linear" : "/point") + (repeat ? "/repeat" : "/clamp");
}

// uniforms <shader>[:<n>] <uniform|@sampler|!blend>...: the n-th (from 0)
// batch the shader's program drew since the last End Step, what its
// uniforms held, its samplers' stages and whether it blended ("on", "off").
void Uniforms(int32_t frame, const PlanLine& line)
{
    // "53:1" asks for the second batch of shader 53, and "53" for its first; atoi stops at the
    // colon by itself.
    const size_t colon = line.words[0].find(':');
    Shader* shader = Shader_Get(std::atoi(line.words[0].c_str()));
    int32_t wanted = colon == std::string::npos ? 0 : std::atoi(line.words[0].c_str() + colon + 1);
    // An unknown shader leaves pair null. The loop below then doesn't run, and the line reports
    // batches=0 with "none" for every name.
    const NativeShader* pair = shader != nullptr ? NativeShader_Get(shader->nativeIndex) : nullptr;
    const CCaptureDevice* device = Capture();
    const CaptureBatch* batch = nullptr;
    int32_t batches = 0;
    for (int32_t i = 0; device != nullptr && pair != nullptr && i < device->BatchCount(); ++i) {
        if (device->Batch(i).program != pair->program) continue;
        // The loop goes on after the wanted batch is found, so that the printed count covers all
        // batches of this program.
        if (batches++ == wanted) batch = &device->Batch(i);
    }
    std::string out = "probe " + std::to_string(frame) + " uniforms batches=" + std::to_string(batches);
    for (size_t w = 1; w < line.words.size(); ++w) {
        const std::string& name = line.words[w];
        // "none" stays when there is no such batch or no uniform of that name, unlike "unbound",
        // where the uniform is known but its data isn't in the batch. If the list has the name
        // more than once, the last entry decides.
        std::string value = "none";
        if (batch != nullptr && name[0] == '@') value = StageInBatch(*batch, Shader_GetSamplerIndex(shader, name.c_str() + 1));
        if (batch != nullptr && name == "!blend") value = batch->blend.enable ? "on" : "off";
        for (int32_t u = 0; batch != nullptr && name[0] != '@' && u < pair->uniformCount; ++u)
            if (name == pair->uniforms[u].name) value = UniformInBatch(*batch, *pair, pair->uniforms[u]);
        out += " " + name + "=" + value;
    }
    g_OutputConsole.Output("%s\n", out.c_str());
}

// devtex <builtin> <argument>...: the device texture of the texture the
// built-in gives, 0 when it names none on the device.
void DeviceTexture(CInstance* self, int32_t frame, const PlanLine& line)
{
    std::vector<Value> args;
    for (size_t i = 1; i < line.words.size(); ++i) args.push_back(Argument(self, line.words[i]));
    const Value texture = CallNamedList(self, line.words[0].c_str(), args);
    GRTexture* found = nullptr;
    uint32_t handle = 0;
    // The handle stays 0 unless the value names a texture, that texture has a record and the
    // record has a device side; the tests run in this order because each relies on the one before.
    if (GR_Texture_FromValue(Arg_GetPointerOrNumber(&texture.v, 0), &found) && found != nullptr && found->device != nullptr) handle = found->device->texture;
    g_OutputConsole.Output("probe %d devtex %s=%u\n", frame, line.words[0].c_str(), handle);
}

const std::vector<PlanLine>& Plan()
{
    // The file is read at the first call and kept, so later changes to it or to the environment
    // variable have no effect on the run.
    static const std::vector<PlanLine> s_plan = ReadPlan();
    return s_plan;
}
// The frame the probe's End Step counts; its Draw runs in the same frame.
int32_t s_frame = 0;

void ProbeDraw(CInstance* self, CInstance*)
{
    StackFrameGuard frame(kProbeCodeNames[kProbeDraw], 1);
    for (const PlanLine& line : Plan()) {
        if (line.frame != s_frame) continue;
        // Drawing commands wait for this event; all other commands run in ProbeEndStep. The
        // script's name is the first word, so its arguments start at index 1.
        if (line.command == "draw" && !line.words.empty()) CallScriptNamed(self, line.words[0], line.words, 1);
        else if (line.command == "shade" && line.words.size() >= 2) WendrakeProbe_Shade(self, line.words);
    }
}

void ProbeEndStep(CInstance* self, CInstance*)
{
    StackFrameGuard frame(kProbeCodeNames[kProbeEndStep], 1);
    // Counted before the lines are looked at, so the first End Step is frame 1 and a line for
    // frame 0 isn't run here.
    ++s_frame;
    // Lines of the same frame run in the order of the file, so a "print" shows what a "set" above
    // it has done.
    for (const PlanLine& line : Plan()) {
        if (line.frame != s_frame) continue;
        // The numbers of words are checked in this chain because the handlers index them without a
        // test; a line with the wrong number matches no branch and is skipped. A "uniforms" line
        // sees the Draw of the frame before: what a "shade" line draws in frame 10 is read in
        // frame 11, before the events are cleared at the end.
        if (line.command == "print" && !line.words.empty()) Print(self, s_frame, line);
        else if (line.command == "set" && line.words.size() == 3) SetVariable(self, line, Word(line.words[2]));
        else if (line.command == "json" && line.words.size() >= 3) SetVariable(self, line, JsonValue(self, line));
        else if (line.command == "call" && line.words.size() >= 2) CallFunction(self, line);
        else if (line.command == "count") Count(self, s_frame, line);
        else if (line.command == "playing") Playing(self, s_frame, line);
        else if (line.command == "vertices" && !line.words.empty()) Vertices(self, s_frame, line);
        else if (line.command == "view") View(self, s_frame);
        else if (line.command == "pixel" && line.words.size() == 4) Pixel(self, s_frame, line);
        else if (line.command == "builtin" && !line.words.empty() && Function_Find(line.words[0].c_str()) >= 0) CallBuiltin(self, s_frame, line);
        else if (line.command == "create" && (line.words.size() == 3 || line.words.size() == 5)) Create(self, line);
        else if (line.command == "array" && line.words.size() >= 2) SetArray(self, line);
        else if (line.command == "identity") Identity(self, s_frame, line);
        else if (line.command == "shot" && line.words.size() == 1) CallNamed(self, "screen_save", {Word(line.words[0])});
        else if (line.command == "surface" && line.words.size() == 3)
            CallNamed(self, "surface_save", {ReadVariable(self, line.words[0], line.words[1]), Word(line.words[2])});
        else if (line.command == "uniforms" && !line.words.empty()) Uniforms(s_frame, line);
        else if (line.command == "devtex" && !line.words.empty() && Function_Find(line.words[0].c_str()) >= 0) DeviceTexture(self, s_frame, line);
        else if (line.command == "end") CallNamed(self, "game_end", {});
    }
    // A capture keeps only what was drawn since the last End Step.
    if (CCaptureDevice* device = Capture()) device->ClearEvents();
}

void CameraCreate(CInstance* self, CInstance*)
{
    StackFrameGuard frame(kProbeCodeNames[kCameraCreate], 1);
    Value camera;
    Variable_BuiltIn_Get(self, var::view_camera.id, 0, &camera.v);
    // Keeps view 0's camera, the same one the "view" command reports on.
    Set(self, var::cam_id, camera);
    Set(self, var::poi_zoom_current, 1);
    Set(self, var::run_zoom_current, 1);
    Set(self, var::shake_decay, 0.88);
    Set(self, var::shake_intensity, 0);
    Set(self, var::shake_timer, 0);
}

void SwordFlyCreate(CInstance* self, CInstance*)
{
    StackFrameGuard frame(kProbeCodeNames[kSwordFlyCreate], 1);
    // Runs first, so that the state set below stands whatever the parent's Create has put there.
    Call(self, self, fn::event_inherited);
    Value text;
    Value_InitStringCopy(&text.v, "FLY");
    Set(self, var::state, text);
}

RValue* EnemyTakeDamage(CInstance* self, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame(kProbeCodeNames[kEnemyTakeDamage], 1);
    ResultUndefined(result);
    // Adds the amount, not a count of calls: damage of 10 and then 5 leaves 15.
    Add(self, s_hits, Value(Arg(argc, argv, 0)).Real());
    return &result;
}

void EnemyCreate(CInstance* self, CInstance*)
{
    StackFrameGuard frame(kProbeCodeNames[kEnemyCreate], 1);
    // The enemy parent's feedback variables, which its Step and Draw read.
    Call(self, self, fn::event_inherited);
    Value text;
    Value_InitStringCopy(&text.v, "idle");
    Set(self, var::state, text);
    Set(self, var::dmg, 10);
    // Has to be a number before the first call of take_damage, which adds to it.
    Set(self, s_hits, 0);
    // Bound to this instance, so the damage is counted here whoever makes the call.
    Set(self, var::take_damage, Method(EnemyTakeDamage, self));
}

void Uncursed(CInstance* self, CInstance*)
{
    StackFrameGuard frame(kProbeCodeNames[kUncursed], 1);
    Set(self, var::is_cursed, false);
}

void WallCreate(CInstance* self, CInstance*)
{
    StackFrameGuard frame(kProbeCodeNames[kWallCreate], 1);
    Set(self, var::is_static, true);
    Value shape;
    Value_InitStringCopy(&shape.v, "rect");
    Set(self, var::wall_shape, shape);
    Set(self, var::wall_radius, 8);
}

// Counts the call and ignores its arguments; the result is undefined.
RValue* TalkerUse(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame(kProbeCodeNames[kTalkerUse], 1);
    ResultUndefined(result);
    Add(self, s_uses, 1);
    return &result;
}

void TalkerCreate(CInstance* self, CInstance*)
{
    StackFrameGuard frame(kProbeCodeNames[kTalkerCreate], 1);
    Call(self, self, fn::event_inherited);
    // Zeroed before my_script is handed out, because TalkerUse adds to it.
    Set(self, s_uses, 0);
    Set(self, var::my_script, Method(TalkerUse, self));
}

// Runs no inherited Create, so these three variables are all that this event gives the player.
void PlayerCreate(CInstance* self, CInstance*)
{
    StackFrameGuard frame(kProbeCodeNames[kPlayerCreate], 1);
    Set(self, var::move_dir, 0);
    Set(self, var::vsp, 0);
    Value state;
    Value_InitStringCopy(&state.v, "IDLE");
    Set(self, var::state, state);
}

// MakeProbeModule pairs entry i with kProbeCodeNames[i], so the order here must be that of the
// names. Events and scripts take different parameters and are wrapped by different functions.
const CompiledCode kProbeCode[kProbeCodeCount] = {
    Compiled_FromEvent(ProbeEndStep), Compiled_FromEvent(CameraCreate), Compiled_FromEvent(SwordFlyCreate),
    Compiled_FromEvent(EnemyCreate),  Compiled_FromScript(EnemyTakeDamage), Compiled_FromEvent(Uncursed),
    Compiled_FromEvent(WallCreate),   Compiled_FromEvent(PlayerCreate),      Compiled_FromEvent(ProbeDraw),
    Compiled_FromEvent(TalkerCreate), Compiled_FromScript(TalkerUse),
};

// The game's table and records with the probe's after them.
WendrakeModule MakeProbeModule()
{
    // Has to run once: the vectors below are static, and a second call would add the probe's
    // entries to them again. The static in WendrakeProbe_FillModule sees to that.
    const WendrakeModule& game = Wendrake_GetModule();
    // Static because the module returned holds bare pointers into this vector and the next one,
    // which have to outlive the call.
    static std::vector<CompiledFunctionEntry> s_functions(game.functions, game.functions + game.functionCount);
    // Added at the end, so the game's functions keep their indices.
    for (int32_t i = 0; i < kProbeCodeCount; ++i) s_functions.push_back({kProbeCodeNames[i], kProbeCode[i], nullptr});
    // The stand-ins' own variables are instance variables like the game's:
    // they join its sorted names, ahead of the engine's.
    static std::vector<NameSlotRecord*> s_variables(game.variables, game.variables + game.instanceVariableCount);
    s_variables.push_back(&s_hits);
    s_variables.push_back(&s_uses);
    // Sorted again after the two names were added, without regard to case. The sort covers the
    // instance variables alone, as the engine's are not in the vector yet.
    std::sort(s_variables.begin(), s_variables.end(), [](const NameSlotRecord* a, const NameSlotRecord* b) { return strcasecmp(a->name, b->name) < 0; });
    // Taken between the two groups: it marks where the instance variables end and the engine's
    // begin.
    const int32_t instanceCount = int32_t(s_variables.size());
    for (NameSlotRecord** r = game.variables + game.instanceVariableCount; *r != nullptr; ++r) s_variables.push_back(*r);
    // The table ends with a null, as the game's does; the loop above relies on that end and has
    // not copied it.
    s_variables.push_back(nullptr);
    // Starts as a copy, so the fields not replaced below remain the game's.
    WendrakeModule probe = game;
    probe.functions = s_functions.data();
    probe.functionCount = int32_t(s_functions.size());
    probe.variables = s_variables.data();
    probe.instanceVariableCount = instanceCount;
    return probe;
}

} // namespace

bool WendrakeProbe_FillModule(CompiledModuleInfo* info)
{
    // Built at the first call and kept for the rest of the run.
    static const WendrakeModule s_module = MakeProbeModule();
    Wendrake_FillFrom(info, s_module);
    return true;
}

// A transition's frame straight through its program, over the new picture
// stretched across the GUI, as the transition draws its capture over the
// new room's world.
void WendrakeProbe_Shade(CInstance* self, const std::vector<std::string>& words)
{
    // The first word is the shader, the second the picture to draw and the rest are inputs.
    const Value size[2] = {CallNamed(self, "display_get_gui_width", {}), CallNamed(self, "display_get_gui_height", {})};
    // Drawn before the shader is set, so the background shows the new picture as it is.
    CallNamed(self, "draw_surface_stretched", {PairSurface(self, true), Value(0), Value(0), size[0], size[1]});
    const Value shader = Word(words[0]);
    // A negative shader draws the chosen picture without any program and ignores the inputs: "-1
    // old" simply covers the new picture with the old one.
    const bool plain = shader.Real() < 0;
    if (!plain) CallNamed(self, "shader_set", {shader});
    // The inputs come after shader_set, because uniforms are set on the shader that is current.
    for (size_t i = 2; i < words.size() && !plain; ++i) ShadeInput(self, shader, words[i]);
    // Any second word other than "new" chooses the old picture.
    CallNamed(self, "draw_surface_stretched", {PairSurface(self, words[1] == "new"), Value(0), Value(0), size[0], size[1]});
    if (!plain) CallNamed(self, "shader_reset", {});
}

// Frees whichever of the two pictures exist. Going back to -1 lets PairSurface make them afresh if
// another "shade" line follows.
void WendrakeProbe_FreePair(CInstance* self)
{
    for (Value& surface : s_pair) {
        if (CallNamed(self, "surface_exists", {surface}).Truth()) CallNamed(self, "surface_free", {surface});
        surface = Value(-1.0);
    }
}
