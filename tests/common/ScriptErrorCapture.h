// Runs code that is expected to raise a runtime error and answers the
// error's text, whichever way the error path reports it at that point: the
// script exception's "message" once the game's names exist, else the logged
// "ERROR!!! :: " report. Empty when nothing was raised.
#pragma once

#include <functional>
#include <string>

std::string ScriptError_Capture(const std::function<void()>& code);
