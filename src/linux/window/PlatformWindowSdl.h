// The SDL window behind one of ours, for the window layer's own files.
#pragma once

#include <SDL.h>

#include "linux/window/PlatformWindow.h"

SDL_Window* PlatformWindow_GetSdl(PlatformWindow* window);
