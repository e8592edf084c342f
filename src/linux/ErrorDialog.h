// The error box of the platform: one showing of a modal box with the report
// text and its buttons, and the clipboard. The engine's dialog logic (what
// each button does) sits above this, in ErrorDialog_Show.
#pragma once

enum class ErrorDialogButton {
    Abort,
    Ignore,
    Copy,
    Clear,
    None,   // closed without a button: taken as Abort
    Failed, // no box could be shown at all
};

class IErrorDialog {
public:
    virtual ~IErrorDialog() = default;
    // Shows the text with "Abort", "Ignore" (only when allowIgnore), "Copy"
    // and "Clear", and answers the button pressed.
    virtual ErrorDialogButton Show(const char* text, bool allowIgnore) = 0;
    // Plain text on the system clipboard.
    virtual void CopyToClipboard(const char* text) = 0;
};

// The dialog in use: the SDL message box unless another was installed.
IErrorDialog& ErrorDialog_Get();
// Installs a dialog (tests install a scripted one); null restores SDL's.
void ErrorDialog_Set(IErrorDialog* dialog);
