#include "variable/Variable_BuiltIn.h"

#include <cstring>
#include <new>

#include "code/Code_Error.h"
#include "code/Code_VariableAccess.h"
#include "linux/MessageBox.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"

BuiltinVariableEntry g_BuiltinVariables[kBuiltinVariableMax];
int32_t g_BuiltinVariableCount = 0;
int32_t g_FirstGlobalBuiltin = 0;

namespace {

// Keys point at the entries' own name copies.
CNameMap<int32_t>* g_BuiltinVariableNames = nullptr;

void Names_Create()
{
    void* block = MEM_ALLOC(sizeof(CNameMap<int32_t>));
    g_BuiltinVariableNames = new (block) CNameMap<int32_t>(8);
}

void Names_Destroy()
{
    if (g_BuiltinVariableNames == nullptr) return;
    g_BuiltinVariableNames->~CHashMap();
    MEM_FREE(g_BuiltinVariableNames);
    g_BuiltinVariableNames = nullptr;
}

// The variables' own files bind their getters and setters to these rows;
// until then a row reads as undefined and cannot be written, so the names
// and their ids (the registration order) are already those of the game.
bool GV_Unbound(CInstance*, int32_t, RValue* out)
{
    out->payload = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    return true;
}

struct BuiltinVariableRow {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};

// The instance group: index 0 upwards. The physics variables stand between
// "event_data" and "display_aa".
const BuiltinVariableRow kInstanceGroup[] = {
    {"x", GV_Unbound, nullptr},
    {"y", GV_Unbound, nullptr},
    {"xprevious", GV_Unbound, nullptr},
    {"yprevious", GV_Unbound, nullptr},
    {"xstart", GV_Unbound, nullptr},
    {"ystart", GV_Unbound, nullptr},
    {"hspeed", GV_Unbound, nullptr},
    {"vspeed", GV_Unbound, nullptr},
    {"direction", GV_Unbound, nullptr},
    {"speed", GV_Unbound, nullptr},
    {"friction", GV_Unbound, nullptr},
    {"gravity", GV_Unbound, nullptr},
    {"gravity_direction", GV_Unbound, nullptr},
    {"in_collision_tree", GV_Unbound, nullptr},
    {"object_index", GV_Unbound, nullptr},
    {"id", GV_Unbound, nullptr},
    {"alarm", GV_Unbound, nullptr},
    {"solid", GV_Unbound, nullptr},
    {"visible", GV_Unbound, nullptr},
    {"managed", GV_Unbound, nullptr},
    {"collision_space", GV_Unbound, nullptr},
    {"persistent", GV_Unbound, nullptr},
    {"depth", GV_Unbound, nullptr},
    {"bbox_left", GV_Unbound, nullptr},
    {"bbox_right", GV_Unbound, nullptr},
    {"bbox_top", GV_Unbound, nullptr},
    {"bbox_bottom", GV_Unbound, nullptr},
    {"sprite_index", GV_Unbound, nullptr},
    {"image_index", GV_Unbound, nullptr},
    {"image_single", GV_Unbound, nullptr},
    {"image_number", GV_Unbound, nullptr},
    {"sprite_width", GV_Unbound, nullptr},
    {"sprite_height", GV_Unbound, nullptr},
    {"sprite_xoffset", GV_Unbound, nullptr},
    {"sprite_yoffset", GV_Unbound, nullptr},
    {"image_xscale", GV_Unbound, nullptr},
    {"image_yscale", GV_Unbound, nullptr},
    {"image_angle", GV_Unbound, nullptr},
    {"image_alpha", GV_Unbound, nullptr},
    {"image_blend", GV_Unbound, nullptr},
    {"image_speed", GV_Unbound, nullptr},
    {"mask_index", GV_Unbound, nullptr},
    {"path_index", GV_Unbound, nullptr},
    {"path_position", GV_Unbound, nullptr},
    {"path_positionprevious", GV_Unbound, nullptr},
    {"path_speed", GV_Unbound, nullptr},
    {"path_scale", GV_Unbound, nullptr},
    {"path_orientation", GV_Unbound, nullptr},
    {"path_endaction", GV_Unbound, nullptr},
    {"timeline_index", GV_Unbound, nullptr},
    {"timeline_position", GV_Unbound, nullptr},
    {"timeline_speed", GV_Unbound, nullptr},
    {"timeline_running", GV_Unbound, nullptr},
    {"timeline_loop", GV_Unbound, nullptr},
    {"async_load", GV_Unbound, nullptr},
    {"event_data", GV_Unbound, nullptr},
    {"phy_rotation", GV_Unbound, nullptr},
    {"phy_position_x", GV_Unbound, nullptr},
    {"phy_position_y", GV_Unbound, nullptr},
    {"phy_angular_velocity", GV_Unbound, nullptr},
    {"phy_linear_velocity_x", GV_Unbound, nullptr},
    {"phy_linear_velocity_y", GV_Unbound, nullptr},
    {"phy_speed_x", GV_Unbound, nullptr},
    {"phy_speed_y", GV_Unbound, nullptr},
    {"phy_angular_damping", GV_Unbound, nullptr},
    {"phy_linear_damping", GV_Unbound, nullptr},
    {"phy_bullet", GV_Unbound, nullptr},
    {"phy_fixed_rotation", GV_Unbound, nullptr},
    {"phy_active", GV_Unbound, nullptr},
    {"phy_mass", GV_Unbound, nullptr},
    {"phy_inertia", GV_Unbound, nullptr},
    {"phy_com_x", GV_Unbound, nullptr},
    {"phy_com_y", GV_Unbound, nullptr},
    {"phy_speed", GV_Unbound, nullptr},
    {"phy_dynamic", GV_Unbound, nullptr},
    {"phy_kinematic", GV_Unbound, nullptr},
    {"phy_sleeping", GV_Unbound, nullptr},
    {"phy_position_xprevious", GV_Unbound, nullptr},
    {"phy_position_yprevious", GV_Unbound, nullptr},
    {"phy_collision_points", GV_Unbound, nullptr},
    {"phy_collision_x", GV_Unbound, nullptr},
    {"phy_collision_y", GV_Unbound, nullptr},
    {"phy_col_normal_x", GV_Unbound, nullptr},
    {"phy_col_normal_y", GV_Unbound, nullptr},
    {"display_aa", GV_Unbound, nullptr},
    {"delta_time", GV_Unbound, nullptr},
    {"webgl_enabled", GV_Unbound, nullptr},
    {"layer", GV_Unbound, nullptr},
    {"on_ui_layer", GV_Unbound, nullptr},
    {"in_sequence", GV_Unbound, nullptr},
    {"sequence_instance", GV_Unbound, nullptr},
    {"drawn_by_sequence", GV_Unbound, nullptr},
};

// The global group, from g_FirstGlobalBuiltin; it ends with the platform and
// browser, the rollback and the live-wallpaper variables, in that order.
const BuiltinVariableRow kGlobalGroup[] = {
    {"argument_relative", GV_Unbound, nullptr},
    {"argument", GV_Unbound, nullptr},
    {"argument0", GV_Unbound, nullptr},
    {"argument1", GV_Unbound, nullptr},
    {"argument2", GV_Unbound, nullptr},
    {"argument3", GV_Unbound, nullptr},
    {"argument4", GV_Unbound, nullptr},
    {"argument5", GV_Unbound, nullptr},
    {"argument6", GV_Unbound, nullptr},
    {"argument7", GV_Unbound, nullptr},
    {"argument8", GV_Unbound, nullptr},
    {"argument9", GV_Unbound, nullptr},
    {"argument10", GV_Unbound, nullptr},
    {"argument11", GV_Unbound, nullptr},
    {"argument12", GV_Unbound, nullptr},
    {"argument13", GV_Unbound, nullptr},
    {"argument14", GV_Unbound, nullptr},
    {"argument15", GV_Unbound, nullptr},
    {"argument_count", GV_Unbound, nullptr},
    {"debug_mode", GV_Unbound, nullptr},
    {"pointer_invalid", GV_Unbound, nullptr},
    {"pointer_null", GV_Unbound, nullptr},
    {"undefined", GV_Unbound, nullptr},
    {"NaN", GV_Unbound, nullptr},
    {"infinity", GV_Unbound, nullptr},
    {"room", GV_Unbound, nullptr},
    {"room_first", GV_Unbound, nullptr},
    {"room_last", GV_Unbound, nullptr},
    {"transition_kind", GV_Unbound, nullptr},
    {"transition_steps", GV_Unbound, nullptr},
    {"score", GV_Unbound, nullptr},
    {"lives", GV_Unbound, nullptr},
    {"health", GV_Unbound, nullptr},
    {"game_id", GV_Unbound, nullptr},
    {"game_display_name", GV_Unbound, nullptr},
    {"game_project_name", GV_Unbound, nullptr},
    {"game_save_id", GV_Unbound, nullptr},
    {"working_directory", GV_Unbound, nullptr},
    {"temp_directory", GV_Unbound, nullptr},
    {"cache_directory", GV_Unbound, nullptr},
    {"program_directory", GV_Unbound, nullptr},
    {"instance_count", GV_Unbound, nullptr},
    {"instance_id", GV_Unbound, nullptr},
    {"room_width", GV_Unbound, nullptr},
    {"room_height", GV_Unbound, nullptr},
    {"room_caption", GV_Unbound, nullptr},
    {"room_speed", GV_Unbound, nullptr},
    {"room_persistent", GV_Unbound, nullptr},
    {"view_enabled", GV_Unbound, nullptr},
    {"view_current", GV_Unbound, nullptr},
    {"view_visible", GV_Unbound, nullptr},
    {"view_xview", GV_Unbound, nullptr},
    {"view_yview", GV_Unbound, nullptr},
    {"view_wview", GV_Unbound, nullptr},
    {"view_hview", GV_Unbound, nullptr},
    {"view_xport", GV_Unbound, nullptr},
    {"view_yport", GV_Unbound, nullptr},
    {"view_wport", GV_Unbound, nullptr},
    {"view_hport", GV_Unbound, nullptr},
    {"view_angle", GV_Unbound, nullptr},
    {"view_hborder", GV_Unbound, nullptr},
    {"view_vborder", GV_Unbound, nullptr},
    {"view_hspeed", GV_Unbound, nullptr},
    {"view_vspeed", GV_Unbound, nullptr},
    {"view_object", GV_Unbound, nullptr},
    {"view_surface_id", GV_Unbound, nullptr},
    {"view_camera", GV_Unbound, nullptr},
    {"mouse_x", GV_Unbound, nullptr},
    {"mouse_y", GV_Unbound, nullptr},
    {"mouse_button", GV_Unbound, nullptr},
    {"mouse_lastbutton", GV_Unbound, nullptr},
    {"keyboard_key", GV_Unbound, nullptr},
    {"keyboard_lastkey", GV_Unbound, nullptr},
    {"keyboard_lastchar", GV_Unbound, nullptr},
    {"keyboard_string", GV_Unbound, nullptr},
    {"cursor_sprite", GV_Unbound, nullptr},
    {"show_score", GV_Unbound, nullptr},
    {"show_lives", GV_Unbound, nullptr},
    {"show_health", GV_Unbound, nullptr},
    {"caption_score", GV_Unbound, nullptr},
    {"caption_lives", GV_Unbound, nullptr},
    {"caption_health", GV_Unbound, nullptr},
    {"fps", GV_Unbound, nullptr},
    {"fps_real", GV_Unbound, nullptr},
    {"current_time", GV_Unbound, nullptr},
    {"current_year", GV_Unbound, nullptr},
    {"current_month", GV_Unbound, nullptr},
    {"current_day", GV_Unbound, nullptr},
    {"current_weekday", GV_Unbound, nullptr},
    {"current_hour", GV_Unbound, nullptr},
    {"current_minute", GV_Unbound, nullptr},
    {"current_second", GV_Unbound, nullptr},
    {"event_type", GV_Unbound, nullptr},
    {"event_number", GV_Unbound, nullptr},
    {"event_object", GV_Unbound, nullptr},
    {"event_action", GV_Unbound, nullptr},
    {"error_occurred", GV_Unbound, nullptr},
    {"error_last", GV_Unbound, nullptr},
    {"application_surface", GV_Unbound, nullptr},
    {"font_texture_page_size", GV_Unbound, nullptr},
    {"audio_bus_main", GV_Unbound, nullptr},
    {"os_type", GV_Unbound, nullptr},
    {"os_device", GV_Unbound, nullptr},
    {"os_version", GV_Unbound, nullptr},
    {"os_browser", GV_Unbound, nullptr},
    {"browser_width", GV_Unbound, nullptr},
    {"browser_height", GV_Unbound, nullptr},
    {"rollback_current_frame", GV_Unbound, nullptr},
    {"rollback_confirmed_frame", GV_Unbound, nullptr},
    {"rollback_event_id", GV_Unbound, nullptr},
    {"rollback_event_param", GV_Unbound, nullptr},
    {"rollback_game_running", GV_Unbound, nullptr},
    {"rollback_api_server", GV_Unbound, nullptr},
    {"wallpaper_config", GV_Unbound, nullptr},
    {"wallpaper_subscription_data", GV_Unbound, nullptr},
};

template <size_t N> void AddRows(const BuiltinVariableRow (&rows)[N])
{
    for (const BuiltinVariableRow& row : rows) Variable_BuiltIn_Add(row.name, row.getter, row.setter);
}

bool InRange(int32_t index) { return index >= 0 && index < g_BuiltinVariableCount; }

} // namespace

void Variable_BuiltIn_Init()
{
    Names_Destroy();
    Names_Create();
    std::memset(g_BuiltinVariables, 0, sizeof g_BuiltinVariables);
    AddRows(kInstanceGroup);
    g_FirstGlobalBuiltin = g_BuiltinVariableCount;
    AddRows(kGlobalGroup);
}

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter)
{
    if (g_BuiltinVariableCount == kBuiltinVariableMax) {
        ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    if (g_BuiltinVariableNames == nullptr) Names_Create();
    BuiltinVariableEntry& entry = g_BuiltinVariables[g_BuiltinVariableCount];
    MEM_FREE(entry.name);
    entry.name = MemoryManager_StrDup(name);
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter != nullptr;
    g_BuiltinVariableNames->Insert(entry.name, g_BuiltinVariableCount);
    ++g_BuiltinVariableCount;
}

int32_t Variable_BuiltIn_Find(const char* name)
{
    if (g_BuiltinVariableNames == nullptr || name == nullptr) return -1;
    const auto* found = g_BuiltinVariableNames->Find(name);
    return found != nullptr ? found->value : -1;
}

const char* Variable_BuiltIn_GetName(int32_t index)
{
    return InRange(index) ? g_BuiltinVariables[index].name : "<unknown built-in variable>";
}

bool Variable_BuiltIn_Get(CInstance* self, int32_t index, int32_t arrayIndex, RValue* out)
{
    out->kind = VALUE_UNSET;
    if (!InRange(index)) return false;
    return g_BuiltinVariables[index].getter(self, arrayIndex, out);
}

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

void Variable_BuiltIn_ReportReadOnly(int32_t index)
{
    RaiseScriptError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(index));
}

void Variable_BuiltIn_Clear()
{
    for (BuiltinVariableEntry& entry : g_BuiltinVariables) MEM_FREE(entry.name);
    std::memset(g_BuiltinVariables, 0, sizeof g_BuiltinVariables);
    g_BuiltinVariableCount = 0;
    g_FirstGlobalBuiltin = 0;
    Names_Destroy();
    Variable_FreeGlobalFlags();
}
