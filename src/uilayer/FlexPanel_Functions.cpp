// The flex-panel built-ins' registration. The node trees and their layout
// are not built yet: every row raises "<name>: not implemented", keeping
// the ids of the built-ins registered after them.
#include "uilayer/FlexPanel_Functions.h"

#include "code/Code_Function.h"

namespace {

constexpr BuiltinHandler kTodo = F_NotImplemented;
const BuiltinRow kFlexPanelBuiltins[] = {
    {"flexpanel_create_node", kTodo, -1},
    {"flexpanel_delete_node", kTodo, -1},
    {"flexpanel_node_insert_child", kTodo, 3},
    {"flexpanel_node_remove_child", kTodo, 2},
    {"flexpanel_node_remove_all_children", kTodo, 1},
    {"flexpanel_node_get_num_children", kTodo, 1},
    {"flexpanel_node_get_child", kTodo, 2},
    {"flexpanel_node_get_child_hash", kTodo, 2},
    {"flexpanel_node_get_struct", kTodo, 1},
    {"flexpanel_node_get_parent", kTodo, 1},
    {"flexpanel_node_get_name", kTodo, 1},
    {"flexpanel_node_set_name", kTodo, 2},
    {"flexpanel_node_get_data", kTodo, 1},
    {"flexpanel_node_set_data", kTodo, 2},
    {"flexpanel_node_get_measure_function", kTodo, 1},
    {"flexpanel_node_set_measure_function", kTodo, 2},
    {"flexpanel_calculate_layout", kTodo, 4},
    {"flexpanel_node_layout_get_position", kTodo, -1},
    {"flexpanel_set_rounding_scale", kTodo, 1},
    {"flexpanel_get_rounding_scale", kTodo, 0},
    {"flexpanel_node_style_get_align_content", kTodo, 1},
    {"flexpanel_node_style_get_align_items", kTodo, 1},
    {"flexpanel_node_style_get_align_self", kTodo, 1},
    {"flexpanel_node_style_get_aspect_ratio", kTodo, 1},
    {"flexpanel_node_style_get_display", kTodo, 1},
    {"flexpanel_node_style_get_flex", kTodo, 1},
    {"flexpanel_node_style_get_flex_grow", kTodo, 1},
    {"flexpanel_node_style_get_flex_shrink", kTodo, 1},
    {"flexpanel_node_style_get_flex_basis", kTodo, 1},
    {"flexpanel_node_style_get_flex_direction", kTodo, 1},
    {"flexpanel_node_style_get_flex_wrap", kTodo, 1},
    {"flexpanel_node_style_get_gap", kTodo, 2},
    {"flexpanel_node_style_get_position", kTodo, 2},
    {"flexpanel_node_style_get_justify_content", kTodo, 1},
    {"flexpanel_node_style_get_direction", kTodo, 1},
    {"flexpanel_node_style_get_margin", kTodo, 2},
    {"flexpanel_node_style_get_padding", kTodo, 2},
    {"flexpanel_node_style_get_border", kTodo, 2},
    {"flexpanel_node_style_get_position_type", kTodo, 1},
    {"flexpanel_node_style_get_min_width", kTodo, 1},
    {"flexpanel_node_style_get_max_width", kTodo, 1},
    {"flexpanel_node_style_get_min_height", kTodo, 1},
    {"flexpanel_node_style_get_max_height", kTodo, 1},
    {"flexpanel_node_style_get_width", kTodo, 1},
    {"flexpanel_node_style_get_height", kTodo, 1},
    {"flexpanel_node_style_set_align_content", kTodo, 2},
    {"flexpanel_node_style_set_align_items", kTodo, 2},
    {"flexpanel_node_style_set_align_self", kTodo, 2},
    {"flexpanel_node_style_set_aspect_ratio", kTodo, 2},
    {"flexpanel_node_style_set_display", kTodo, 2},
    {"flexpanel_node_style_set_flex", kTodo, 2},
    {"flexpanel_node_style_set_flex_grow", kTodo, 2},
    {"flexpanel_node_style_set_flex_shrink", kTodo, 2},
    {"flexpanel_node_style_set_flex_basis", kTodo, 3},
    {"flexpanel_node_style_set_flex_direction", kTodo, 2},
    {"flexpanel_node_style_set_flex_wrap", kTodo, 2},
    {"flexpanel_node_style_set_gap", kTodo, 3},
    {"flexpanel_node_style_set_position", kTodo, 4},
    {"flexpanel_node_style_set_justify_content", kTodo, 2},
    {"flexpanel_node_style_set_direction", kTodo, 2},
    {"flexpanel_node_style_set_margin", kTodo, 3},
    {"flexpanel_node_style_set_padding", kTodo, 3},
    {"flexpanel_node_style_set_border", kTodo, 3},
    {"flexpanel_node_style_set_position_type", kTodo, 2},
    {"flexpanel_node_style_set_min_width", kTodo, 3},
    {"flexpanel_node_style_set_max_width", kTodo, 3},
    {"flexpanel_node_style_set_min_height", kTodo, 3},
    {"flexpanel_node_style_set_max_height", kTodo, 3},
    {"flexpanel_node_style_set_width", kTodo, 3},
    {"flexpanel_node_style_set_height", kTodo, 3},
};

} // namespace

void FlexPanel_InitFunctions()
{
    Function_AddRows(kFlexPanelBuiltins);
}
