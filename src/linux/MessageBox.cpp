#include "linux/MessageBox.h"

#include <SDL.h>

#include "platform/Console.h"
#include "platform/RunState.h"

namespace {

void ShowSystemBox(const char* text)
{
    if (g_Headless || SDL_ShowSimpleMessageBox(0, "", text, nullptr) != 0) g_OutputConsole.Output("%s\n", text);
}

MessageBoxShower s_shower = ShowSystemBox;

} // namespace

void ShowMessageBox(const char* text) { s_shower(text); }

void MessageBox_SetShower(MessageBoxShower shower) { s_shower = shower != nullptr ? shower : ShowSystemBox; }
