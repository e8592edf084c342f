// The engine and platform built-ins of the "Zebbo.." group.
#pragma once

void Platform_InitFunctions();
// Shutdown: the video surface and its pixel buffer go with the player.
void Platform_FreeVideo();
