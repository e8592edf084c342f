#include "linux/ErrorDialog.h"

#include <SDL.h>

#include "linux/ModalBox.h"

namespace {

class CSDLErrorDialog final : public IErrorDialog {
public:
    ErrorDialogButton Show(const char* text, bool allowIgnore) override
    {
        // SDL lays the buttons out in array order; ids carry the meaning.
        SDL_MessageBoxButtonData buttons[4];
        int n = 0;
        // Escape closes the box, and closing it is Abort.
        buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(ErrorDialogButton::Abort),
                        "Abort"};
        if (allowIgnore) buttons[n++] = {0, static_cast<int>(ErrorDialogButton::Ignore), "Ignore"};
        buttons[n++] = {0, static_cast<int>(ErrorDialogButton::Copy), "Copy"};
        buttons[n++] = {0, static_cast<int>(ErrorDialogButton::Clear), "Clear"};

        const SDL_MessageBoxData data = {SDL_MESSAGEBOX_ERROR, nullptr, "Code Error", text, n, buttons, nullptr};
        int pressed = -1;
        switch (ModalBox_Show(data, &pressed)) {
        case ModalOutcome::Pressed: return static_cast<ErrorDialogButton>(pressed);
        case ModalOutcome::Closed: return ErrorDialogButton::None;
        // A quit signal ends the program as Abort does.
        case ModalOutcome::Interrupted: return ErrorDialogButton::Abort;
        case ModalOutcome::NotShown: break;
        }
        return ErrorDialogButton::Failed;
    }

    void CopyToClipboard(const char* text) override
    {
        // The clipboard needs the video subsystem; it stays up for the process.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_SetClipboardText(text);
    }
};

CSDLErrorDialog s_sdlDialog;
IErrorDialog* s_dialog = &s_sdlDialog;

} // namespace

IErrorDialog& ErrorDialog_Get() { return *s_dialog; }

void ErrorDialog_Set(IErrorDialog* dialog) { s_dialog = dialog != nullptr ? dialog : &s_sdlDialog; }
