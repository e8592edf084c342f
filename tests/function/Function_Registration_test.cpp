// The graphics, misc and resource groups register their built-ins in the fixed order
// that gives scripts their ids: a missing, doubled or moved row shifts
// every id after it.
#include <gtest/gtest.h>

#include <string>

#include "buffer/Buffer_Table.h"
#include "code/Code_Error.h"
#include "code/Code_Internals.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "common/ScriptErrorCapture.h"
#include "function/Function_Graphics.h"
#include "function/Function_Misc.h"
#include "function/Function_Resource.h"
#include "option/Option_Main.h"
#include "function/Zebbo_Functions.h"
#include "sound/Sound_Functions.h"

namespace {

// A row whose place, name and argument count are pinned. Offsets equal table indices, because
// ExpectGroup empties the table before it registers the group.
struct Landmark {
    int32_t offset; // from the group's first entry
    const char* name;
    int32_t argc;
};

// Registers one group into an empty table, then checks the total and the listed rows. The total
// shows that a row was lost or added; the landmarks show where. If a row went missing between
// offsets 71 and 95, the landmarks up to 71 would still match and those from 95 on would fail.
void ExpectGroup(void (*init)(), int32_t count, const Landmark* landmarks, size_t n)
{
    Function_Clear();
    init();
    EXPECT_EQ(g_BuiltinFunctionCount, count);
    for (size_t i = 0; i < n; ++i) {
        const char* name = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t argc = 0;
        // Fatal, because the name and handler read below are set by this call. A fatal assertion
        // needs a function returning void, and it leaves this helper but not the calling test, so
        // code after the call still runs.
        ASSERT_TRUE(Function_GetInfo(landmarks[i].offset, &name, &handler, &argc)) << landmarks[i].name;
        EXPECT_STREQ(name, landmarks[i].name) << landmarks[i].offset;
        EXPECT_EQ(argc, landmarks[i].argc) << landmarks[i].name;
        EXPECT_NE(handler, nullptr) << landmarks[i].name;
    }
    // Leaves the table empty, so that a caller may register the same group again without each name
    // counting as a duplicate.
    Function_Clear();
}

TEST(Registration, TheGraphicsGroupRegistersItsRowsInOrder)
{
    // The first row of each run of related built-ins, and the last row.
    const Landmark landmarks[] = {
        {0, "display_get_width", 0},          {8, "draw_enable_drawevent", 1},       {9, "display_set_windows_alternate_sync", 1},
        {67, "screen_save", 1},               {69, "draw_getpixel", 2},              {71, "draw_set_color", 1},
        {95, "draw_clear", 1},                {131, "draw_get_circle_precision", 0}, {133, "draw_primitive_begin", 1},
        {142, "sprite_get_uvs", 2},           {143, "font_get_uvs", 2},              {146, "sprite_get_texture", 2},
        {149, "font_get_texture", 1},         {155, "texture_get_width", 1},         {163, "draw_get_font", 0},
        {185, "draw_self", 0},                {196, "shader_enable_corner_id", 1},   {197, "surface_create", -1},
        {226, "surface_save", 2},             {228, "surface_getpixel", 3},          {232, "skeleton_animation_set", 1},
        {262, "draw_enable_skeleton_blendmodes", 1}, {266, "skeleton_animation_list", 2}, {288, "draw_enable_swf_aa", 1},
        {294, "vector_sprite_cache_limit", 1}, {303, "ref_create", -1},              {330, "is_mouse_over_debug_overlay", -1},
        {331, "is_keyboard_used_debug_overlay", -1},
    };
    // The last landmark is at 331, one below the count, so the end of the table is pinned as well
    // as its length.
    ExpectGroup(Graphics_InitFunctions, 332, landmarks, std::size(landmarks));
}

TEST(Registration, TheSoundGroupRegistersItsRowsInOrderEachOnce)
{
    const Landmark landmarks[] = {
        {0, "audio_listener_position", 3},     {3, "audio_emitter_create", 0},       {21, "audio_emitter_get_bus", 1},
        {22, "audio_emitter_bus", 2},          {23, "audio_system", 0},              {24, "audio_play_sound", -1},
        {27, "audio_play_sound_ext", 1},       {43, "audio_play_music", 2},          {48, "audio_music_gain", 2},
        {51, "audio_stop_all", 0},             {71, "audio_group_load", 1},          {77, "audio_group_set_gain", 2},
        {81, "audio_create_buffer_sound", 6},  {86, "audio_start_recording", 1},     {89, "audio_get_recorder_info", 1},
        {96, "audio_create_sync_group", 1},    {98, "audio_play_in_sync_group", 4},  {107, "audio_create_stream", 1},
        {109, "audio_bus_create", 0},          {110, "audio_effect_create", -1},     {116, "db_to_lin", 1},
    };
    ExpectGroup(Sound_InitFunctions, 117, landmarks, std::size(landmarks));
    // Registers the group a second time, now to read what it reports. ExpectGroup has emptied the
    // table, so a duplicate message can come only from a name listed twice within the group. The
    // search looks for that one message and ignores other text.
    const std::string errors = ScriptError_Capture([] { Sound_InitFunctions(); });
    EXPECT_EQ(errors.find("Function_Add being called twice"), std::string::npos) << errors;
    Function_Clear();
}

TEST(Registration, TheGraphicsGroupAddsEachNameOnceAndPairsShareAHandler)
{
    Function_Clear();
    const std::string errors = ScriptError_Capture([] { Graphics_InitFunctions(); });
    EXPECT_EQ(errors.find("Function_Add being called twice"), std::string::npos) << errors;
    // Two spellings of one built-in. Each must be a row of its own with the same handler and
    // argument count, so a script behaves alike with either.
    const char* const pairs[][2] = {
        {"draw_set_colour", "draw_set_color"},         {"merge_colour", "merge_color"},
        {"draw_rectangle_colour", "draw_rectangle_color"}, {"draw_vertex_texture_colour", "draw_vertex_texture_color"},
        {"window_set_colour", "window_set_color"},     {"window_minimise", "window_minimize"},
        {"dbg_colour", "dbg_color"},
    };
    for (const auto& pair : pairs) {
        const int32_t a = Function_Find(pair[0]);
        const int32_t b = Function_Find(pair[1]);
        // Fatal, because a negative result from the search would be used as an index into the
        // table below.
        ASSERT_GE(a, 0) << pair[0];
        ASSERT_GE(b, 0) << pair[1];
        EXPECT_EQ(g_BuiltinFunctions[a].handler, g_BuiltinFunctions[b].handler) << pair[0];
        EXPECT_EQ(g_BuiltinFunctions[a].argc, g_BuiltinFunctions[b].argc) << pair[0];
    }
    // One handler reads the track when given one, so the counts differ.
    EXPECT_EQ(g_BuiltinFunctions[Function_Find("skeleton_animation_get")].handler, g_BuiltinFunctions[Function_Find("skeleton_animation_get_ext")].handler);
    Function_Clear();
}

TEST(Registration, TheMiscGroupPutsTheFlexPanelsFirstThenItsOwnNames)
{
    // The flex panel rows fill 0 to 69, so event_inherited at 70 is the first of the group's own
    // names. A row added to the flex panels shifts all the landmarks from 70 on.
    const Landmark landmarks[] = {
        {0, "flexpanel_create_node", -1},        {19, "flexpanel_get_rounding_scale", 0},
        {44, "flexpanel_node_style_get_height", 1}, {57, "flexpanel_node_style_set_position", 4},
        {69, "flexpanel_node_style_set_height", 3}, {70, "event_inherited", 0},
        {81, "show_debug_message", -1},          {87, "debug_get_callstack", 0},
        {94, "variable_global_exists", 1},       {110, "variable_clone", -1},
        {124, "static_set", 2},                  {125, "gc_collect", 0},
        {130, "gc_get_target_frame_time", 1},    {134, "date_current_datetime", 0},
        {176, "date_get_timezone", 0},           {177, "game_set_speed", 2},
        {184, "extension_get_option_value", 2},
    };
    // The count is written as flex panel rows plus own rows, so a change to one list touches one
    // number.
    ExpectGroup(Misc_InitFunctions, 70 + 115, landmarks, std::size(landmarks));
}

// Under a store platform the three native-call rows are left out and the
// rows after them move up.
TEST(Registration, AStorePlatformLeavesOutTheNativeCallRows)
{
    // With three rows gone, show_debug_message moves from 81 to 78 and extension_get_option_value
    // from 184 to 181, while the own rows drop from 115 to 112.
    const Landmark landmarks[] = {
        {74, "event_perform_object", 3}, {75, "window_handle", 0}, {78, "show_debug_message", -1}, {181, "extension_get_option_value", 2},
    };
    // The flag has to be set before the group registers, since it decides which rows are added. It
    // is global, so it is put back afterwards; a failed assertion inside ExpectGroup returns here
    // and does not skip that.
    g_StorePlatformMode = true;
    ExpectGroup(Misc_InitFunctions, 70 + 112, landmarks, std::size(landmarks));
    g_StorePlatformMode = false;
}

TEST(Registration, TheResourceGroupRegistersItsFamiliesInOrder)
{
    // Landmarks mostly mark where a family begins, such as paths at 76, timelines at 108 and rooms
    // at 132. The last one, at 192, is the final row of the 193.
    const Landmark landmarks[] = {
        {0, "sprite_exists", 1},        {14, "sprite_get_tpe", 2},       {15, "font_set_cache_size", 2},
        {16, "sprite_get_nineslice", 1}, {41, "sprite_set_cache_size_ext", 3}, {42, "texture_is_ready", 1},
        {55, "texture_debug_messages", 1}, {72, "script_execute", -1},   {75, "script_get_name", 1},
        {76, "path_add", 0},            {108, "timeline_add", 0},        {117, "object_exists", 1},
        {132, "room_exists", 1},        {150, "asset_get_index", 1},     {153, "animcurve_create", 0},
        {157, "sequence_create", 0},    {166, "sequence_get_objects", 1}, {170, "sequence_track_new", 1},
        {171, "fx_create", 1},          {180, "layer_set_fx", 2},       {185, "asset_add_tags", 2},      {192, "tag_get_asset_ids", 2},
    };
    ExpectGroup(Resource_InitFunctions, 193, landmarks, std::size(landmarks));
}

TEST(Registration, TheBufferGroupRegistersItsFortyFiveNamesInOrder)
{
    const Landmark landmarks[] = {
        {0, "buffer_create", 3},          {12, "buffer_save_async", 4}, {16, "buffer_async_group_option", 2},
        {18, "buffer_copy_stride", 8},    {33, "buffer_get_address", 1}, {34, "buffer_get_surface", 3},
        {42, "buffer_copy_from_vertex_buffer", 5}, {44, "buffer_decompress", 1},
    };
    ExpectGroup(Buffer_InitFunctions, 45, landmarks, std::size(landmarks));
}

// Counts the internals by registering them alone, so the platform test's total follows that list
// when it grows. This empties the table before and after, so it must not run between a
// registration and the checks on it.
int32_t CountOfInternals()
{
    Function_Clear();
    Function_AddInternals();
    const int32_t count = g_BuiltinFunctionCount;
    Function_Clear();
    return count;
}

// The platform list: its 79 own rows, then the names that answer 0, then
// those that answer -1, then the function-value internals.
TEST(Registration, ThePlatformListRegistersItsOwnRowsThenTheFixedValueNames)
{
    // The borders of the lists are pinned from both sides: 78 is the last own row, 79 and 134 are
    // the first and last names that answer 0, and 135 and 541 are the first and last that answer
    // -1.
    const Landmark landmarks[] = {
        {0, "application_surface_enable", 1},  {4, "application_get_position", 0},   {5, "code_is_compiled", 0},
        {7, "virtual_key_add", 5},             {13, "device_mouse_raw_x", 1},        {20, "device_get_tilt_x", 0},
        {24, "Zebbo_IsKeypadOpen", 0},         {30, "display_set_gui_maximise", 2},  {39, "os_is_network_connected", 0},
        {45, "shop_leave_rating", 4},          {47, "url_open", 1},                  {49, "url_open_full", 3},
        {50, "base64_encode", 1},              {56, "md5_file", 1},                  {60, "cloud_synchronise", 0},
        {61, "extension_stubfunc_string", 0},  {64, "debug_input_playback", 1},      {65, "video_open", 1},
        {78, "video_get_format", 0},           {79, "push_local_notification", -1},  {134, "qh_share", -1},
        {135, "ps4_share_screenshot_enable", -1}, {541, "switch_mask_profanity", -1},
    };
    // The count is worked out before ExpectGroup starts, so emptying the table there does not
    // disturb the registration being checked.
    ExpectGroup(Platform_InitFunctions, 542 + CountOfInternals(), landmarks, std::size(landmarks));
}

// What each fixed-value row answers, in table order: a name that moved from
// one list to the other changes the run of zeros.
std::string FixedAnswers(void (*init)(), int32_t first, int32_t count)
{
    // Calls each handler in the range and writes one character for its answer: 0 for zero, a minus
    // sign for -1, an exclamation mark for another real and a question mark for a result that is
    // not a real. The range must hold fixed-value rows alone, because the handlers get null
    // pointers and no arguments.
    Function_Clear();
    init();
    std::string answers;
    for (int32_t i = first; i < first + count; ++i) {
        RValue result{};
        // Starting from undefined makes a handler that writes nothing show up as a question mark
        // and not as a zero.
        result.kind = VALUE_UNDEFINED;
        g_BuiltinFunctions[i].handler(result, nullptr, nullptr, 0, nullptr);
        answers += result.kind != VALUE_REAL ? '?' : result.real == 0 ? '0' : result.real == -1 ? '-' : '!';
    }
    Function_Clear();
    return answers;
}

TEST(Registration, TheFixedValueNamesAnswerZeroThenMinusOne)
{
    // Starts after the 79 own rows. The 56 zeros and 407 minus ones make up the 463 rows and end
    // at 541, just before the internals.
    EXPECT_EQ(FixedAnswers(Platform_InitFunctions, 79, 463), std::string(56, '0') + std::string(407, '-'));
}

TEST(Registration, TheWindows8AndUwpNamesFollowTheirListAndAnswerZero)
{
    // The win8 names fill 0 to 32 and the uwp names 33 to 52, so the landmarks at 32 and 33 pin
    // the border between them.
    const Landmark landmarks[] = {
        {0, "win8_livetile_tile_notification", -1},  {22, "win8_device_touchscreen_available", -1},
        {32, "win8_livetile_notification_end", -1},  {33, "uwp_livetile_tile_clear", -1},
        {52, "uwp_appbar_remove_element", -1},
    };
    ExpectGroup(UnsupportedPlatform_InitFunctions, 53, landmarks, std::size(landmarks));
    // ExpectGroup has emptied the table, so the list is registered again here. All 53 rows are
    // called, the ones between the landmarks too.
    EXPECT_EQ(FixedAnswers(UnsupportedPlatform_InitFunctions, 0, 53), std::string(53, '0'));
}

TEST(Registration, ThePlatformGroupAddsEachNameOnce)
{
    Function_Clear();
    // Both lists go into the same table without a clear between them, so a name that stands in
    // both is caught as well as one repeated within a list.
    const std::string errors = ScriptError_Capture([] {
        Platform_InitFunctions();
        UnsupportedPlatform_InitFunctions();
    });
    EXPECT_EQ(errors.find("Function_Add being called twice"), std::string::npos) << errors;
    Function_Clear();
}

TEST(Registration, WindowPostMessageTakesOneArgumentAndDoesNothing)
{
    Function_Clear();
    Misc_InitFunctions();
    const int32_t index = Function_Find("window_post_message");
    // Fatal, because the index is used on the table straight away.
    ASSERT_GE(index, 0);
    EXPECT_EQ(g_BuiltinFunctions[index].argc, 1);
    RValue result{};
    // The result starts as undefined and must still be undefined at the end, which shows that the
    // handler gave no value.
    result.kind = VALUE_UNDEFINED;
    RValue message{};
    message.kind = VALUE_REAL;
    message.real = 16;
    const std::string errors = ScriptError_Capture([&] {
        // The handler is called directly from the table, so the test itself sets the global that
        // points to the current built-in.
        g_CurrentBuiltin = &g_BuiltinFunctions[index];
        g_BuiltinFunctions[index].handler(result, nullptr, nullptr, 1, &message);
    });
    // The pointer leads into the table that is cleared below, so it is dropped first. Both globals
    // are reset before the checks so that nothing carries over to a later test.
    g_CurrentBuiltin = nullptr;
    g_ErrorQuitting = false;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    Function_Clear();
}

} // namespace
