// The family of the menu scene's three items (obj_menu_start, obj_menu_exit,
// obj_menu_volume): an item is active while the menu figure stands within
// its radius, fades its label in meanwhile and out otherwise, and draws the
// label with a one-pixel orange outline at a fixed GUI point.
#pragma once

#include "game/Wendrake_Code.h"

namespace wendrake {

void MenuItem_Create(CInstance* self, double radius);
// The figure near: the item's action runs, then the fade follows.
template <class Action> void MenuItem_Step(CInstance* self, CInstance* other, Action action);
bool MenuItem_Near(CInstance* self, CInstance* other);
void MenuItem_Fade(CInstance* self, bool near);

struct MenuLabel {
    const Value& text;
    double x, y;
    int32_t font; // -1: the current font
    int32_t valign;
};
void MenuItem_DrawLabel(CInstance* self, CInstance* other, const MenuLabel& label);
bool MenuItem_Pressed(CInstance* self, CInstance* other, int32_t key);

template <class Action> void MenuItem_Step(CInstance* self, CInstance* other, Action action)
{
    const bool near = MenuItem_Near(self, other);
    if (near) action();
    MenuItem_Fade(self, near);
}

} // namespace wendrake
