// Touch gestures: the per-device pointer state turned, once per game step,
// into tap, double tap, drag, flick and pinch events, each with a data map
// that scripts read as event_data while its events run.
//
// Recognisers follow one gesture each; their events go to the instances
// under the gesture's point (local numbers 0..12) and to every instance of
// every object with the matching global event (64 + the kind).
#pragma once

#include <cstdint>

enum GestureKind : int32_t {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP,
    GESTURE_DRAG_START,
    GESTURE_DRAGGING,
    GESTURE_DRAG_END,
    GESTURE_FLICK,
    GESTURE_PINCH_START,
    GESTURE_PINCH_IN,
    GESTURE_PINCH_OUT,
    GESTURE_PINCH_END,
    GESTURE_ROTATE_START,
    GESTURE_ROTATING,
    GESTURE_ROTATE_END,
};
constexpr int32_t kGestureGlobalOffset = 64;

// Times in microseconds, distances in inches, speeds in inches per second,
// angles in degrees.
struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f;
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;
    float pinchAngleAway = 45.0f;
    float pinchDivergenceAngle = 45.0f;
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    bool tapCount = true;
};
GestureSettings& Gesture_Settings();

// The display's dots per inch that turn window pixels into inches.
void Gesture_SetDpi(float dpiX, float dpiY);

// Once per step, at the start of the mouse event pass.
void Gesture_Pass();
// Deletes every recogniser, touch history and queued event with its map;
// the next pass counts the gesture objects again.
void Gesture_Shutdown();
// The number of live recognisers (zero while no object has a gesture event).
int32_t Gesture_RecogniserCount();
