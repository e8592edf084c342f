// scr_draw_text_stroke: text with a dark outline around it. This form draws
// the text alone, in its colour, keeping the draw colour.
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

RValue* DrawTextStroke(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_draw_text_stroke", 1);
    ResultUndefined(result);
    const Value kept = Call(self, other, fn::draw_get_color);
    Call(self, other, fn::draw_set_color, {Value(Arg(argc, argv, 3))});
    Call(self, other, fn::draw_text, {Value(Arg(argc, argv, 0)), Value(Arg(argc, argv, 1)), Value(Arg(argc, argv, 2))});
    Call(self, other, fn::draw_set_color, {kept});
    return &result;
}

} // namespace wendrake
