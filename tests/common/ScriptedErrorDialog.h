// A stand-in for the error box: answers a scripted list of buttons and
// records what each showing displayed and what went to the clipboard.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "linux/ErrorDialog.h"

class ScriptedErrorDialog final : public IErrorDialog {
public:
    explicit ScriptedErrorDialog(std::deque<ErrorDialogButton> presses) : m_presses(std::move(presses)) { ErrorDialog_Set(this); }
    ~ScriptedErrorDialog() override { ErrorDialog_Set(nullptr); }

    ErrorDialogButton Show(const char* text, bool allowIgnore) override
    {
        shown.emplace_back(text);
        ignoreOffered.push_back(allowIgnore);
        if (m_presses.empty()) return ErrorDialogButton::Failed;
        ErrorDialogButton press = m_presses.front();
        m_presses.pop_front();
        return press;
    }
    void CopyToClipboard(const char* text) override { clipboard.emplace_back(text); }

    std::vector<std::string> shown;
    std::vector<bool> ignoreOffered;
    std::vector<std::string> clipboard;

private:
    std::deque<ErrorDialogButton> m_presses;
};
