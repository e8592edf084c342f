// The interaction group of script built-ins: keyboard and mouse checks,
// clearing, key remapping, synthetic keys, the on-screen keyboard and the
// message and error calls.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// The "Interaction.." group's registration.
void Interaction_InitFunctions();

// The mouse checks of one device: button 0 is "no button", -1 "any button",
// 1..5 that button; anything else, or a device outside 0..9, reads as 0.
bool Interaction_MouseCheck(bool (*table)(int32_t button, int32_t device), int32_t button, int32_t device);
