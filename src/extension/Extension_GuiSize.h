// The GUI display-size settings that display_set_gui_size and
// display_set_gui_maximise change; every data load puts them back.
#pragma once

#include <cstdint>

struct GuiSizeSettings {
    int32_t width = -1; // -1: no GUI size
    int32_t height = -1;
    bool maximise = false;
    float scaleX = 1, scaleY = 1;
    double limitX = 2147483648.0, limitY = 2147483648.0;
    bool flags[2] = {false, false};
};

extern GuiSizeSettings g_GuiSize;
