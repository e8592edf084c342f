// Captures what the engine's consoles print, so tests can assert on exact
// log lines. The test main installs the hook once and switches standard
// output off; each capture sees the text written since it was made.
#pragma once

#include <string>

#include "platform/Console.h"

class ConsoleCapture {
public:
    ConsoleCapture();
    // Text written to one console since construction (or the last Clear).
    std::string Output() const { return Text(ConsoleLog::Output); }
    std::string Debug() const { return Text(ConsoleLog::Debug); }
    std::string Text(ConsoleLog log) const;
    void Clear();

private:
    size_t m_start[2];
};

// Installs the hook; called by the test main.
void ConsoleCapture_Install();
// Everything captured since the current test began (printed when it fails).
std::string ConsoleCapture_TestLog();
void ConsoleCapture_BeginTest();
