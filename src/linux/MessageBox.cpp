#include "linux/MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/Console.h"
#include "platform/RunState.h"

namespace {

void ShowSystemBox(const char* text)
{
    if (g_Headless || SDL_ShowSimpleMessageBox(0, "", text, nullptr) != 0) g_OutputConsole.Output("%s\n", text);
}

bool DisplayExists()
{
    if (g_Headless) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

MessageBoxShower s_shower = ShowSystemBox;

} // namespace

void ShowMessageBox(const char* text) { s_shower(text); }

void MessageBox_SetShower(MessageBoxShower shower) { s_shower = shower != nullptr ? shower : ShowSystemBox; }

void ShowWarningBox(const char* title, const char* text)
{
    if (DisplayExists()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr);
}
