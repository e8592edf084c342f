#include "linux/MessageBox.h"

#include <SDL.h>

void MessageBox_Show(const char* caption, const char* text)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
