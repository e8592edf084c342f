// The GUI display-size settings that display_set_gui_size and
// display_set_gui_maximise change; every data load puts them back.
#pragma once

#include <cstdint>

inline constexpr float GUI_OFFSET_UNSET = 2147483648.0f;

struct GuiSizeSettings {
    int32_t width = -1; // -1: no GUI size
    int32_t height = -1;
    bool maximise = false;
    float scaleX = 1, scaleY = 1;
    // Where the maximised GUI's origin moves; GUI_OFFSET_UNSET: not moved.
    float offsetX = GUI_OFFSET_UNSET, offsetY = GUI_OFFSET_UNSET;
    bool flags[2] = {false, false};
};

extern GuiSizeSettings g_GuiSize;
