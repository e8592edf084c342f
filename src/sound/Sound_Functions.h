// The registration of the audio built-ins (the "Sound.." group).
#pragma once

// Registers the 117 audio built-ins in their fixed order.
void Sound_InitFunctions();
