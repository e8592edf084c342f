#include "linux/window/PlatformInteraction.h"

#include <SDL.h>

bool PlatformInput_GetNumLock() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void PlatformInput_SetNumLock(bool on)
{
    const SDL_Keymod mods = SDL_GetModState();
    SDL_SetModState(SDL_Keymod(on ? mods | KMOD_NUM : mods & ~KMOD_NUM));
}

void PlatformInput_AttachTextInput(bool attach)
{
    if (attach)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void PlatformInput_SetCompositionPosition(int32_t x, int32_t y)
{
    SDL_Rect rect = {x, y, 0, 0};
    SDL_SetTextInputRect(&rect);
}
