/*
 * Gives a menu item a label that fades in while the menu figure is near and out once it is gone.
 * MenuItem_Create must run first, because the other functions read the radius, alpha and fade
 * speed it stores. MenuItem_Fade moves the alpha by the nearness it is given, and
 * MenuItem_DrawLabel draws with the alpha that leaves.
 */
#include <algorithm>

#include "function/Function_Graphics_Text.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_MenuItem.h"
#include "graphics/Graphics_DrawState.h"

namespace wendrake {

namespace {
constexpr uint32_t kOutline = 4235519; // orange: red 255, green 160, blue 64
constexpr double kOutlineWidth = 1;
} // namespace

void MenuItem_Create(CInstance* self, double radius)
{
    Set(self, var::interaction_radius, radius);
    Set(self, var::alpha, 0);
    Set(self, var::fade_speed, 0.07);
}

// The radius itself counts as near.
bool MenuItem_Near(CInstance* self, CInstance* other)
{
    const Value figure(obj::player_menu);
    // Without a figure the item counts as far, and no position is read from it.
    if (!Call(self, other, fn::instance_exists, {figure}).Truth()) return false;
    const double d = Call(self, other, fn::point_distance,
                          {Get(self, var::x), Get(self, var::y), GetOn(figure, var::x, self, other), GetOn(figure, var::y, self, other)})
                         .Real();
    return LessEqual(d, Real(self, var::interaction_radius));
}

void MenuItem_Fade(CInstance* self, bool near)
{
    const double alpha = Real(self, var::alpha), speed = Real(self, var::fade_speed);
    // At 0.07 a call a hidden label is full after 15 calls: 14 reach 0.98 and the clamp cuts the
    // last to 1.
    Set(self, var::alpha, near ? std::min(alpha + speed, 1.0) : std::max(alpha - speed, 0.0));
}

bool MenuItem_Pressed(CInstance* self, CInstance* other, int32_t key) { return Call(self, other, fn::keyboard_check_pressed, {key}).Truth(); }

// The font is chosen before the alpha test, so a faded item still sets it.
void MenuItem_DrawLabel(CInstance* self, CInstance* other, const MenuLabel& label)
{
    if (label.font >= 0) F_DrawSetFont_Direct(label.font);
    const double alpha = Real(self, var::alpha);
    if (!Greater(alpha, 0)) return;
    Draw_SetAlpha(float(alpha));
    F_DrawSetHalign_Direct(1);
    F_DrawSetValign_Direct(label.valign);
    Draw_SetColour(kOutline);
    const double t = kOutlineWidth, lx = label.x, ly = label.y;
    const double offsets[8][2] = {{t, 0}, {-t, 0}, {0, t}, {0, -t}, {t, t}, {-t, -t}, {t, -t}, {-t, t}};
    for (const auto& offset : offsets) Call(self, other, fn::draw_text, {lx + offset[0], ly + offset[1], label.text});
    // The black text comes last, or the eight shifted orange copies would cover it.
    Draw_SetColour(0);
    Call(self, other, fn::draw_text, {lx, ly, label.text});
    Draw_SetAlpha(1);
}

} // namespace wendrake
