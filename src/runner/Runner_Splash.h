// The splash: "splash.png" of the game's folder, shown fitted into the
// window during start-up.
#pragma once

#include <cstdint>

bool Splash_Exists();
// Frame 0..4 of the splash (read and decoded at the first); every frame
// after the first holds it up for half a second. -1 releases the image.
void Splash_Draw(int32_t frame);
