/*
 * Plain messages go through a replaceable function pointer, while warnings go straight to the
 * modal box and so bypass an installed shower.
 */
#include "linux/MessageBox.h"

#include <SDL.h>

#include "linux/ModalBox.h"
#include "platform/Console.h"

namespace {

void ShowSystemBox(const char* text)
{
    // Text no one saw in a box still reaches the log.
    const ModalOutcome outcome = ModalBox_ShowSimple(0, "", text);
    // A box closed without its button was still seen, so that outcome is not logged.
    if (outcome == ModalOutcome::NotShown || outcome == ModalOutcome::Interrupted) g_OutputConsole.Output("%s\n", text);
}

MessageBoxShower s_shower = ShowSystemBox;

} // namespace

void ShowMessageBox(const char* text) { s_shower(text); }

void MessageBox_SetShower(MessageBoxShower shower) { s_shower = shower != nullptr ? shower : ShowSystemBox; }

void ShowWarningBox(const char* title, const char* text)
{
    ModalBox_ShowSimple(SDL_MESSAGEBOX_WARNING, title, text);
}
