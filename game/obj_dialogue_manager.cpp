// obj_dialogue_manager: plays one conversation, a node at a time, in a box
// over the lower half of the view. It lives exactly while its conversation
// runs: while it exists the player ignores its controls and no interactable
// offers its prompt, so every way out of a conversation destroys it.
//
// Texts count characters, not bytes: the lines are UTF-8 Russian, and the
// string built-ins work on characters from 1.
#include <cmath>

#include "code/Code_Operators.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

constexpr int32_t kKeyX = 88, kKeyUp = 38, kKeyDown = 40;
constexpr int32_t kBlips[] = {67, 68, 69, 70}; // 67 also moves the highlight, 68 confirms
constexpr int32_t kMoveSound = 67, kConfirmSound = 68;
constexpr int32_t kBoxShader = 33;
constexpr int32_t kDialogueFont = 0;
constexpr double kWhite = 16777215, kBlack = 0;
constexpr double kHighlight = 4235519; // orange, blue-green-red order
constexpr double kPortraitTint = 12632256; // a light grey that darkens the portrait
constexpr double kLineSeparation = 24;

bool HasMember(CInstance* self, CInstance* other, const Value& node, const char* name)
{
    return Call(self, other, fn::variable_struct_exists, {node, Value(StaticText{name})}).Truth();
}

double LengthOf(CInstance* self, CInstance* other, const Value& array)
{
    return Call(self, other, fn::is_array, {array}).Truth() ? Call(self, other, fn::array_length, {array}).Real() : 0;
}

bool Pressed(CInstance* self, CInstance* other, int32_t key) { return Call(self, other, fn::keyboard_check_pressed, {key}).Truth(); }

Value CurrentNode(CInstance* self) { return Element(Get(self, var::dialogue_nodes), int32_t(Real(self, var::current_node))); }

void Load(CInstance* self, CInstance* other) { Call(self, other, fn::event_user, {0}); }

// The whole text at once; X is cleared so that the press that ends the
// typing neither skips nor moves on.
void FinishTyping(CInstance* self, CInstance* other)
{
    Set(self, var::text_current, Get(self, var::text_full));
    Set(self, var::is_typing, false);
    Call(self, other, fn::keyboard_clear, {kKeyX});
}

// One blip per new character that is not a space, each at its own pitch.
void Blip(CInstance* self, CInstance* other)
{
    const Value sound = Call(self, other, fn::choose, {kBlips[0], kBlips[1], kBlips[2], kBlips[3]});
    const Value pitch = Call(self, other, fn::random_range, {0.9, 1.1});
    Call(self, other, fn::audio_play_sound, {sound, 1, false, 0.5, 0, pitch});
}

void Type(CInstance* self, CInstance* other)
{
    const double before = std::floor(Real(self, var::char_index));
    Add(self, var::char_index, Real(self, var::char_speed));
    const double index = Real(self, var::char_index), shown = std::floor(index);
    const Value full = Get(self, var::text_full);
    const double length = Call(self, other, fn::string_length, {full}).Real();
    if (Greater(shown, before) && LessEqual(shown, length) &&
        !Same(Call(self, other, fn::string_char_at, {full, shown}), Value(StaticText{" "})))
        Blip(self, other);
    Set(self, var::text_current, Call(self, other, fn::string_copy, {full, 1, shown}));
    if (GreaterEqual(index, length)) FinishTyping(self, other);
    if (Pressed(self, other, kKeyX)) FinishTyping(self, other);
}

void MoveHighlight(CInstance* self, CInstance* other, double by, double count)
{
    double choice = Real(self, var::current_choice) + by;
    if (Less(choice, 0)) choice = count - 1;
    else if (GreaterEqual(choice, count)) choice = 0;
    Set(self, var::current_choice, choice);
    Call(self, other, fn::audio_play_sound, {kMoveSound, 1, false});
}

void Choose(CInstance* self, CInstance* other, double count)
{
    if (Pressed(self, other, kKeyUp)) MoveHighlight(self, other, -1, count);
    if (Pressed(self, other, kKeyDown)) MoveHighlight(self, other, 1, count);
    if (!Pressed(self, other, kKeyX)) return;
    Call(self, other, fn::audio_play_sound, {kConfirmSound, 1, false});
    const Value choice = Element(Get(self, var::choices), int32_t(Real(self, var::current_choice)));
    Set(self, var::current_node, GetOn(choice, var::next_node, self, other));
    Load(self, other);
}

void Wait(CInstance* self, CInstance* other)
{
    if (!Pressed(self, other, kKeyX)) return;
    const Value node = CurrentNode(self);
    if (HasMember(self, other, node, "is_end") && GetOn(node, var::is_end, self, other).Truth()) {
        Call(self, other, fn::instance_destroy);
        return;
    }
    if (HasMember(self, other, node, "next_node")) Set(self, var::current_node, GetOn(node, var::next_node, self, other));
    else Add(self, var::current_node, 1);
    Load(self, other);
}

// The box's frame: the view, and the camera's zoom that most sizes follow.
struct Box {
    double vx, vy, vw, vh, z, h, t;
};

Box BoxOfView(CInstance* self, CInstance* other)
{
    const Value camera = GetBuiltin(self, var::view_camera, 0);
    Box b{};
    b.vx = Call(self, other, fn::camera_get_view_x, {camera}).Real();
    b.vy = Call(self, other, fn::camera_get_view_y, {camera}).Real();
    b.vw = Call(self, other, fn::camera_get_view_width, {camera}).Real();
    b.vh = Call(self, other, fn::camera_get_view_height, {camera}).Real();
    b.z = 1;
    const Value found = Call(self, other, fn::instance_find, {obj::camera, 0});
    if (Call(self, other, fn::instance_exists, {found}).Truth())
        b.z = GetOn(found, var::poi_zoom_current, self, other).Real() * GetOn(found, var::run_zoom_current, self, other).Real();
    b.h = b.vh / 2;
    b.t = b.vy + b.vh - b.h;
    return b;
}

// The portrait, stretched to a square the height of the box less 70z; the
// indent the text starts at.
double DrawPortrait(CInstance* self, CInstance* other, const Box& b)
{
    const Value sprite = Get(self, var::speaker_sprite);
    if (!Call(self, other, fn::sprite_exists, {sprite}).Truth()) return 10 * b.z;
    const double s = b.h - 70 * b.z;
    const double xscale = s / Call(self, other, fn::sprite_get_width, {sprite}).Real();
    const double yscale = s / Call(self, other, fn::sprite_get_height, {sprite}).Real();
    Call(self, other, fn::draw_sprite_ext, {sprite, 0, b.vx + 30 * b.z, b.t + 10 * b.z, xscale, yscale, 0, kPortraitTint, 1});
    return 20 * b.z + s + 20 * b.z;
}

bool HasChoices(CInstance* self, CInstance* other) { return LengthOf(self, other, Get(self, var::choices)) > 0; }

const Value& HintOf(CInstance* self, CInstance* other)
{
    static const Value kSkip{StaticText{"X: Пропустить"}}, kChoose{StaticText{"X: Выбрать"}}, kNext{StaticText{"X: Далее"}};
    if (Truth(self, var::is_typing)) return kSkip;
    return HasChoices(self, other) ? kChoose : kNext;
}

// One line of the box in its colour with a black outline, scaled by z.
void DrawLine(CInstance* self, CInstance* other, double x, double y, const Value& text, double width, double colour, double z)
{
    CallScript(DrawTextExtTransformedStroke, self, other, {x, y, text, kLineSeparation, width, colour, kBlack, 2 * z, z, z, 0});
}

double HeightOf(CInstance* self, CInstance* other, const Value& text, double width)
{
    return Call(self, other, fn::string_height_ext, {text, kLineSeparation, width}).Real();
}

// The choices below the whole text, the highlighted one marked and orange.
void DrawChoices(CInstance* self, CInstance* other, const Box& b, double tx, double width)
{
    const double y0 = b.t + 10 * b.z + (HeightOf(self, other, Get(self, var::text_full), width) * b.z + 10 * b.z);
    const Value choices = Get(self, var::choices);
    const double count = LengthOf(self, other, choices), current = Real(self, var::current_choice);
    static const Value kMarked{StaticText{"> "}}, kUnmarked{StaticText{"  "}};
    double d = 0;
    for (int32_t k = 0; k < count; ++k) {
        const bool highlighted = Equal(k, current);
        const Value text = GetOn(Element(choices, k), var::text, self, other);
        Value label;
        Value_CopyAdd(&label.v, &(highlighted ? kMarked : kUnmarked).v, &text.v);
        const double colour = highlighted ? kHighlight : kWhite;
        Call(self, other, fn::draw_set_colour, {colour});
        DrawLine(self, other, tx - 20, y0 + d, label, width, colour, b.z);
        d += HeightOf(self, other, label, width) * b.z + 28 * b.z - 24 * b.z;
    }
}

} // namespace

void DialogueManager_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_dialogue_manager_Create_0", 1);
    Set(self, var::dialogue_nodes, Array({}));
    Set(self, var::current_node, 0);
    Set(self, var::text_full, Value(StaticText{""}));
    Set(self, var::text_current, Value(StaticText{""}));
    Set(self, var::char_index, 0);
    Set(self, var::char_speed, 0.4);
    Set(self, var::is_typing, false);
    Set(self, var::speaker_sprite, -1);
    Set(self, var::choices, Array({}));
    Set(self, var::current_choice, 0);
}

void DialogueManager_LoadNode(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialogue_manager_Other_10", 1);
    const double current = Real(self, var::current_node);
    if (GreaterEqual(current, LengthOf(self, other, Get(self, var::dialogue_nodes))) || Less(current, 0)) {
        Call(self, other, fn::instance_destroy);
        return;
    }
    frame.Line(6);
    const Value node = CurrentNode(self);
    Set(self, var::text_full, GetOn(node, var::text, self, other));
    Set(self, var::text_current, Value(StaticText{""}));
    Set(self, var::char_index, 0);
    Set(self, var::is_typing, true);
    Set(self, var::speaker_sprite, HasMember(self, other, node, "sprite") ? GetOn(node, var::sprite, self, other) : Value(-1));
    Set(self, var::choices, HasMember(self, other, node, "choices") ? GetOn(node, var::choices, self, other) : Array({}));
    Set(self, var::current_choice, 0);
    frame.Line(14);
    if (!HasMember(self, other, node, "action")) return;
    const Value action = GetOn(node, var::action, self, other);
    // The node is self; a method bound elsewhere runs with its binding.
    if (Call(self, other, fn::is_method, {action}).Truth()) CallMethod(AsInstance(node.v.obj), other, action);
}

void DialogueManager_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialogue_manager_Step_0", 1);
    if (GetGlobal(var::pause).Truth()) return;
    frame.Line(3);
    if (Truth(self, var::is_typing)) {
        Type(self, other);
        return;
    }
    if (HasChoices(self, other)) Choose(self, other, LengthOf(self, other, Get(self, var::choices)));
    else Wait(self, other);
    // The press that ended the conversation, here or through a node's
    // action, must not start it again: an interactable whose step runs
    // after this one would still see it.
    if (!Call(self, other, fn::instance_exists, {Get(self, var::id)}).Truth()) Call(self, other, fn::keyboard_clear, {kKeyX});
}

void DialogueManager_DrawEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialogue_manager_Draw_73", 1);
    const Box b = BoxOfView(self, other);
    frame.Line(12);
    Call(self, other, fn::shader_set, {kBoxShader});
    Call(self, other, fn::draw_rectangle_color, {b.vx, b.t, b.vx + b.vw, b.vy + b.vh, kWhite, kWhite, kWhite, kWhite, false});
    Call(self, other, fn::shader_reset);
    frame.Line(18);
    const double indent = DrawPortrait(self, other, b);
    Call(self, other, fn::draw_set_font, {kDialogueFont});
    Call(self, other, fn::draw_set_halign, {2});
    Call(self, other, fn::draw_set_valign, {0});
    CallScript(DrawTextTransformedStroke, self, other, {b.vx + b.vw - 40 * b.z, b.t, HintOf(self, other), kBlack, kWhite, 2 * b.z, b.z, b.z, 0});
    frame.Line(30);
    Call(self, other, fn::draw_set_halign, {0});
    Call(self, other, fn::draw_set_valign, {0});
    const double tx = b.vx + indent, width = (b.vw - indent - 40 * b.z) / b.z;
    DrawLine(self, other, tx - 10, b.t + 20 * b.z, Get(self, var::text_current), width, kWhite, b.z);
    if (!Truth(self, var::is_typing) && HasChoices(self, other)) DrawChoices(self, other, b, tx, width);
}

} // namespace wendrake
