// The load path of the program, run in-process on one data image for the
// fuzz targets: the container check, the pre-pass, the chunk loop with the
// binding of names and the bytecode check, and the game's preparation (which
// runs the global scripts). With the window, the window and device are made
// at the file's size as the program makes them, and one frame with the debug
// overlay drawn follows the preparation. Everything the load made is
// released afterwards, so runs do not see each other.
#pragma once

#include <cstddef>
#include <cstdint>

void Fuzz_Init();
void Fuzz_LoadImage(const uint8_t* data, size_t size, bool withWindow);
