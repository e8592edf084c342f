// What the UI layers hold from process start.
//
// Least form: the UI-layer subsystem takes this over; constant data only.
#pragma once

#include <cstdint>

// The origin names of UI layer elements, with their numbers, in table order.
struct UILayerOriginName {
    const char* name;
    int32_t number;
};
inline constexpr int UILAYER_ORIGIN_COUNT = 10;
extern const UILayerOriginName g_UILayerOriginNames[UILAYER_ORIGIN_COUNT];
