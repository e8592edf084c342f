// The motion and path-following built-ins: they set the instance's motion
// fields through its setters; the step's motion pass moves it.
#include <cmath>

#include "base/Common.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Value.h"
#include "function/Function_Game_Handlers.h"
#include "object/Instance.h"
#include "path/Path_Main.h"
#include "room/Room_Main.h"
#include "run/Run_Command.h"

namespace {

constexpr int32_t kRandomAttempts = 100;

bool RequireInstance(const ZBObjectBase* self, const char* message)
{
    if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) return true;
    RaiseScriptError("%s", message);
    return false;
}

// Position of the value in [low, high) that the draw picked; an empty or
// inverted range keeps its lower end rather than asking for a number below 0.
float DrawBetween(int32_t low, int32_t high)
{
    if (high <= low) return float(low);
    return float(low + int32_t(Random_IntBelow(high - low)));
}

float Snapped(float value, int32_t snap) { return snap > 0 ? float(snap) * std::floor(value / float(snap)) : value; }

// Moves the coordinate across the room when it left by more than the margin.
float Wrapped(float v, float size, float margin)
{
    if (v < -margin) v = v + size + 2 * margin;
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
    const float x = horizontal ? Wrapped(self->i_x, float(g_RunRoom->m_width), margin) : self->i_x;
    const float y = vertical ? Wrapped(self->i_y, float(g_RunRoom->m_height), margin) : self->i_y;
    self->SetPosition(x, y);
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (!RequireInstance(self, "move_random() can only be called from an instance\n") || g_RunRoom == nullptr) return;
    const int32_t hsnap = Arg_GetInt32(args, 0), vsnap = Arg_GetInt32(args, 1);
    int32_t lowX = 0, highX = g_RunRoom->m_width, lowY = 0, highY = g_RunRoom->m_height;
    if (self->GetMaskSprite() != nullptr) {
        self->EnsureBoundingBox(true);
        const float* box = self->i_bbox;
        lowX = int32_t(std::rint(self->i_x - box[BBOX_LEFT]));
        highX = int32_t(std::rint(float(g_RunRoom->m_width) + self->i_x - box[BBOX_RIGHT]));
        lowY = int32_t(std::rint(self->i_y - box[BBOX_TOP]));
        highY = int32_t(std::rint(float(g_RunRoom->m_height) + self->i_y - box[BBOX_BOTTOM]));
    }
    for (int32_t attempt = 0; attempt < kRandomAttempts; ++attempt) {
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
    self->StartPath(path, Arg_GetFloat(args, 1), 1, 0, !Arg_GetBool(args, 3), Arg_GetInt32(args, 2));
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (!RequireInstance(self, "path_end :: function cannot be called from outside the scope of an instance")) return;
    self->StartPath(-1, 0, 1, 0, true, 0);
}
