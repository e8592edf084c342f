// scr_draw_text_stroke: text with a solid outline, drawn as eight copies in
// the outline colour shifted by the width along the screen's axes, then the
// text itself. The offsets move each copy's anchor only, so the transformed
// forms scale and turn every copy about its own shifted anchor.
#include "code/Code_Operators.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Where the copies stand against (x, y): the ring from the top left, row by
// row, as the outline's overlaps depend on the order when alpha is below 1.
constexpr int32_t kRing[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// a + w, a or a - w, by the script's arithmetic on values.
Value Shifted(const RValue& a, const RValue& w, int32_t direction)
{
    Value out;
    if (direction > 0) Value_CopyAdd(&out.v, &a, &w);
    else if (direction < 0) Value_CopySub(&out.v, &a, &w);
    else Value_CopyConstruct(&out.v, &a);
    return out;
}

void SetColour(CInstance* self, CInstance* other, const RValue& colour) { Call(self, other, fn::draw_set_colour, {Int64(Value_ToInt64(&colour))}); }

// The arguments every member takes, by their positions in its list.
struct StrokeArgs {
    const RValue &x, &y, &textColour, &outlineColour, &width;
};

template <class DrawAt> void DrawStroked(CInstance* self, CInstance* other, const StrokeArgs& a, DrawAt drawAt)
{
    const Value saved = Call(self, other, fn::draw_get_color);
    SetColour(self, other, a.outlineColour);
    for (const auto& [dx, dy] : kRing) drawAt(Shifted(a.x, a.width, dx), Shifted(a.y, a.width, dy));
    SetColour(self, other, a.textColour);
    drawAt(Value(a.x), Value(a.y));
    Call(self, other, fn::draw_set_colour, {saved});
}

} // namespace

RValue* ScrDrawTextStroke_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_scr_draw_text_stroke", 1);
    ResultUndefined(result);
    SetGlobal(var::draw_text_stroke, Method(DrawTextStroke, nullptr));
    SetGlobal(var::draw_text_ext_stroke, Method(DrawTextExtStroke, nullptr));
    SetGlobal(var::draw_text_transformed_stroke, Method(DrawTextTransformedStroke, nullptr));
    SetGlobal(var::draw_text_ext_transformed_stroke, Method(DrawTextExtTransformedStroke, nullptr));
    return &result;
}

RValue* DrawTextStroke(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_draw_text_stroke", 1);
    ResultUndefined(result);
    auto arg = [&](int32_t i) -> const RValue& { return Arg(argc, argv, i); };
    const Value text(arg(2));
    DrawStroked(self, other, {arg(0), arg(1), arg(3), arg(4), arg(5)},
                [&](const Value& x, const Value& y) { Call(self, other, fn::draw_text, {x, y, text}); });
    return &result;
}

RValue* DrawTextExtStroke(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_draw_text_ext_stroke", 1);
    ResultUndefined(result);
    auto arg = [&](int32_t i) -> const RValue& { return Arg(argc, argv, i); };
    const Value text(arg(2)), separation(arg(3)), maxWidth(arg(4));
    DrawStroked(self, other, {arg(0), arg(1), arg(5), arg(6), arg(7)},
                [&](const Value& x, const Value& y) { Call(self, other, fn::draw_text_ext, {x, y, text, separation, maxWidth}); });
    return &result;
}

RValue* DrawTextTransformedStroke(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_draw_text_transformed_stroke", 1);
    ResultUndefined(result);
    auto arg = [&](int32_t i) -> const RValue& { return Arg(argc, argv, i); };
    const Value text(arg(2)), xscale(arg(6)), yscale(arg(7)), angle(arg(8));
    DrawStroked(self, other, {arg(0), arg(1), arg(3), arg(4), arg(5)}, [&](const Value& x, const Value& y) {
        Call(self, other, fn::draw_text_transformed, {x, y, text, xscale, yscale, angle});
    });
    return &result;
}

RValue* DrawTextExtTransformedStroke(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_draw_text_ext_transformed_stroke", 1);
    ResultUndefined(result);
    auto arg = [&](int32_t i) -> const RValue& { return Arg(argc, argv, i); };
    const Value text(arg(2)), separation(arg(3)), maxWidth(arg(4)), xscale(arg(8)), yscale(arg(9)), angle(arg(10));
    DrawStroked(self, other, {arg(0), arg(1), arg(5), arg(6), arg(7)}, [&](const Value& x, const Value& y) {
        Call(self, other, fn::draw_text_ext_transformed, {x, y, text, separation, maxWidth, xscale, yscale, angle});
    });
    return &result;
}

} // namespace wendrake
