// obj_smoke_text_with_line: the dash hint, struck through at its start,
// built of overlapping quads that dissolve from farther away. Its Clean Up
// frees the cloud and its format, which the object would otherwise leave
// behind at the end of every instance.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_SmokeText.h"

namespace wendrake {

namespace {

void DrawStruckText(CInstance* self, CInstance* other, const Value& text)
{
    Call(self, other, fn::draw_set_colour, {0xFFFFFF});
    Call(self, other, fn::draw_text, {0, 0, text});
    Call(self, other, fn::draw_set_colour, {0});
    Call(self, other, fn::draw_line, {0, 8, 45, 8});
}

const SmokeCloud kCloud = {DrawStruckText, spr::smoke_line_uvs, 2, true};

} // namespace

void SmokeTextWithLine_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_smoke_text_with_line_Create_0", 1);
    Set(self, var::text, Value(StaticText{"Пивка  [ С ] Для рывка"}));
    frame.Line(2);
    SmokeText_Build(self, other, kCloud);
}

void SmokeTextWithLine_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_smoke_text_with_line_Step_0", 1);
    SmokeText_Ease(self, other, 150);
}

void SmokeTextWithLine_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_smoke_text_with_line_Draw_0", 1);
    SmokeText_Submit(self, other);
}

void SmokeTextWithLine_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_smoke_text_with_line_CleanUp_0", 1);
    SmokeText_Free(self, other);
}

} // namespace wendrake
