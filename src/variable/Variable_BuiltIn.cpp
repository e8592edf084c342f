/*
 * Turns rows of name, getter and setter into a table whose position is the variable's id, and
 * keeps a hash map from name to id beside it. Variable_BuiltIn_Init fills both in a fixed order,
 * so moving a row changes the ids of the rows after it. A name goes through Variable_BuiltIn_Find
 * to an id, and Get or Set then calls the function stored at that id. The table owns the names
 * while the map merely points at them, so the two are built and torn down together. The closing
 * functions convert assigned values and write results for the getters and setters.
 */
#include "variable/Variable_BuiltIn.h"

#include <algorithm>
#include <cmath>

#include <cstring>
#include <iterator>
#include <new>

#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_VariableAccess.h"
#include "linux/MessageBox.h"
#include "object/Instance.h"
#include "object/Object_Hooks.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "variable/Variable_BuiltIn_Accessors.h"

// Static storage starts zeroed, so names, getters and setters are null until rows are added. Code
// that indexes this array directly must stay below g_BuiltinVariableCount, since a slot past it
// has no getter to call.
BuiltinVariableEntry g_BuiltinVariables[kBuiltinVariableMax];
int32_t g_BuiltinVariableCount = 0;
// Stays 0 until Init has added the instance group, so telling the groups apart by it works only
// after that.
int32_t g_FirstGlobalBuiltin = 0;

namespace {

// Keys point at the entries' own name copies.
CNameMap<int32_t>* g_BuiltinVariableNames = nullptr;

// Builds the map with placement new in a block from MEM_ALLOC, so it can't be released with
// delete: Names_Destroy runs the destructor by hand and gives the block back with MEM_FREE.
void Names_Create()
{
    void* block = MEM_ALLOC(sizeof(CNameMap<int32_t>));
    g_BuiltinVariableNames = new (block) CNameMap<int32_t>(8);
}

void Names_Destroy()
{
    // Variable_BuiltIn_Init arrives here with no map on its first run.
    if (g_BuiltinVariableNames == nullptr) return;
    g_BuiltinVariableNames->~CHashMap();
    MEM_FREE(g_BuiltinVariableNames);
    // Add tests this pointer to decide whether to build a new map and Find tests it before
    // searching, so it must not keep the old address.
    g_BuiltinVariableNames = nullptr;
}

// The rows that other subsystems fill (the platform, rollback and live-
// wallpaper variables) read as undefined and cannot be written until their
// subsystems register them.
bool GV_Unbound(CInstance*, int32_t, RValue* out)
{
    // Nothing held by out is released first, because Variable_BuiltIn_Get has already marked it
    // unset.
    out->payload = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    return true;
}

// One line of the static tables below. A null setter becomes canSet = false in
// Variable_BuiltIn_Add, which makes an assignment raise the read-only error.
struct BuiltinVariableRow {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};

// The instance group: index 0 upwards. The physics variables stand between
// "event_data" and "display_aa".
const BuiltinVariableRow kInstanceGroup[] = {
    {"x", GV_X, SV_X},
    {"y", GV_Y, SV_Y},
    {"xprevious", GV_Xprevious, SV_Xprevious},
    {"yprevious", GV_Yprevious, SV_Yprevious},
    {"xstart", GV_Xstart, SV_Xstart},
    {"ystart", GV_Ystart, SV_Ystart},
    {"hspeed", GV_Hspeed, SV_Hspeed},
    {"vspeed", GV_Vspeed, SV_Vspeed},
    {"direction", GV_Direction, SV_Direction},
    {"speed", GV_Speed, SV_Speed},
    {"friction", GV_Friction, SV_Friction},
    {"gravity", GV_Gravity, SV_Gravity},
    {"gravity_direction", GV_GravityDirection, SV_GravityDirection},
    {"in_collision_tree", GV_InCollisionTree, nullptr},
    {"object_index", GV_ObjectIndex, nullptr},
    {"id", GV_Id, nullptr},
    {"alarm", GV_Alarm, SV_Alarm},
    {"solid", GV_Solid, SV_Solid},
    {"visible", GV_Visible, SV_Visible},
    {"managed", GV_Managed, nullptr},
    {"collision_space", GV_CollisionSpace, nullptr},
    {"persistent", GV_Persistent, SV_Persistent},
    {"depth", GV_Depth, SV_Depth},
    {"bbox_left", GV_BboxLeft, nullptr},
    {"bbox_right", GV_BboxRight, nullptr},
    {"bbox_top", GV_BboxTop, nullptr},
    {"bbox_bottom", GV_BboxBottom, nullptr},
    {"sprite_index", GV_SpriteIndex, SV_SpriteIndex},
    {"image_index", GV_ImageIndex, SV_ImageIndex},
    {"image_single", GV_ImageSingle, SV_ImageSingle},
    {"image_number", GV_ImageNumber, nullptr},
    {"sprite_width", GV_SpriteWidth, nullptr},
    {"sprite_height", GV_SpriteHeight, nullptr},
    {"sprite_xoffset", GV_SpriteXoffset, nullptr},
    {"sprite_yoffset", GV_SpriteYoffset, nullptr},
    {"image_xscale", GV_ImageXscale, SV_ImageXscale},
    {"image_yscale", GV_ImageYscale, SV_ImageYscale},
    {"image_angle", GV_ImageAngle, SV_ImageAngle},
    {"image_alpha", GV_ImageAlpha, SV_ImageAlpha},
    {"image_blend", GV_ImageBlend, SV_ImageBlend},
    {"image_speed", GV_ImageSpeed, SV_ImageSpeed},
    {"mask_index", GV_MaskIndex, SV_MaskIndex},
    {"path_index", GV_PathIndex, nullptr},
    {"path_position", GV_PathPosition, SV_PathPosition},
    {"path_positionprevious", GV_PathPositionprevious, SV_PathPositionprevious},
    {"path_speed", GV_PathSpeed, SV_PathSpeed},
    {"path_scale", GV_PathScale, SV_PathScale},
    {"path_orientation", GV_PathOrientation, SV_PathOrientation},
    {"path_endaction", GV_PathEndaction, SV_PathEndaction},
    {"timeline_index", GV_TimelineIndex, SV_TimelineIndex},
    {"timeline_position", GV_TimelinePosition, SV_TimelinePosition},
    {"timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed},
    {"timeline_running", GV_TimelineRunning, SV_TimelineRunning},
    {"timeline_loop", GV_TimelineLoop, SV_TimelineLoop},
    {"async_load", GV_AsyncLoad, nullptr},
    {"event_data", GV_EventData, nullptr},
    {"phy_rotation", GV_PhyRotation, SV_PhyRotation},
    {"phy_position_x", GV_PhyPositionX, SV_PhyPositionX},
    {"phy_position_y", GV_PhyPositionY, SV_PhyPositionY},
    {"phy_angular_velocity", GV_PhyAngularVelocity, SV_PhyAngularVelocity},
    {"phy_linear_velocity_x", GV_PhyLinearVelocityX, SV_PhyLinearVelocityX},
    {"phy_linear_velocity_y", GV_PhyLinearVelocityY, SV_PhyLinearVelocityY},
    {"phy_speed_x", GV_PhySpeedX, SV_PhySpeedX},
    {"phy_speed_y", GV_PhySpeedY, SV_PhySpeedY},
    {"phy_angular_damping", GV_PhyAngularDamping, SV_PhyAngularDamping},
    {"phy_linear_damping", GV_PhyLinearDamping, SV_PhyLinearDamping},
    {"phy_bullet", GV_PhyBullet, SV_PhyBullet},
    {"phy_fixed_rotation", GV_PhyFixedRotation, SV_PhyFixedRotation},
    {"phy_active", GV_PhyActive, SV_PhyActive},
    {"phy_mass", GV_PhyMass, nullptr},
    {"phy_inertia", GV_PhyInertia, nullptr},
    {"phy_com_x", GV_PhyComX, nullptr},
    {"phy_com_y", GV_PhyComY, nullptr},
    {"phy_speed", GV_PhySpeed, nullptr},
    {"phy_dynamic", GV_PhyDynamic, nullptr},
    {"phy_kinematic", GV_PhyKinematic, nullptr},
    {"phy_sleeping", GV_PhySleeping, nullptr},
    {"phy_position_xprevious", GV_PhyPositionXprevious, nullptr},
    {"phy_position_yprevious", GV_PhyPositionYprevious, nullptr},
    {"phy_collision_points", GV_PhyCollisionPoints, nullptr},
    {"phy_collision_x", GV_PhyCollisionX, nullptr},
    {"phy_collision_y", GV_PhyCollisionY, nullptr},
    {"phy_col_normal_x", GV_PhyColNormalX, nullptr},
    {"phy_col_normal_y", GV_PhyColNormalY, nullptr},
    {"display_aa", GV_DisplayAa, nullptr},
    {"delta_time", GV_DeltaTime, nullptr},
    {"webgl_enabled", GV_WebglEnabled, nullptr},
    {"layer", GV_Layer, SV_Layer},
    {"on_ui_layer", GV_OnUiLayer, nullptr},
    {"in_sequence", GV_InSequence, nullptr},
    {"sequence_instance", GV_SequenceInstance, nullptr},
    {"drawn_by_sequence", GV_DrawnBySequence, SV_DrawnBySequence},
};

// The global group, from g_FirstGlobalBuiltin; it ends with the platform and
// browser, the rollback and the live-wallpaper variables, in that order.
const BuiltinVariableRow kGlobalGroup[] = {
    {"argument_relative", GV_ArgumentRelative, nullptr},
    {"argument", GV_Argument, SV_Argument},
    {"argument0", GV_Argument0, SV_Argument0},
    {"argument1", GV_Argument1, SV_Argument1},
    {"argument2", GV_Argument2, SV_Argument2},
    {"argument3", GV_Argument3, SV_Argument3},
    {"argument4", GV_Argument4, SV_Argument4},
    {"argument5", GV_Argument5, SV_Argument5},
    {"argument6", GV_Argument6, SV_Argument6},
    {"argument7", GV_Argument7, SV_Argument7},
    {"argument8", GV_Argument8, SV_Argument8},
    {"argument9", GV_Argument9, SV_Argument9},
    {"argument10", GV_Argument10, SV_Argument10},
    {"argument11", GV_Argument11, SV_Argument11},
    {"argument12", GV_Argument12, SV_Argument12},
    {"argument13", GV_Argument13, SV_Argument13},
    {"argument14", GV_Argument14, SV_Argument14},
    {"argument15", GV_Argument15, SV_Argument15},
    {"argument_count", GV_ArgumentCount, nullptr},
    {"debug_mode", GV_DebugMode, nullptr},
    {"pointer_invalid", GV_PointerInvalid, nullptr},
    {"pointer_null", GV_PointerNull, nullptr},
    {"undefined", GV_Undefined, nullptr},
    {"NaN", GV_NaN, nullptr},
    {"infinity", GV_Infinity, nullptr},
    {"room", GV_Room, SV_Room},
    {"room_first", GV_RoomFirst, nullptr},
    {"room_last", GV_RoomLast, nullptr},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind},
    {"transition_steps", GV_TransitionSteps, SV_TransitionSteps},
    {"score", GV_Score, SV_Score},
    {"lives", GV_Lives, SV_Lives},
    {"health", GV_Health, SV_Health},
    {"game_id", GV_GameId, nullptr},
    {"game_display_name", GV_GameDisplayName, nullptr},
    {"game_project_name", GV_GameProjectName, nullptr},
    {"game_save_id", GV_GameSaveId, nullptr},
    {"working_directory", GV_WorkingDirectory, nullptr},
    {"temp_directory", GV_TempDirectory, nullptr},
    {"cache_directory", GV_CacheDirectory, nullptr},
    {"program_directory", GV_ProgramDirectory, nullptr},
    {"instance_count", GV_InstanceCount, nullptr},
    {"instance_id", GV_InstanceId, nullptr},
    {"room_width", GV_RoomWidth, SV_RoomWidth},
    {"room_height", GV_RoomHeight, SV_RoomHeight},
    {"room_caption", GV_RoomCaption, SV_RoomCaption},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
    {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
    {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
    {"view_current", GV_ViewCurrent, nullptr},
    {"view_visible", GV_ViewVisible, SV_ViewVisible},
    {"view_xview", GV_ViewXview, SV_ViewXview},
    {"view_yview", GV_ViewYview, SV_ViewYview},
    {"view_wview", GV_ViewWview, SV_ViewWview},
    {"view_hview", GV_ViewHview, SV_ViewHview},
    {"view_xport", GV_ViewXport, SV_ViewXport},
    {"view_yport", GV_ViewYport, SV_ViewYport},
    {"view_wport", GV_ViewWport, SV_ViewWport},
    {"view_hport", GV_ViewHport, SV_ViewHport},
    {"view_angle", GV_ViewAngle, SV_ViewAngle},
    {"view_hborder", GV_ViewHborder, SV_ViewHborder},
    {"view_vborder", GV_ViewVborder, SV_ViewVborder},
    {"view_hspeed", GV_ViewHspeed, SV_ViewHspeed},
    {"view_vspeed", GV_ViewVspeed, SV_ViewVspeed},
    {"view_object", GV_ViewObject, SV_ViewObject},
    {"view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId},
    {"view_camera", GV_ViewCamera, SV_ViewCamera},
    {"mouse_x", GV_MouseX, nullptr},
    {"mouse_y", GV_MouseY, nullptr},
    {"mouse_button", GV_MouseButton, SV_MouseButton},
    {"mouse_lastbutton", GV_MouseLastbutton, SV_MouseLastbutton},
    {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
    {"keyboard_lastkey", GV_KeyboardLastkey, SV_KeyboardLastkey},
    {"keyboard_lastchar", GV_KeyboardLastchar, SV_KeyboardLastchar},
    {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
    {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
    {"show_score", GV_ShowScore, SV_ShowScore},
    {"show_lives", GV_ShowLives, SV_ShowLives},
    {"show_health", GV_ShowHealth, SV_ShowHealth},
    {"caption_score", GV_CaptionScore, SV_CaptionScore},
    {"caption_lives", GV_CaptionLives, SV_CaptionLives},
    {"caption_health", GV_CaptionHealth, SV_CaptionHealth},
    {"fps", GV_Fps, nullptr},
    {"fps_real", GV_FpsReal, nullptr},
    {"current_time", GV_CurrentTime, nullptr},
    {"current_year", GV_CurrentYear, nullptr},
    {"current_month", GV_CurrentMonth, nullptr},
    {"current_day", GV_CurrentDay, nullptr},
    {"current_weekday", GV_CurrentWeekday, nullptr},
    {"current_hour", GV_CurrentHour, nullptr},
    {"current_minute", GV_CurrentMinute, nullptr},
    {"current_second", GV_CurrentSecond, nullptr},
    {"event_type", GV_EventType, nullptr},
    {"event_number", GV_EventNumber, nullptr},
    {"event_object", GV_EventObject, nullptr},
    {"event_action", GV_EventAction, nullptr},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast},
    {"application_surface", GV_ApplicationSurface, nullptr},
    {"font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize},
    {"audio_bus_main", GV_AudioBusMain, nullptr},
    {"os_type", GV_OsType, nullptr},
    {"os_device", GV_OsDevice, nullptr},
    {"os_version", GV_OsVersion, nullptr},
    {"os_browser", GV_OsBrowser, nullptr},
    {"browser_width", GV_BrowserWidth, nullptr},
    {"browser_height", GV_BrowserHeight, nullptr},
};

// After the rollback variables.
const BuiltinVariableRow kGlobalTail[] = {
    {"wallpaper_config", GV_Unbound, nullptr},
    {"wallpaper_subscription_data", GV_Unbound, nullptr},
};

// N is deduced from the array, so a table can gain rows without a count to keep in step. Rows are
// added in array order, and that order alone decides their ids.
template <size_t N> void AddRows(const BuiltinVariableRow (&rows)[N])
{
    for (const BuiltinVariableRow& row : rows) Variable_BuiltIn_Add(row.name, row.getter, row.setter);
}

// The upper bound is the current count, not the array size, so the empty slots after the last
// entry are refused before their null function pointers could be called.
bool InRange(int32_t index) { return index >= 0 && index < g_BuiltinVariableCount; }

} // namespace

// Numbering goes on from g_BuiltinVariableCount, which is 0 at process start and after
// Variable_BuiltIn_Clear. From 0, the 92 instance rows take ids 0 to 91 and the 107 rows of
// kGlobalGroup take 92 to 198, so x is 0 and argument0 is 94. Whatever the rollback hook adds
// starts at 199, and the two wallpaper rows come after that.
void Variable_BuiltIn_Init()
{
    // The old map goes before the table is cleared, because its keys point at the names held by
    // the entries.
    Names_Destroy();
    Names_Create();
    std::fill(std::begin(g_BuiltinVariables), std::end(g_BuiltinVariables), BuiltinVariableEntry{});
    AddRows(kInstanceGroup);
    // Must be taken between the two groups: the count is now one past the last instance variable,
    // which is the id the first global one will get.
    g_FirstGlobalBuiltin = g_BuiltinVariableCount;
    AddRows(kGlobalGroup);
    // Called between the two tables so that the ids it takes lie after the browser rows and before
    // the wallpaper rows.
    Object_GetRunHooks().addRollbackVariables();
    AddRows(kGlobalTail);
}

// The new id is the count before the increment. getter must not be null, since
// Variable_BuiltIn_Get calls it without a test.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter)
{
    // Checked before anything is written: with 499 entries the row goes into the last slot, and
    // with 500 there is none left. The caller gets no result, so only the message tells of the
    // dropped row.
    if (g_BuiltinVariableCount == kBuiltinVariableMax) {
        ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    // Lets a row be added even when no map has been made yet, as after Variable_BuiltIn_Clear.
    if (g_BuiltinVariableNames == nullptr) Names_Create();
    BuiltinVariableEntry& entry = g_BuiltinVariables[g_BuiltinVariableCount];
    MEM_FREE(entry.name);
    // The copy lets the caller's string go away and gives the map a key that lives as long as the
    // entry.
    entry.name = MemoryManager_StrDup(name);
    entry.getter = getter;
    // Derived from the getter and has to change with it, as the interpreter may read the field
    // without calling the getter at all.
    entry.floatField = Variable_FloatFieldOf(getter);
    entry.setter = setter;
    entry.canSet = setter != nullptr;
    // Uses entry.name, not the parameter, as the key, and runs before the increment so that the
    // stored value is this slot's own index.
    g_BuiltinVariableNames->Insert(entry.name, g_BuiltinVariableCount);
    ++g_BuiltinVariableCount;
}

// Swaps the getter in place, so the id stays valid for code that has already resolved the name.
// setter and canSet are left as they were, and an unknown name changes nothing and reports
// nothing.
void Variable_BuiltIn_Bind(const char* name, BuiltinVariableGetter getter)
{
    const int32_t index = Variable_BuiltIn_Find(name);
    if (index < 0) return;
    g_BuiltinVariables[index].getter = getter;
    // A field left over from the previous getter would make direct reads bypass the new one.
    g_BuiltinVariables[index].floatField = Variable_FloatFieldOf(getter);
}

// Before the first row is added and after Clear there is no map, and every name then answers -1.
int32_t Variable_BuiltIn_Find(const char* name)
{
    if (g_BuiltinVariableNames == nullptr || name == nullptr) return -1;
    const auto* found = g_BuiltinVariableNames->Find(name);
    return found != nullptr ? found->value : -1;
}

// For a valid index the pointer is the entry's own copy, so the caller must not free it, and it
// goes stale at Variable_BuiltIn_Clear.
const char* Variable_BuiltIn_GetName(int32_t index)
{
    return InRange(index) ? g_BuiltinVariables[index].name : "<unknown built-in variable>";
}

bool Variable_BuiltIn_Get(CInstance* self, int32_t index, int32_t arrayIndex, RValue* out)
{
    // Only the kind is overwritten and nothing is released, so out must not own a value on entry.
    // Getters that call Value_Free(out) then meet the unset kind instead of stale content.
    out->kind = VALUE_UNSET;
    if (!InRange(index)) return false;
    // arrayIndex goes through unchecked, because getters have rules of their own: a bad view index
    // means view 0, while a bad index into argument raises an error.
    return g_BuiltinVariables[index].getter(self, arrayIndex, out);
}

// An index naming no entry fails silently, while a read-only entry raises an error first. The
// canSet test must precede the call, since such an entry's setter is null.
bool Variable_BuiltIn_Set(CInstance* self, int32_t index, int32_t arrayIndex, RValue* value)
{
    if (!InRange(index)) return false;
    const BuiltinVariableEntry& entry = g_BuiltinVariables[index];
    if (!entry.canSet) {
        Variable_BuiltIn_ReportReadOnly(index);
        return false;
    }
    return entry.setter(self, arrayIndex, value);
}

// Works for a bad index too, because Variable_BuiltIn_GetName then supplies its placeholder text.
void Variable_BuiltIn_ReportReadOnly(int32_t index)
{
    RaiseScriptError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(index));
}

void Variable_BuiltIn_Clear()
{
    // Goes over all 500 slots, not just the counted ones. The map's keys are these same strings,
    // so no lookup may run between this loop and Names_Destroy.
    for (BuiltinVariableEntry& entry : g_BuiltinVariables) MEM_FREE(entry.name);
    std::fill(std::begin(g_BuiltinVariables), std::end(g_BuiltinVariables), BuiltinVariableEntry{});
    // With the count back at 0, a later Init hands out ids from the start again.
    g_BuiltinVariableCount = 0;
    g_FirstGlobalBuiltin = 0;
    Names_Destroy();
    Variable_FreeGlobalFlags();
    // Also lets Variable_BuiltIn_SetWorkingDirectory accept a path again, since it takes one only
    // while none is stored.
    Variable_BuiltIn_FreeWorkingDirectory();
}

// ---- conversions and results ---------------------------------------------------

double Variable_Real(const RValue* v) { return Value_Kind(v) == VALUE_REAL ? v->real : Value_ToReal(v); }

// Narrowing can change a number: 16777217 becomes 16777216, and 0.1 reads back as about
// 0.10000000149.
float Variable_Float(const RValue* v) { return float(Variable_Real(v)); }

namespace {
// Halves to even under the default rounding mode; NaN and values beyond
// int32 give INT32_MIN, as the processor's conversion does.
int32_t RoundHalfEven(double d) { return Real_TruncInt32(std::nearbyint(d)); }
} // namespace

// 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2.
int32_t Variable_Rounded(const RValue* v) { return RoundHalfEven(Variable_Real(v)); }

// The pass through float can tip a value that lies next to a half: 0.50000001 narrows to exactly
// 0.5 and gives 0, where Variable_Rounded gives 1.
int32_t Variable_FloatRounded(const RValue* v) { return RoundHalfEven(double(Variable_Float(v))); }

// 2.9 gives 2 and -2.9 gives -2.
int32_t Variable_Truncated(const RValue* v) { return Real_TruncInt32(Variable_Real(v)); }

// NaN and huge values count as true, since they become INT32_MIN, which is not zero.
bool Variable_NonZero(const RValue* v) { return Variable_FloatRounded(v) != 0; }

// 0.51 rounds to 1 and is true. A value beyond int32, such as 1e10, becomes INT32_MIN and is
// false.
bool Variable_AtLeastOne(const RValue* v) { return Variable_Rounded(v) >= 1; }

// Compares without going through an integer, so 1e10 is true here but false in
// Variable_AtLeastOne; exactly 0.5 and NaN are false.
bool Variable_AboveHalf(const RValue* v) { return Variable_Real(v) > 0.5; }

bool Variable_ResultReal(RValue* out, double d)
{
    Value_InitReal(out, d);
    return true;
}

bool Variable_ResultRef(RValue* out, int32_t refType, int32_t index)
{
    // Both halves pass through uint32_t to stop sign extension: type 1 with index -1 gives
    // 0x00000001FFFFFFFF, while widening -1 directly would set the upper bits and wipe out the
    // type. Nothing is released, so out must not own a value.
    out->payload = (uint64_t(uint32_t(refType)) << 32) | uint32_t(index);
    out->flags = 0;
    out->kind = VALUE_REF;
    return true;
}

bool Variable_ResultUndefined(RValue* out)
{
    Value_Free(out);
    out->payload = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    return true;
}

bool Variable_ResultString(RValue* out, const char* text)
{
    // Getters may therefore pass on a pointer that can be null.
    Value_SetStringCopy(out, text != nullptr ? text : "");
    return true;
}

CInstance* Variable_SelfInstance(CInstance* self)
{
    // The null test has to come first, as m_kind is read through the pointer.
    return self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE ? self : nullptr;
}
