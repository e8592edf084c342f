/*
 * Binds script-callable names to handlers that work on instances, activation, rooms, game end,
 * saved games and timing. Each handler defined here reads its script arguments through the Arg_
 * helpers, settles defaults and special cases, and hands the work to a Command_, Instance_,
 * SaveGame_ or similar routine. Game_InitFunctions registers the table, and handlers with a fixed
 * count index args without testing argc, so a row's count must cover every index its handler
 * reads. Two _Direct entry points take an array of value pointers instead of a contiguous array;
 * game_end is forwarded to its direct form, while instance_destroy has its logic in both forms.
 * The current room, the exit code and the option flags are shared global state.
 */
#include "function/Function_Game.h"

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "code/Code_VariableAccess.h"
#include "code/ObjectBase.h"
#include "collision/Collision_Main.h"
#include "function/Function_Game_Handlers.h"
#include "function/Function_Resource_Builtins.h"
#include "function/Function_Shared.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "room/Room_Main.h"
#include "run/Run_Command.h"
#include "run/Run_Main.h"
#include "run/Run_SaveGame.h"
#include "buffer/Buffer_Table.h"
#include "runner/Runner_Entry.h"

namespace {

// Writes an instance reference even when there is no instance: null becomes a reference holding
// kNoone, so callers can pass a search result straight in without a null test.
void SetInstanceRef(RValue& result, const CInstance* instance)
{
    Value_AssignRef(&result, REFTYPE_INSTANCE, instance != nullptr ? instance->i_id : kNoone);
}

// A struct that is an instance names its id; anything else is read as a target.
int32_t TargetArgument(const RValue* args, int32_t n)
{
    // The kind is tested before the obj member is read, because obj is meaningful only for an
    // object value. A struct that is not an instance falls through to the numeric read below.
    if (Value_Kind(&args[n]) == VALUE_OBJECT && IsInstance(args[n].obj)) return static_cast<CInstance*>(args[n].obj)->i_id;
    return Arg_GetInt32(args, n);
}

// The optional space argument counts only with exactly one argument more
// than the row registers.
int32_t SpaceArgument(CInstance* self, int32_t argc, RValue* args, int32_t registered)
{
    // The registered value must equal the count in the handler's row. With 6 registered, a call
    // with 7 arguments takes args[6] as the space; a call with 6, or with 8, uses the space of the
    // calling instance instead.
    return argc == registered + 1 ? Arg_GetInt32(args, registered) : Collision_SpaceOf(self);
}

// The variable struct of the creators; false with the error raised.
bool VarStructOf(const char* name, int32_t argc, RValue* args, ZBObjectBase** vars)
{
    *vars = nullptr;
    // The creators are registered with a count of -1, so the four required arguments are checked
    // here, before a creator reads args[0] to args[3].
    if (argc < 4) {
        RaiseScriptError("Insufficient arguments for %s", name);
        return false;
    }
    // A missing fifth argument and an explicit undefined mean the same: success with a null
    // struct. Callers must therefore test the return value, not the pointer, to detect failure.
    if (argc < 5 || Value_Kind(&args[4]) == VALUE_UNDEFINED) return true;
    // The message counts arguments from one, so its argument 5 is args[4].
    if (Value_Kind(&args[4]) != VALUE_OBJECT) {
        RaiseScriptError("argument 5 needs to be a struct");
        return false;
    }
    *vars = args[4].obj;
    // The pointer handed out is the one held by args[4]; no reference is taken here, so it should
    // not be kept beyond the call on the strength of this function alone.
    return true;
}

// ---- instance commands -----------------------------------------------------------------

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The result is set before validation, so a rejected argument list and a creation that returns
    // null both leave an instance reference of -1.
    Value_AssignRef(&result, REFTYPE_INSTANCE, -1);
    ZBObjectBase* vars;
    if (!VarStructOf("instance_create_depth", argc, args, &vars)) return;
    // Scripts pass x, y, depth, object, while the command wants the object first; hence the reads
    // in the order 3, 0, 1, 2.
    CInstance* made = Command_CreateInstance(Arg_GetInt32(args, 3), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2), nullptr, vars);
    if (made != nullptr) SetInstanceRef(result, made);
}

// The layer may be given by name or by number, and the kind of args[2] picks the command. As in
// the depth form, the result is filled in first so that an early return leaves a defined value,
// here kNoone.
void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetInstanceRef(result, nullptr);
    ZBObjectBase* vars;
    if (!VarStructOf("instance_create_layer", argc, args, &vars)) return;
    const int32_t object = Arg_GetInt32(args, 3);
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    CInstance* made = Value_Kind(&args[2]) == VALUE_STRING
                          ? Command_CreateInstanceOnNamedLayer(object, x, y, Arg_GetString(args, 2), nullptr, vars)
                          : Command_CreateInstanceOnLayer(object, x, y, Arg_GetInt32(args, 2), nullptr, vars);
    // Unlike the depth form, this overwrites the result without testing for null, since
    // SetInstanceRef turns null into kNoone.
    SetInstanceRef(result, made);
}

// Copies the calling instance, so self must be a real instance and not a plain struct. Without a
// current room the answer is the plain number -1 rather than an instance reference, and that test
// comes before the one on self.
void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (g_RunRoom == nullptr) {
        Value_AssignReal(&result, -1);
        return;
    }
    if (!IsInstance(self)) {
        RaiseScriptError("instance_copy : source is not an instance");
        return;
    }
    SetInstanceRef(result, Command_CopyInstance(self, Arg_GetBool(args, 0)));
}

// Three conditions are checked in order before the object is changed: the option flag must allow
// the call, self must be an instance, and a managed instance must not be under a lock. Each
// failure raises its own script error and leaves the instance untouched.
void F_InstanceChange(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if ((g_OptionChunk.flags & kOptionInstanceChangeAllowed) == 0) {
        RaiseScriptError("Calling instance_change when it is marked as deprecated");
        return;
    }
    if (!IsInstance(self)) {
        RaiseScriptError("instance_change() can only be called from an instance\n");
        return;
    }
    // Both parts are needed: unmanaged instances may change while the lock is held, and managed
    // ones may change once the depth is back to zero. The lock's holder supplies the reason shown
    // in the message.
    if ((self->m_Instflags & INSTANCE_MANAGED) != 0 && g_ManagedLockDepth > 0) {
        RaiseScriptError("Unable to change managed object: %s", g_ManagedLockReason);
        return;
    }
    Instance_ChangeObject(self, Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

// With no arguments the caller itself is destroyed. Otherwise args[0] names the target and
// args[1], if present, says whether events run; leaving it out means they do.
// F_InstanceDestroy_Direct follows the same rules and has to be changed along with this one.
void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (argc <= 0) {
        Instance_DestroySelf(self);
        return;
    }
    const bool runEvents = argc < 2 || Arg_GetBool(args, 1);
    Instance_Destroy(self, other, TargetArgument(args, 0), runEvents, false);
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // Undefined and arrays are answered with 0 before any conversion to a target number is
    // attempted, so testing an unset variable is an ordinary query here.
    const int32_t kind = Value_Kind(&args[0]);
    bool exists = false;
    if (kind != VALUE_UNDEFINED && kind != VALUE_ARRAY) exists = Instance_AnyLive(self, other, TargetArgument(args, 0));
    Value_AssignReal(&result, exists ? 1 : 0);
}

// Finds the n-th active instance of a target, counting from zero in iterator order. A negative
// index, or one at or beyond the number of active matches, gives kNoone.
void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t n = Arg_GetInt32(args, 1);
    CInstance* found = nullptr;
    WithIterator iterator;
    WithIterator_InitInstances(&iterator, Arg_GetInt32(args, 0), self, other, false);
    int32_t seen = 0;
    // The test on n comes first in the condition, so a negative index ends the loop before the
    // iterator is read.
    for (CInstance* instance; n >= 0 && (instance = WithIterator_Current(&iterator)) != nullptr; WithIterator_Next(&iterator)) {
        // Inactive instances are skipped before seen is raised, so they use up no index.
        if (!instance->IsActive()) continue;
        // The comparison uses the value before the increment. For n = 2 the first two active
        // instances compare as 0 and 1, and the third compares as 2 and is taken.
        if (seen++ == n) {
            found = instance;
            break;
        }
    }
    SetInstanceRef(result, found);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t target = Arg_GetInt32(args, 0);
    int32_t count;
    // Self and other have meaning only in the context of this call, and Command_InstanceNumber
    // receives nothing but the target number, so these two are resolved here.
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        const CInstance* instance = target == TARGET_SELF ? self : other;
        // The answer is 0 or 1: a plain struct, or an inactive instance, counts as 0.
        count = IsInstance(instance) && instance->IsActive() ? 1 : 0;
    } else {
        count = Command_InstanceNumber(target);
    }
    Value_AssignReal(&result, count);
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetInstanceRef(result, Command_InstanceNearest(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2)));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetInstanceRef(result, Command_InstanceFurthest(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2)));
}

// Indexes the room's active list from zero by walking its links, so the cost grows with n, and a
// script looping over every index walks the list again each time. An index out of range, or no
// current room, gives kNoone.
void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t n = Arg_GetInt32(args, 0);
    CInstance* found = nullptr;
    // The bound is what keeps the walk below from running off the list: for n = m_count - 1 it
    // follows m_count - 1 links and stops on the last instance. This relies on m_count agreeing
    // with the m_roomNext chain.
    if (g_RunRoom != nullptr && n >= 0 && n < g_RunRoom->m_Active.m_count) {
        found = g_RunRoom->m_Active.m_first;
        for (int32_t i = 0; i < n; ++i) found = found->m_roomNext;
    }
    SetInstanceRef(result, found);
}

// ---- activation ---------------------------------------------------------------------------

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    Command_DeactivateAll(self, Arg_GetBool(args, 0), SpaceArgument(self, argc, args, 1));
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // The target goes through TargetArgument, so a script may pass an instance struct as well as a
    // number.
    Command_DeactivateObject(self, other, TargetArgument(args, 0), SpaceArgument(self, argc, args, 1));
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    Command_DeactivateRegion(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetBool(args, 4),
                             Arg_GetBool(args, 5), SpaceArgument(self, argc, args, 6));
}

void F_InstanceActivateAll(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    // No arguments are registered for this built-in, so a single argument, if given, is the space
    // itself.
    Command_ActivateAll(SpaceArgument(self, argc, args, 0));
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    Instance_ActivateTarget(self, other, TargetArgument(args, 0), SpaceArgument(self, argc, args, 1));
}

void F_InstanceActivateRegion(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    // Five arguments are registered here against six for the deactivating form, so the optional
    // space sits at args[5] rather than args[6].
    Command_ActivateRegion(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetBool(args, 4),
                           SpaceArgument(self, argc, args, 5));
}

// ---- room and game flow --------------------------------------------------------------------

int32_t RoomArgument(const RValue* args, int32_t n)
{
    // Passes the current room count as the limit for the reference. The neighbour queries still
    // ask Room_Exists about the result before using it.
    return Arg_GetRef(args, n, REFTYPE_ROOM, Room_Count(), nullptr, true, false);
}

void F_RoomGoto(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Command_RoomGoto(RoomArgument(args, 0)); }
void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Command_RoomGotoNext(); }
void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Command_RoomGotoPrevious(); }
// Restarting is a goto to the current room index, so it takes the same path as any other room
// change.
void F_RoomRestart(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Command_RoomGoto(g_RoomIndex); }

void F_RoomNext(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t room = RoomArgument(args, 0);
    // Room_Next is called only for a room that exists; otherwise the result is a room reference of
    // -1.
    Value_AssignRef(&result, REFTYPE_ROOM, Room_Exists(room) ? Room_Next(room) : -1);
}

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t room = RoomArgument(args, 0);
    Value_AssignRef(&result, REFTYPE_ROOM, Room_Exists(room) ? Room_Previous(room) : -1);
}

// Adapts the contiguous argument array to the pointer array of the direct form. The local array
// has one slot, so the count is clamped to match: with three arguments the direct form still sees
// argc as 1.
void F_GameEnd(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue* pointers[1] = {argc >= 1 ? &args[0] : nullptr};
    F_GameEnd_Direct(argc >= 1 ? 1 : 0, pointers);
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Command_GameRestart(); }

// The saved-game built-ins leave their results undefined.
void F_GameSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SaveGame_SaveFile(Arg_GetString(args, 0)); }
void F_GameLoad(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SaveGame_QueueLoad(Arg_GetString(args, 0)); }
// Shared by the saving and loading built-ins, so both read the buffer handle under the same
// checks.
int32_t BufferArgument(RValue* args) { return Arg_GetRefChecked(args, 0, REFTYPE_BUFFER, nullptr, true, false); }
void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SaveGame_SaveBuffer(BufferArgument(args)); }
void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SaveGame_QueueLoadBuffer(BufferArgument(args)); }

void F_GameChange(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The refusal comes before either argument is read, so in a wallpaper the error is the same
    // whatever was passed.
    if (g_Options.wallpaper) {
        RaiseScriptError("Error :: %s invalid in a Live Wallpaper\n", "game_change");
        return;
    }
    Run_ChangeGame(Arg_GetString(args, 0), Arg_GetString(args, 1));
}

// The scaling by 1000 happens before the cast to an integer, which keeps fractions: 0.5 becomes
// 500, while casting first would give 0.
void F_Sleep(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Platform_Sleep(int64_t(Arg_GetReal(args, 0) * 1000)); }

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Runner_SetTimerResolution(Arg_GetInt32(args, 0)); }

void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Value_AssignReal(&result, Runner_GetTimerResolution());
}

} // namespace

// Serves scripts through F_GameEnd as well as compiled code. Without an argument g_ExitCode keeps
// the value it had.
void F_GameEnd_Direct(int32_t argc, RValue** args)
{
    // The exit code is stored before the check below, so a call that returns early there has still
    // replaced it.
    if (argc >= 1) g_ExitCode = Value_ToInt32(args[0]);
    // An early return here skips both the call to Command_GameEnd and the console line.
    if (Command_GameEndCodeRunning()) return;
    Command_GameEnd();
    g_OutputConsole.Output("###game_end###%d\n", g_ExitCode);
}

void F_InstanceDestroy_Direct(CInstance* self, CInstance* other, int32_t argc, RValue** args)
{
    if (argc <= 0) {
        Instance_DestroySelf(self);
        return;
    }
    const RValue* target = args[0];
    // Applies the same rule as TargetArgument, but to a value reached through a pointer, because
    // the Arg_ helpers index a contiguous array.
    const int32_t id = Value_Kind(target) == VALUE_OBJECT && IsInstance(target->obj) ? static_cast<CInstance*>(target->obj)->i_id
                                                                                         : Value_ToInt32(target);
    // Truth is a value above 0.5: 1 runs the events, while 0 and 0.5 do not. The argc test must
    // stay first, as args[1] may not exist.
    const bool runEvents = argc < 2 || Value_ToReal(args[1]) > 0.5;
    Instance_Destroy(self, other, id, runEvents, false);
}

// Makes the built-ins callable by name. A row holds the script name, the handler and the argument
// count; handlers in this file registered with -1 look at argc themselves. Changing the count of
// an activation row also means changing the number its handler passes to SpaceArgument, or the
// optional space is read from the wrong place or missed.
void Game_InitFunctions()
{
    // Static storage keeps the rows valid after this function returns.
    static const BuiltinRow kRows[] = {
        {"move_random", F_MoveRandom, 2},
        {"place_free", F_PlaceFree, 2},
        {"place_empty", F_PlaceEmpty, 2},
        {"place_meeting", F_PlaceMeeting, 3},
        {"place_snapped", F_PlaceSnapped, 2},
        {"move_snap", F_MoveSnap, 2},
        {"move_towards_point", F_MoveTowardsPoint, 3},
        {"move_contact_solid", F_MoveContactSolid, 2},
        {"move_contact_all", F_MoveContactAll, 2},
        {"move_outside_solid", F_MoveOutsideSolid, 2},
        {"move_outside_all", F_MoveOutsideAll, 2},
        {"move_and_collide", F_MoveAndCollide, 5},
        {"move_bounce_solid", F_MoveBounceSolid, 1},
        {"move_bounce_all", F_MoveBounceAll, 1},
        {"move_wrap", F_MoveWrap, 3},
        {"motion_set", F_MotionSet, 2},
        {"motion_add", F_MotionAdd, 2},
        {"distance_to_point", F_DistanceToPoint, 2},
        {"distance_to_object", F_DistanceToObject, 1},
        {"sphere_is_visible", F_SphereIsVisible, 4},
        {"path_start", F_PathStart, 4},
        {"path_end", F_PathEnd, 0},
        {"mp_linear_step", F_MpLinearStep, 4},
        {"mp_linear_path", F_MpLinearPath, 5},
        {"mp_linear_step_object", F_MpLinearStepObject, 4},
        {"mp_linear_path_object", F_MpLinearPathObject, 5},
        {"mp_potential_settings", F_MpPotentialSettings, 4},
        {"mp_potential_step", F_MpPotentialStep, 4},
        {"mp_potential_path", F_MpPotentialPath, 6},
        {"mp_potential_step_object", F_MpPotentialStepObject, 4},
        {"mp_potential_path_object", F_MpPotentialPathObject, 6},
        {"mp_grid_create", F_MpGridCreate, 6},
        {"mp_grid_destroy", F_MpGridDestroy, 1},
        {"mp_grid_clear_all", F_MpGridClearAll, 1},
        {"mp_grid_clear_cell", F_MpGridClearCell, 3},
        {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
        {"mp_grid_add_cell", F_MpGridAddCell, 3},
        {"mp_grid_get_cell", F_MpGridGetCell, 3},
        {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
        {"mp_grid_add_instances", F_MpGridAddInstances, 3},
        {"mp_grid_path", F_MpGridPath, 7},
        {"mp_grid_draw", F_MpGridDraw, 1},
        {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 1},
        {"collision_point", F_CollisionPoint, 5},
        {"collision_point_list", F_CollisionPointList, 7},
        {"collision_rectangle", F_CollisionRectangle, 7},
        {"collision_rectangle_list", F_CollisionRectangleList, 9},
        {"collision_circle", F_CollisionCircle, 6},
        {"collision_circle_list", F_CollisionCircleList, 8},
        {"collision_ellipse", F_CollisionEllipse, 7},
        {"collision_ellipse_list", F_CollisionEllipseList, 9},
        {"collision_line", F_CollisionLine, 7},
        {"collision_line_list", F_CollisionLineList, 9},
        {"instance_find", F_InstanceFind, 2},
        {"instance_exists", F_InstanceExists, 1},
        {"instance_number", F_InstanceNumber, 1},
        {"instance_position", F_InstancePosition, 3},
        {"instance_position_list", F_InstancePositionList, 4},
        {"instance_nearest", F_InstanceNearest, 3},
        {"instance_furthest", F_InstanceFurthest, 3},
        {"instance_place", F_InstancePlace, 3},
        {"instance_place_list", F_InstancePlaceList, 5},
        {"instance_create_depth", F_InstanceCreateDepth, -1},
        {"instance_create_layer", F_InstanceCreateLayer, -1},
        {"instance_copy", F_InstanceCopy, 1},
        {"instance_change", F_InstanceChange, 2},
        {"instance_destroy", F_InstanceDestroy, -1},
        {"position_empty", F_PositionEmpty, 2},
        {"position_meeting", F_PositionMeeting, 3},
        {"position_destroy", F_PositionDestroy, 2},
        {"position_change", F_PositionChange, 4},
        {"instance_id_get", F_InstanceIdGet, 1},
        {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
        {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
        {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
        {"instance_activate_all", F_InstanceActivateAll, 0},
        {"instance_activate_object", F_InstanceActivateObject, 1},
        {"instance_activate_region", F_InstanceActivateRegion, 5},
        {"room_goto", F_RoomGoto, 1},
        {"room_goto_previous", F_RoomGotoPrevious, 0},
        {"room_goto_next", F_RoomGotoNext, 0},
        {"room_previous", F_RoomPrevious, 1},
        {"room_next", F_RoomNext, 1},
        {"room_restart", F_RoomRestart, 0},
        {"game_end", F_GameEnd, -1},
        {"game_restart", F_GameRestart, 0},
        {"game_load", F_GameLoad, 1},
        {"game_save", F_GameSave, 1},
        {"game_save_buffer", F_GameSaveBuffer, 1},
        {"game_load_buffer", F_GameLoadBuffer, 1},
        {"game_change", F_GameChange, 2},
        {"sleep", F_Sleep, 1},
        {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
        {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
        {"point_in_rectangle", F_PointInRectangle, 6},
        {"point_in_triangle", F_PointInTriangle, 8},
        {"point_in_circle", F_PointInCircle, 5},
        {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
        {"rectangle_in_triangle", F_RectangleInTriangle, 10},
        {"rectangle_in_circle", F_RectangleInCircle, 7},
    };
    // Stops the build when a row is added or dropped without updating the number, so an accidental
    // loss in a long table is noticed.
    static_assert(std::size(kRows) == 100);
    Function_AddRows(kRows);
}
