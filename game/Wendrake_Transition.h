// What the transition's type branches draw with: the rectangle the old
// screen fills, and the variations several types share. A branch runs in
// obj_transition's Draw End between the saving and the restoring of the
// depth states, only while surf_screenshot exists.
#pragma once

#include "game/Wendrake_Code.h"

namespace wendrake {

// The camera's view in room coordinates (the GUI's rectangle without a
// camera): the captures are stretched over it.
struct TransitionView {
    double x, y, w, h;
};

// A surface stretched over the view, without a shader of its own.
void Transition_DrawStretched(CInstance* self, CInstance* other, const Value& surface, const TransitionView& view);
// The new room's picture: surf_live, else the application surface; -1 when
// neither exists.
Value Transition_LivePicture(CInstance* self, CInstance* other);
// "live underlay": the new room's picture under the effect.
void Transition_LiveUnderlay(CInstance* self, CInstance* other, const TransitionView& view);
// "halves": the screenshot until progress 0.5, the new room's picture from then.
Value Transition_HalvesPicture(CInstance* self, CInstance* other);
// "needs live": true when both captures exist; otherwise the screenshot is
// drawn plainly (the fallback) and the branch must end.
bool Transition_NeedsLive(CInstance* self, CInstance* other, const TransitionView& view);

} // namespace wendrake
