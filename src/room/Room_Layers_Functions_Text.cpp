// The text element built-ins: texts in a font placed on a layer, with
// their transform, tint, origin, alignment, spacing and frame. None of them
// warns: what is not found gives the member's default. On a UI layer the
// position and scale setters act on the item that made the element, whose
// layout places it.
#include <cmath>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "font/Font_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Builtins.h"
#include "room/Room_Layers_Functions.h"
#include "room/Room_Main.h"
#include "form/Form_Data.h"
#include "uilayer/UILayer_Main.h"

namespace {

using Text = CLayerTextElement;

// The static cast holds only because the lookup is asked for ELEMENT_TEXT. Callers take null to
// mean that there is no such text and return with the result they have already preset.
CLayerTextElement* TextArgument(const RValue* args) { return static_cast<CLayerTextElement*>(Layer_ElementArgument(args, 0, ELEMENT_TEXT)); }

// Creation and the font setter both resolve their font here, so both accept the same values. The
// bound is Font_Count() at the time of the call, so the count is read afresh each time.
int32_t FontArgument(const RValue* args, int32_t n) { return Arg_GetRef(args, n, REFTYPE_FONT, Font_Count(), nullptr, false, false); }

// Both alignments share one word: the low byte is the horizontal one and the next byte the
// vertical one. The same mask serves both, applied to the vertical value while it is shifted down.
// Horizontal 1 with vertical 2 is stored as 0x201.
constexpr uint32_t kHAlignBits = 0xFF;
constexpr uint32_t kVAlignShift = 8;

// A copy the element owns in place of its text; a text inside the game
// data is never freed.
void ReplaceText(Text* element, const char* text)
{
    // The old text goes before the new one is copied, so the text passed in must not be the
    // element's own m_text. The cast drops const only for a block the element owns, since the same
    // pointer may instead lead into the game data.
    if (element->m_text != nullptr && !GameData_IsStaticPointer(element->m_text)) MEM_FREE(const_cast<char*>(element->m_text));
    element->m_text = MemoryManager_StrDup(text);
}

void F_LayerTextGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Layer_ElementIdByName(result, "layer_text_get_id", ELEMENT_TEXT, argc, args);
}

void F_LayerTextExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The answer 0 is set first, so a wrong count and a missing layer both read as "does not
    // exist".
    Result_SetReal(result, 0);
    if (!Layer_CheckArgCount(argc, 2, "layer_text_exists")) return;
    const CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    // The element id is converted only once the layer is found.
    if (layer != nullptr) Result_SetReal(result, Layer_HoldsElementOfKind(layer, Arg_GetInt32(args, 1), ELEMENT_TEXT) ? 1 : 0);
}

// Its messages name it layer_textitem_create.
void F_LayerTextCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // This -1 stands on each early return and is replaced only when the element has been added.
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 5, "layer_textitem_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) return RaiseScriptError("layer_textitem_create() - could not find specified layer in current room\n");
    // The font first: a bad one raises before any element is taken.
    const int32_t font = FontArgument(args, 3);
    const float x = Arg_GetFloat(args, 1);
    const float y = Arg_GetFloat(args, 2);
    const char* text = Arg_GetString(args, 4);
    // Every argument has been converted by now, so nothing read from the script can fail between
    // taking the element and adding it. Fields not assigned below keep what Layer_NewTextElement
    // gave them.
    CLayerTextElement* element = Layer_NewTextElement();
    element->m_fontIndex = font;
    element->m_x = x;
    element->m_y = y;
    // The element gets a copy of its own, which is what lets ReplaceText free it later without
    // touching the script's string.
    element->m_text = MemoryManager_StrDup(text);
    // The element is added only when its fields are filled in. The target room need not be the
    // running one, so the last argument tells the two cases apart.
    Result_SetReal(result, Layer_AddElement(room, layer, element, room == g_RunRoom));
}

void F_LayerTextDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, "layer_text_destroy")) return;
    // No kind is passed here, so this call does not itself restrict the element to texts. The
    // result is not passed either: the script gets -1 whether or not something was destroyed.
    Layer_DestroyElementArgument(args);
}

// The kind selects the switch branch in the setter and getter templates. Number, Position, Scale
// and Integer reach their field through the row's member pointer; the other kinds name their field
// in the branch itself.
enum class TextValue { Number, Position, Scale, Colour, Integer, Font, String, HAlign, VAlign, Wrap };
// One row describes one built-in. The setter and getter tables use the same row type and the same
// index, so row kTxAngle is the angle in both.
struct TextField {
    const char* name;
    TextValue kind;
    // Null in the rows of other kinds, so a row's kind and its pointer must be changed together:
    // the switch follows the pointer without testing it.
    float Text::*number;    // the Number, Position and Scale rows
    int32_t Text::*integer; // the Integer rows
    // The result before anything is checked. Setters do not touch it again, so it is also what
    // they return on success: 0 for layer_text_x, -1 for layer_text_angle.
    double preset;
    // What a getter gives when the count is right but the text is missing. For
    // layer_text_get_xscale a wrong count gives -1 and a missing text gives 1.
    double second; // once the count is right; NaN: none
    bool counted;  // the position and scale members check no count
};
// NaN compares unequal even to itself, so a row without a second default has to be recognised with
// std::isnan, not with ==.
constexpr double kNone = NAN;
// These are indices into both kTextSetters and kTextGetters. A member added or moved here needs
// its row at the same place in each table, or a built-in would work on its neighbour's field.
enum : int {
    kTxX,
    kTxY,
    kTxAngle,
    kTxXScale,
    kTxYScale,
    kTxBlend,
    kTxAlpha,
    kTxFont,
    kTxXOrigin,
    kTxYOrigin,
    kTxOrigin,
    kTxText,
    kTxHAlign,
    kTxVAlign,
    kTxCharSpacing,
    kTxLineSpacing,
    kTxParagraphSpacing,
    kTxFrameW,
    kTxFrameH,
    kTxWrap,
    kTxWrapMode,
};
// The setter template ignores the second default, so each row here holds kNone.
const TextField kTextSetters[] = {
    {"layer_text_x", TextValue::Position, &Text::m_x, nullptr, 0, kNone, false},
    {"layer_text_y", TextValue::Position, &Text::m_y, nullptr, 0, kNone, false},
    {"layer_text_angle", TextValue::Number, &Text::m_angle, nullptr, -1, kNone, true},
    {"layer_text_xscale", TextValue::Scale, &Text::m_xscale, nullptr, 0, kNone, false},
    {"layer_text_yscale", TextValue::Scale, &Text::m_yscale, nullptr, 0, kNone, false},
    {"layer_text_blend", TextValue::Colour, nullptr, nullptr, -1, kNone, true},
    {"layer_text_alpha", TextValue::Number, &Text::m_alpha, nullptr, -1, kNone, true},
    {"layer_text_font", TextValue::Font, nullptr, nullptr, 0, kNone, true},
    {"layer_text_xorigin", TextValue::Number, &Text::m_xorigin, nullptr, -1, kNone, true},
    {"layer_text_yorigin", TextValue::Number, &Text::m_yorigin, nullptr, -1, kNone, true},
    {"layer_text_origin", TextValue::Integer, nullptr, &Text::m_origin, -1, kNone, true},
    {"layer_text_text", TextValue::String, nullptr, nullptr, 0, kNone, true},
    {"layer_text_halign", TextValue::HAlign, nullptr, nullptr, 0, kNone, true},
    {"layer_text_valign", TextValue::VAlign, nullptr, nullptr, 0, kNone, true},
    {"layer_text_charspacing", TextValue::Number, &Text::m_charSpacing, nullptr, -1, kNone, true},
    {"layer_text_linespacing", TextValue::Number, &Text::m_lineSpacing, nullptr, -1, kNone, true},
    {"layer_text_paragraphspacing", TextValue::Number, &Text::m_paragraphSpacing, nullptr, -1, kNone, true},
    {"layer_text_framew", TextValue::Number, &Text::m_frameWidth, nullptr, -1, kNone, true},
    {"layer_text_frameh", TextValue::Number, &Text::m_frameHeight, nullptr, -1, kNone, true},
    {"layer_text_wrap", TextValue::Wrap, nullptr, nullptr, -1, kNone, true},
    {"layer_text_wrapmode", TextValue::Integer, nullptr, &Text::m_wrapMode, -1, kNone, true},
};
// The scale rows are Number here, not Scale: reading takes the element's own value, with no UI
// item involved. On a UI layer a scale just set is therefore not what these getters return. The
// frame rows have no second default, so a missing text gives -1 there.
const TextField kTextGetters[] = {
    {"layer_text_get_x", TextValue::Position, &Text::m_x, nullptr, 0, kNone, false},
    {"layer_text_get_y", TextValue::Position, &Text::m_y, nullptr, 0, kNone, false},
    {"layer_text_get_angle", TextValue::Number, &Text::m_angle, nullptr, -1, 0, true},
    {"layer_text_get_xscale", TextValue::Number, &Text::m_xscale, nullptr, -1, 1, true},
    {"layer_text_get_yscale", TextValue::Number, &Text::m_yscale, nullptr, -1, 1, true},
    {"layer_text_get_blend", TextValue::Colour, nullptr, nullptr, -1, 16777215, true},
    {"layer_text_get_alpha", TextValue::Number, &Text::m_alpha, nullptr, -1, 1, true},
    {"layer_text_get_font", TextValue::Font, nullptr, nullptr, 0, kNone, true},
    {"layer_text_get_xorigin", TextValue::Number, &Text::m_xorigin, nullptr, -1, 0, true},
    {"layer_text_get_yorigin", TextValue::Number, &Text::m_yorigin, nullptr, -1, 0, true},
    {"layer_text_get_origin", TextValue::Integer, nullptr, &Text::m_origin, -1, 0, true},
    {"layer_text_get_text", TextValue::String, nullptr, nullptr, 0, kNone, true},
    {"layer_text_get_halign", TextValue::HAlign, nullptr, nullptr, 0, kNone, true},
    {"layer_text_get_valign", TextValue::VAlign, nullptr, nullptr, 0, kNone, true},
    {"layer_text_get_charspacing", TextValue::Number, &Text::m_charSpacing, nullptr, -1, 0, true},
    {"layer_text_get_linespacing", TextValue::Number, &Text::m_lineSpacing, nullptr, -1, 0, true},
    {"layer_text_get_paragraphspacing", TextValue::Number, &Text::m_paragraphSpacing, nullptr, -1, 0, true},
    {"layer_text_get_framew", TextValue::Number, &Text::m_frameWidth, nullptr, -1, kNone, true},
    {"layer_text_get_frameh", TextValue::Number, &Text::m_frameHeight, nullptr, -1, kNone, true},
    {"layer_text_get_wrap", TextValue::Wrap, nullptr, nullptr, -1, 0, true},
    {"layer_text_get_wrapmode", TextValue::Integer, nullptr, &Text::m_wrapMode, -1, 0, true},
};

// The members without a count check read no argument that is not there.
bool TextCountIs(const TextField& row, int32_t argc, int32_t expected)
{
    // Extra arguments are accepted and too few end the call without a message: layer_text_x with
    // one argument just returns 0. Testing for at least the expected number keeps the later read
    // of args[1] within the array.
    if (!row.counted) return argc >= expected;
    return Layer_CheckArgCount(argc, expected, row.name);
}

// The row is a template argument so that each built-in gets a function of its own with the plain
// signature the registration table needs. The new value is converted after the element is found,
// so a bad value for a missing text goes unread.
template <int Row> void F_LayerTextSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TextField& row = kTextSetters[Row];
    Result_SetReal(result, row.preset);
    if (!TextCountIs(row, argc, 2)) return;
    Text* element = TextArgument(args);
    if (element == nullptr) return;
    // Null when no UI item made the element. Only the Position and Scale branches look at it.
    UILayerItem* owner = Layer_UIOwner(element);
    switch (row.kind) {
    case TextValue::Position: {
        const float value = Arg_GetFloat(args, 1);
        if (owner == nullptr) {
            element->*row.number = value;
            break;
        }
        // The UI item is moved by a difference, not to a place. With the text at 10 and a new x of
        // 25 the move is 15 across and 0 down. The element's own field is not written in this
        // branch.
        const float by = value - element->*row.number;
        Layer_MoveUIOwner(element, Row == kTxX ? by : 0, Row == kTxY ? by : 0);
        break;
    }
    // A UI item's scale waits for the next layout; the element keeps its own.
    case TextValue::Scale:
        // Any Scale row other than kTxXScale is taken as the vertical one.
        if (owner != nullptr) (Row == kTxXScale ? owner->xscale : owner->yscale) = Arg_GetFloat(args, 1);
        else element->*row.number = Arg_GetFloat(args, 1);
        break;
    case TextValue::Number: element->*row.number = Arg_GetFloat(args, 1); break;
    // Going through a signed integer keeps the bit pattern, so -1 becomes 0xFFFFFFFF.
    case TextValue::Colour: element->m_blend = uint32_t(Arg_GetInt32(args, 1)); break;
    case TextValue::Integer: element->*row.integer = Arg_GetInt32(args, 1); break;
    case TextValue::Font: element->m_fontIndex = FontArgument(args, 1); break;
    case TextValue::String: ReplaceText(element, Arg_GetString(args, 1)); break;
    // The vertical byte and all bits above it stay. Masking the new value stops it from spilling
    // into the vertical byte: 257 is stored as 1.
    case TextValue::HAlign: element->m_alignment = (element->m_alignment & ~kHAlignBits) | (uint32_t(Arg_GetInt32(args, 1)) & kHAlignBits); break;
    // Keeps the horizontal bits only: bits 16-31 are cleared.
    case TextValue::VAlign:
        // The value is masked before it is shifted, so it fills bits 8 to 15 only. Setting
        // vertical 1 on 0x201 gives 0x01 | 0x100, which is 0x101.
        element->m_alignment = (element->m_alignment & kHAlignBits) | (uint32_t(Arg_GetInt32(args, 1)) & kHAlignBits) << kVAlignShift;
        break;
    case TextValue::Wrap: element->m_wrap = Arg_GetBool(args, 1); break;
    }
}

// The result passes through up to three stages: the preset, the second default once the count is
// right, and the field once the text is found. Each return leaves the latest stage in place.
template <int Row> void F_LayerTextGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TextField& row = kTextGetters[Row];
    Result_SetReal(result, row.preset);
    if (!TextCountIs(row, argc, 1)) return;
    // This has to come after the count check and before the lookup, or the two failures could not
    // give different results.
    if (!std::isnan(row.second)) Result_SetReal(result, row.second);
    const Text* element = TextArgument(args);
    if (element == nullptr) return;
    switch (row.kind) {
    case TextValue::Position:
    case TextValue::Scale:
    case TextValue::Number: return Result_SetReal(result, element->*row.number);
    case TextValue::Colour: return Result_SetReal(result, element->m_blend);
    case TextValue::Integer: return Result_SetReal(result, element->*row.integer);
    // A found text gives a font reference, while a missing one leaves the plain number 0 from the
    // preset.
    case TextValue::Font: return Value_AssignRef(&result, REFTYPE_FONT, element->m_fontIndex);
    // The script receives a copy, so a later ReplaceText cannot pull the string away from it. An
    // element with no text reads as an empty string.
    case TextValue::String: return Value_SetStringCopy(&result, element->m_text != nullptr ? element->m_text : "");
    case TextValue::HAlign: return Result_SetInt32(result, int32_t(element->m_alignment & kHAlignBits));
    // Shifting first and masking after drops bits 16 and up: 0x201 gives 2.
    case TextValue::VAlign: return Result_SetInt32(result, int32_t((element->m_alignment >> kVAlignShift) & kHAlignBits));
    case TextValue::Wrap: return Result_SetReal(result, element->m_wrap ? 1 : 0);
    }
}

// The order of these rows is free, because the template argument picks the field row. What must
// agree is the name and its constant, and the count with the one the function tests: 2 for
// setters, 1 for getters.
const BuiltinRow kTextBuiltins[] = {
    {"layer_text_get_id", F_LayerTextGetId, 2},
    {"layer_text_exists", F_LayerTextExists, 2},
    {"layer_text_create", F_LayerTextCreate, 5},
    {"layer_text_destroy", F_LayerTextDestroy, 1},
    {"layer_text_x", F_LayerTextSet<kTxX>, 2},
    {"layer_text_y", F_LayerTextSet<kTxY>, 2},
    {"layer_text_angle", F_LayerTextSet<kTxAngle>, 2},
    {"layer_text_xscale", F_LayerTextSet<kTxXScale>, 2},
    {"layer_text_yscale", F_LayerTextSet<kTxYScale>, 2},
    {"layer_text_blend", F_LayerTextSet<kTxBlend>, 2},
    {"layer_text_alpha", F_LayerTextSet<kTxAlpha>, 2},
    {"layer_text_font", F_LayerTextSet<kTxFont>, 2},
    {"layer_text_xorigin", F_LayerTextSet<kTxXOrigin>, 2},
    {"layer_text_yorigin", F_LayerTextSet<kTxYOrigin>, 2},
    {"layer_text_origin", F_LayerTextSet<kTxOrigin>, 2},
    {"layer_text_text", F_LayerTextSet<kTxText>, 2},
    {"layer_text_halign", F_LayerTextSet<kTxHAlign>, 2},
    {"layer_text_valign", F_LayerTextSet<kTxVAlign>, 2},
    {"layer_text_charspacing", F_LayerTextSet<kTxCharSpacing>, 2},
    {"layer_text_linespacing", F_LayerTextSet<kTxLineSpacing>, 2},
    {"layer_text_paragraphspacing", F_LayerTextSet<kTxParagraphSpacing>, 2},
    {"layer_text_framew", F_LayerTextSet<kTxFrameW>, 2},
    {"layer_text_frameh", F_LayerTextSet<kTxFrameH>, 2},
    {"layer_text_wrap", F_LayerTextSet<kTxWrap>, 2},
    {"layer_text_wrapmode", F_LayerTextSet<kTxWrapMode>, 2},
    {"layer_text_get_x", F_LayerTextGet<kTxX>, 1},
    {"layer_text_get_y", F_LayerTextGet<kTxY>, 1},
    {"layer_text_get_xscale", F_LayerTextGet<kTxXScale>, 1},
    {"layer_text_get_yscale", F_LayerTextGet<kTxYScale>, 1},
    {"layer_text_get_angle", F_LayerTextGet<kTxAngle>, 1},
    {"layer_text_get_blend", F_LayerTextGet<kTxBlend>, 1},
    {"layer_text_get_alpha", F_LayerTextGet<kTxAlpha>, 1},
    {"layer_text_get_font", F_LayerTextGet<kTxFont>, 1},
    {"layer_text_get_xorigin", F_LayerTextGet<kTxXOrigin>, 1},
    {"layer_text_get_yorigin", F_LayerTextGet<kTxYOrigin>, 1},
    {"layer_text_get_origin", F_LayerTextGet<kTxOrigin>, 1},
    {"layer_text_get_text", F_LayerTextGet<kTxText>, 1},
    {"layer_text_get_halign", F_LayerTextGet<kTxHAlign>, 1},
    {"layer_text_get_valign", F_LayerTextGet<kTxVAlign>, 1},
    {"layer_text_get_charspacing", F_LayerTextGet<kTxCharSpacing>, 1},
    {"layer_text_get_linespacing", F_LayerTextGet<kTxLineSpacing>, 1},
    {"layer_text_get_paragraphspacing", F_LayerTextGet<kTxParagraphSpacing>, 1},
    {"layer_text_get_framew", F_LayerTextGet<kTxFrameW>, 1},
    {"layer_text_get_frameh", F_LayerTextGet<kTxFrameH>, 1},
    {"layer_text_get_wrap", F_LayerTextGet<kTxWrap>, 1},
    {"layer_text_get_wrapmode", F_LayerTextGet<kTxWrapMode>, 1},
};

} // namespace

// The only name here visible outside the unnamed namespace. The rows have static storage, so they
// outlast this call.
void Layer_AddTextFunctions() { Function_AddRows(kTextBuiltins); }
