/*
 * Serves the interaction built-ins from state that SDL keeps for the whole process: modifier keys,
 * text input, clipboard, message boxes and the main display. Clipboard calls pass through
 * ClipboardReady first, which may start the video subsystem. The display queries start nothing:
 * they only ask whether video runs and fall back when it does not.
 */
#include "linux/window/PlatformInteraction.h"

#include <SDL.h>

#include <cstring>

#include "linux/ModalBox.h"
#include "platform/MemoryManager.h"

bool PlatformInput_GetNumLock() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void PlatformInput_SetNumLock(bool on)
{
    const SDL_Keymod mods = SDL_GetModState();
    // Only the Num Lock bit changes; the other modifiers are written back as they were read.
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

namespace {

// Stays up for the process once started here.
bool ClipboardReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

} // namespace

bool PlatformClipboard_HasText() { return ClipboardReady() && SDL_HasClipboardText() == SDL_TRUE; }

char* PlatformClipboard_GetText()
{
    char* text = ClipboardReady() ? SDL_GetClipboardText() : nullptr;
    // SDL's string must go back through SDL_free, so the caller gets a memory manager copy
    // instead; a null from SDL becomes an empty copy.
    char* copy = MemoryManager_StrDup(text != nullptr ? text : "");
    SDL_free(text);
    return copy;
}

void PlatformClipboard_SetText(const char* text)
{
    if (ClipboardReady()) SDL_SetClipboardText(text);
}

int PlatformDialog_Ask(const char* caption, const char* text, bool question)
{
    const SDL_MessageBoxButtonData ok[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"}};
    const SDL_MessageBoxButtonData yesNo[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"}, {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = caption;
    data.message = text;
    data.numbuttons = question ? 2 : 1;
    data.buttons = question ? yesNo : ok;
    int pressed = -1;
    switch (ModalBox_Show(data, &pressed)) {
    // The ids in the button tables decide the answer: OK and Yes are 1, No is 0.
    case ModalOutcome::Pressed: return pressed == 1 ? 1 : 0;
    case ModalOutcome::Closed: return 0;
    case ModalOutcome::Interrupted:
    case ModalOutcome::NotShown: break;
    }
    return -1;
}

void PlatformDisplay_GetDpi(float* dpiX, float* dpiY)
{
    float h = 0.0f, v = 0.0f;
    // One failed or non-positive axis puts both at 96, so a measured value never pairs with a
    // default.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayDPI(0, nullptr, &h, &v) != 0 || h <= 0.0f || v <= 0.0f) h = v = 96.0f;
    *dpiX = h;
    *dpiY = v;
}

bool PlatformDisplay_HasDesktop()
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}
