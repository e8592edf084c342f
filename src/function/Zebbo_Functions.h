// The engine and platform built-ins of the "Zebbo.." group.
#pragma once

#include <string>

// The 542 rows of the platform list, then the exception built-ins.
void Platform_InitFunctions();
// The Windows 8 and UWP names, after the platform list.
void UnsupportedPlatform_InitFunctions();
// Shutdown: the video surface and its pixel buffer go with the player.
void Platform_FreeVideo();

// Parts of the platform list kept in files of their own, registered by
// Platform_InitFunctions at their places: the base64, digest and cloud rows,
// and the names that answer a fixed value.
void Platform_AddTextFunctions();
void Platform_AddFixedValueFunctions();

// os_get_info's "udid": a SHA-1 of the machine id with the game's id and
// identifier, so no game learns the machine id and two games cannot match
// their players by it; "NOT SUPPORTED" without a machine id.
std::string Platform_DeviceIdForGame();
