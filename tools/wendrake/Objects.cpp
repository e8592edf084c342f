// The object table: one row per object the scripts or rooms name, at the
// index the asset header fixes or, for objects named only, at the next free
// one. Each object's events are the module's handlers named after it, so an
// object gains an event when its handler joins the table; a handler whose
// object has no row stops the generation rather than vanish.
#include <cstring>
#include <string_view>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Module.h"
#include "wendrake/Generator.h"

namespace wendrakegen {

namespace {

// Below every real index, so it can't be mistaken for a fixed one.
constexpr int32_t kFree = -1;

struct ObjectRow {
    int32_t index; // kFree: the next index no row fixes
    const char* name;
    const char* parent; // nullptr: none
    int32_t sprite;
    bool persistent = false;
};

using namespace wendrake;

// Row order matters for the kFree rows: they receive free indices from top to bottom, so a new one
// in the middle shifts those after it. A parent may stand below its child, as obj_enemy_parrent
// does for obj_boss, but it must have a row.
constexpr ObjectRow kObjects[] = {
    {obj::boss_hand, "obj_boss_hand", nullptr, 14},
    {obj::boss, "obj_boss", "obj_enemy_parrent", 12},
    {obj::camera, "obj_camera", nullptr, -1},
    {obj::checkpoint, "obj_checkpoint", nullptr, spr::checkpoint_inactive},
    {obj::cursed_spike, "obj_cursed_spike", "obj_light_par", 1},
    {obj::cursed_sword, "obj_cursed_sword", "obj_light_par", 3},
    {obj::boss_barrier, "obj_boss_barrier", nullptr, 2},
    {obj::dialogue_manager, "obj_dialogue_manager", nullptr, -1},
    {obj::enemy_fly_proj, "obj_enemy_fly_proj", nullptr, spr::fly_shot_impact},
    {obj::enemy_fly, "obj_enemy_fly", "obj_enemy_parrent", spr::fly_flight},
    {obj::enemy_parent, "obj_enemy_parrent", nullptr, spr::enemy_walk},
    {obj::enemy_wizard_proj, "obj_enemy_wizard_proj", nullptr, spr::wizard_bolt_impact},
    {obj::enemy, "obj_enemy", "obj_enemy_parrent", spr::enemy_walk},
    {obj::wall, "obj_wall", nullptr, 2},
    {obj::enemy_unbreak, "obj_enemy_unbreak", "obj_enemy_parrent", spr::enemy_walk},
    {obj::enemy_wizard, "obj_enemy_wizard", "obj_enemy_parrent", spr::wizard_idle},
    {obj::light_checkpoint, "obj_light_checkpoint", "obj_light_par", -1},
    {obj::light_par, "obj_light_par", nullptr, -1},
    {obj::player_death_shatter, "obj_player_death_shatter", nullptr, -1},
    {obj::player_menu, "obj_player_menu", nullptr, spr::menu_figure_stand},
    {obj::player, "obj_player", nullptr, spr::player_idle},
    {obj::point_of_interest, "obj_point_of_interest", nullptr, -1},
    {obj::shadow_enemy, "obj_shadow_enemy", nullptr, spr::player_cursed_idle},
    {obj::solid_rect, "obj_solid_rect", nullptr, 2},
    {obj::transition, "obj_transition", nullptr, -1, true},
    {kFree, "obj_lighting_system", nullptr, -1},
    {kFree, "obj_player_light", "obj_light_par", -1},
    {kFree, "obj_menu_camera", nullptr, -1},
    {kFree, "obj_ending_camera", nullptr, -1},
    {kFree, "obj_background_act2", nullptr, -1},
    {kFree, "obj_background_renderer", nullptr, -1},
    {kFree, "obj_cave_renderer_new_2", nullptr, -1},
    {kFree, "obj_cave_renderer_old", nullptr, -1},
    {kFree, "obj_level_renderer", nullptr, -1},
    {kFree, "obj_crt_shader", nullptr, -1},
    {kFree, "obj_interactable", nullptr, 0},
    {kFree, "obj_enter_cave", "obj_interactable", 0},
    {kFree, "obj_dialog_throne", "obj_interactable", 20},
    {kFree, "obj_dialog_tree", "obj_interactable", 77},
    {kFree, "obj_dialog_boss", "obj_interactable", 0},
    {kFree, "obj_dialog_girl", "obj_interactable", 79},
    {kFree, "obj_dialog_shturval", "obj_interactable", 80},
    {kFree, "obj_dialog_skrip", "obj_interactable", 81},
    {kFree, "obj_curse_banner", nullptr, -1},
    {kFree, "obj_smoke_text", nullptr, -1},
    {kFree, "obj_smoke_text_with_line", nullptr, -1},
    {kFree, "obj_comic_controller_marry", nullptr, -1},
    {kFree, "obj_comic_controller_together", nullptr, -1},
    {kFree, "obj_menu_background", nullptr, -1},
    {kFree, "obj_menu_start", nullptr, -1},
    {kFree, "obj_menu_exit", nullptr, -1},
    {kFree, "obj_menu_volume", nullptr, 50}, // its Draw draws its own sprite
    {kFree, "obj_pause", nullptr, -1},
    {kFree, "obj_music_controller", nullptr, -1, true}, // one from the opening on: rooms that share a sound keep it playing
    {kFree, "obj_init_tr", nullptr, -1},
    {kFree, "obj_portal", nullptr, -1},
    {kFree, "obj_potion", "obj_light_par", 4},
    {kFree, "obj_room_triger", nullptr, 0},
    {obj::trigger_column, "obj_trigger_column", nullptr, 13},
};

// Ties the event word in a handler's name to the type number stored in the object's event. The
// numbers are not the array positions: 11 has no word, so CleanUp is 12.
struct EventKind {
    const char* word;
    int32_t type;
};
constexpr EventKind kEvents[] = {{"Create", 0}, {"Destroy", 1}, {"Alarm", 2},    {"Step", 3},        {"Collision", 4},
                                 {"Keyboard", 5}, {"Mouse", 6},  {"Other", 7},    {"Draw", 8},        {"KeyPress", 9},
                                 {"KeyRelease", 10}, {"CleanUp", 12}, {"Gesture", 13}, {"PreCreate", 14}};

// A handler's name taken apart; the texts are copies, so they don't depend on the view that was
// parsed.
struct Handler {
    std::string object;
    std::string event; // what follows the event word: a number or, for a collision, an object name
    int32_t type;
};

// "qnl_Object_<object>_<Event>_<number or object>": the split where the
// rest starts with an event word. None for other functions.
std::optional<Handler> ParseHandler(std::string_view name)
{
    constexpr std::string_view kPrefix = "qnl_Object_";
    if (!name.starts_with(kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    // Object names contain underscores themselves, so each underscore is tried from the left until
    // an event word follows. For qnl_Object_obj_boss_hand_Step_0 the rests "boss_hand_Step_0" and
    // "hand_Step_0" fail and "Step_0" matches, giving object obj_boss_hand, event "0" and type 3.
    // An object name must therefore not hold an event word between underscores.
    for (size_t at = name.find('_'); at != std::string_view::npos; at = name.find('_', at + 1))
        for (const EventKind& kind : kEvents) {
            const std::string_view rest = name.substr(at + 1);
            const size_t length = std::strlen(kind.word);
            // The word must be followed by an underscore and at least one more character: "Step_0"
            // has 6 characters against the 5 of "Step_" and passes, while "Step_" alone does not.
            // The size test also keeps rest[length] in range.
            if (rest.starts_with(kind.word) && rest.size() > length + 1 && rest[length] == '_')
                return Handler{std::string(name.substr(0, at)), std::string(rest.substr(length + 1)), kind.type};
        }
    return std::nullopt;
}

// Gives every row its index in two passes, fixed rows first, so the free ones fill the gaps. With
// 0, 1 and 3 fixed, the first free row gets 2 and the next gets 4. Only names and indices are set
// here; the records stay empty.
void PlaceRows(ObjectTable& table)
{
    std::vector<bool> taken;
    // Claims an index, growing the list when it lies past the end. Two rows fixed to the same
    // index stop the generation instead of one replacing the other.
    auto take = [&taken](int32_t index) {
        if (size_t(index) >= taken.size()) taken.resize(size_t(index) + 1, false);
        if (taken[size_t(index)]) throw GenerateError("object index " + std::to_string(index) + " is given twice");
        taken[size_t(index)] = true;
    };
    for (const ObjectRow& row : kObjects)
        if (row.index != kFree) take(row.index), table.indices[row.name] = row.index;
    // Never moves back: everything below it is taken by then, so each search goes on from where
    // the last one ended.
    int32_t next = 0;
    for (const ObjectRow& row : kObjects) {
        if (row.index != kFree) continue;
        while (size_t(next) < taken.size() && taken[size_t(next)]) ++next;
        // When no gap is left, next equals the size of the list and this extends it by one.
        take(next);
        table.indices[row.name] = next;
    }
    // One slot up to the highest index used; a gap that no free row filled stays an empty
    // optional, which keeps the later indices in place.
    table.records.resize(taken.size());
}

// Attaches each handler to its object, in module table order. The position in that table is stored
// as the event's code, which matches the file because ModuleNames hands the same table to
// Code_Write.
void AddEvents(ObjectTable& table)
{
    const WendrakeModule& module = Wendrake_GetModule();
    for (int32_t code = 0; code < module.functionCount; ++code) {
        const std::string_view function = module.functions[code].name;
        const std::optional<Handler> handler = ParseHandler(function);
        if (!handler) continue;
        const int32_t object = table.Find(handler->object);
        if (object < 0) throw GenerateError("handler " + std::string(function) + " names object " + handler->object + ", which has no row");
        // For a collision the number is the other object's index:
        // qnl_Object_obj_player_Collision_obj_solid_rect stores the index of obj_solid_rect. Other
        // events carry the number as text, so "0" becomes 0. The check below catches a collision
        // whose partner Find doesn't know.
        const int32_t number = handler->type == 4 ? table.Find(handler->event) : std::atoi(handler->event.c_str());
        if (number < 0) throw GenerateError("handler " + std::string(function) + " collides with object " + handler->event + ", which has no row");
        // The slot is known to be filled: Find returns only indices of rows, and Objects_Build
        // stores a record for each row before calling AddEvents.
        table.records[size_t(object)]->events.push_back({handler->type, number, code});
    }
}

} // namespace

// Returns -1 for an unknown name, so a caller must test the result before using it as an index.
int32_t ObjectTable::Find(const std::string& name) const
{
    const auto found = indices.find(name);
    return found == indices.end() ? -1 : found->second;
}

// Indices are placed for all rows first, so a parent listed further down already resolves; records
// come next, and events last because they are appended to those records.
ObjectTable Objects_Build()
{
    ObjectTable table;
    PlaceRows(table);
    for (const ObjectRow& row : kObjects) {
        datafile::ObjectRecord record;
        record.name = row.name;
        record.sprite = row.sprite;
        record.persistent = row.persistent;
        if (row.parent != nullptr) {
            record.parent = table.Find(row.parent);
            if (record.parent < 0) throw GenerateError(std::string("object ") + row.name + " names parent " + row.parent + ", which has no row");
        }
        // This lookup can't miss, as PlaceRows has entered every row's name.
        table.records[size_t(table.Find(row.name))] = record;
    }
    AddEvents(table);
    return table;
}

} // namespace wendrakegen
