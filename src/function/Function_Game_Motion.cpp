// The motion and path-following built-ins: they set the instance's motion
// fields through its setters; the step's motion pass moves it.
#include <cmath>

#include "base/Common.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Value.h"
#include "function/Function_Game_Handlers.h"
#include "motion/Motion_Planning.h"
#include "object/Instance.h"
#include "path/Path_Main.h"
#include "room/Room_Main.h"
#include "run/Run_Command.h"

namespace {

// Bounds the search in move_random, so that a room with no free place ends the call instead of
// looping forever.
constexpr int32_t kRandomAttempts = 100;

// Raises the given message and returns false when self is null or another kind of object. The
// raise does not replace the return: callers must leave on false before they touch self.
bool RequireInstance(const ZBObjectBase* self, const char* message)
{
    // The null test has to come first, since m_kind is read through the pointer.
    if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) return true;
    RaiseScriptError("%s", message);
    return false;
}

// Position of the value in [low, high) that the draw picked; an empty or
// inverted range keeps its lower end rather than asking for a number below 0.
float DrawBetween(int32_t low, int32_t high)
{
    // A box wider than the room gets here: with x 0, its left edge at 0, its right at 700 and a
    // room 640 wide, move_random computes low 0 and high -60, and 0 is returned.
    if (high <= low) return float(low);
    return float(low + int32_t(Random_IntBelow(high - low)));
}

// Rounds down to a multiple of snap, for negatives too: 47 with snap 16 gives 32, and -5 gives
// -16. A snap of 0 or less returns the value as it is, which also avoids the division by zero.
float Snapped(float value, int32_t snap) { return snap > 0 ? float(snap) * std::floor(value / float(snap)) : value; }

// Moves the coordinate across the room when it left by more than the margin.
float Wrapped(float v, float size, float margin)
{
    // The shift is the room plus both margins. With size 640 and margin 16, -20 becomes 652, which
    // is below 656, so the next test does not send it back. A value exactly on the margin stays.
    if (v < -margin) v = v + size + 2 * margin;
    // The mirror case: 660 becomes 660 - 640 - 32 = -12. The shift is made once, so a coordinate
    // several rooms away is not brought all the way in.
    if (v > size + margin) v = v - size - 2 * margin;
    return v;
}

} // namespace

void F_MotionSet(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (!RequireInstance(self, "motion_set() can only be called from an instance\n")) return;
    self->SetDirection(Arg_GetFloat(args, 0));
    self->SetSpeed(Arg_GetFloat(args, 1));
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (!RequireInstance(self, "motion_add() can only be called from an instance\n")) return;
    self->AddMotion(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveTowardsPoint(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { Command_MoveSnap(self, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const bool horizontal = Arg_GetBool(args, 0), vertical = Arg_GetBool(args, 1);
    const float margin = Arg_GetFloat(args, 2);
    if (!Command_CheckSelfInstance(self) || g_RunRoom == nullptr) return;
    // An axis that is switched off keeps its own coordinate, so one SetPosition call serves every
    // combination of the flags.
    const float x = horizontal ? Wrapped(self->i_x, float(g_RunRoom->m_width), margin) : self->i_x;
    const float y = vertical ? Wrapped(self->i_y, float(g_RunRoom->m_height), margin) : self->i_y;
    self->SetPosition(x, y);
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // Only a wrong self raises an error; a missing room ends the call silently.
    if (!RequireInstance(self, "move_random() can only be called from an instance\n") || g_RunRoom == nullptr) return;
    const int32_t hsnap = Arg_GetInt32(args, 0), vsnap = Arg_GetInt32(args, 1);
    int32_t lowX = 0, highX = g_RunRoom->m_width, lowY = 0, highY = g_RunRoom->m_height;
    if (self->GetMaskSprite() != nullptr) {
        // The box has to be brought up to date before i_bbox is read, because the four limits
        // below are measured from it.
        self->EnsureBoundingBox(true);
        const float* box = self->i_bbox;
        // The limits keep the whole box inside the room, not just the origin. With x 100, box
        // edges 84 and 116 and a room 640 wide, lowX is 16 and highX is 640 + 100 - 116 = 624.
        lowX = int32_t(std::rint(self->i_x - box[BBOX_LEFT]));
        highX = int32_t(std::rint(float(g_RunRoom->m_width) + self->i_x - box[BBOX_RIGHT]));
        lowY = int32_t(std::rint(self->i_y - box[BBOX_TOP]));
        highY = int32_t(std::rint(float(g_RunRoom->m_height) + self->i_y - box[BBOX_BOTTOM]));
    }
    for (int32_t attempt = 0; attempt < kRandomAttempts; ++attempt) {
        // Snapping comes before the free test, so the place tested is exactly the place the
        // instance is moved to.
        const float cx = Snapped(DrawBetween(lowX, highX), hsnap);
        const float cy = Snapped(DrawBetween(lowY, highY), vsnap);
        if (Command_PlaceFree(self, cx, cy)) {
            self->SetPosition(cx, cy);
            return;
        }
    }
}

void F_PathStart(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (!RequireInstance(self, "path_start :: function cannot be called from outside the scope of an instance")) return;
    const int32_t path = Arg_GetRef(args, 0, REFTYPE_PATH, Path_Count(), nullptr, false, false);
    // Script order and StartPath order differ: argument 2 goes last, and argument 3 is negated
    // just before it.
    self->StartPath(path, Arg_GetFloat(args, 1), 1, 0, !Arg_GetBool(args, 3), Arg_GetInt32(args, 2));
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (!RequireInstance(self, "path_end :: function cannot be called from outside the scope of an instance")) return;
    self->StartPath(-1, 0, 1, 0, true, 0);
}

// ---- motion planning ----

namespace {

// The planners move self: anything else is refused before an argument is read.
void PlanStep(RValue& result, CInstance* self, RValue* args, bool potential, int32_t target, bool checkAll)
{
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), step = Arg_GetFloat(args, 2);
    // Both planners take the same arguments, so the flag only selects which one runs; each reports
    // whether the goal was reached.
    const bool reached = potential ? Motion_PotentialStep(self, x, y, step, target, checkAll) : Motion_LinearStep(self, x, y, step, target, checkAll);
    Value_AssignReal(&result, reached ? 1 : 0);
}

// The path argument names a path or the call stops with its error.
CPath* PlanPath(RValue* args)
{
    CPath* path = Path_Get(Arg_GetInt32(args, 0));
    // The raise is followed by a normal return of null, so both callers test the pointer before
    // they read the remaining arguments.
    if (path == nullptr) RaiseScriptError("Trying to assign to a non-existing path.");
    return path;
}

// The path takes argument 0, so the floats start at 1, one later than in PlanStep.
void LinearPath(RValue& result, CInstance* self, RValue* args, int32_t target, bool checkAll)
{
    CPath* path = PlanPath(args);
    if (path == nullptr) return;
    const bool reached = Motion_LinearPath(self, path, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), target, checkAll);
    Value_AssignReal(&result, reached ? 1 : 0);
}

void PotentialPath(RValue& result, CInstance* self, RValue* args, int32_t target, bool checkAll)
{
    CPath* path = PlanPath(args);
    if (path == nullptr) return;
    const bool reached = Motion_PotentialPath(self, path, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                                              Arg_GetFloat(args, 4), target, checkAll);
    Value_AssignReal(&result, reached ? 1 : 0);
}

} // namespace

void F_MpLinearStep(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The flag is read inside the guarded call, so no argument is touched when self fails the
    // check. This form passes MOTION_ANY_SOLID as target; the Object form passes the script's
    // target with checkAll false.
    if (Command_CheckSelfInstance(self)) PlanStep(result, self, args, false, MOTION_ANY_SOLID, Arg_GetBool(args, 3));
}

void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (Command_CheckSelfInstance(self)) PlanStep(result, self, args, false, Arg_GetInt32(args, 3), false);
}

void F_MpPotentialStep(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (Command_CheckSelfInstance(self)) PlanStep(result, self, args, true, MOTION_ANY_SOLID, Arg_GetBool(args, 3));
}

void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (Command_CheckSelfInstance(self)) PlanStep(result, self, args, true, Arg_GetInt32(args, 3), false);
}

void F_MpLinearPath(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (Command_CheckSelfInstance(self)) LinearPath(result, self, args, MOTION_ANY_SOLID, Arg_GetBool(args, 4));
}

void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (Command_CheckSelfInstance(self)) LinearPath(result, self, args, Arg_GetInt32(args, 4), false);
}

void F_MpPotentialPath(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (Command_CheckSelfInstance(self)) PotentialPath(result, self, args, MOTION_ANY_SOLID, Arg_GetBool(args, 5));
}

void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (Command_CheckSelfInstance(self)) PotentialPath(result, self, args, Arg_GetInt32(args, 5), false);
}

void F_MpPotentialSettings(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // No instance is passed on, so the settings can't belong to the caller alone.
    Motion_PotentialSettings(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetBool(args, 3));
}
