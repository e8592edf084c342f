/*
 * Pairs ten origin names with the numbers 0 to 9, each equal to its row.
 */
#include "uilayer/UILayer_StaticState.h"

constinit const UILayerOriginName g_UILayerOriginNames[UILAYER_ORIGIN_COUNT] = {
    {"TopLeft", 0},    {"TopCentre", 1},    {"TopRight", 2},    {"MiddleLeft", 3}, {"MiddleCentre", 4},
    {"MiddleRight", 5}, {"BottomLeft", 6}, {"BottomCentre", 7}, {"BottomRight", 8}, {"Custom", 9},
};
