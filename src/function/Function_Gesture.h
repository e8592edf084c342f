// The gesture settings' script built-ins, registered at the end of the
// interaction group.
#pragma once

void Gesture_InitFunctions();
