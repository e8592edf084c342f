/*
 * Appends all console text to one process-wide store under a lock, so that a capture or a test's
 * log is merely a start offset into it, and several captures can overlap without disturbing each
 * other.
 */
#include "common/ConsoleCapture.h"

#include <mutex>

namespace {

struct Captured {
    std::mutex lock;
    // Indexed by ConsoleLog value, while all keeps both logs interleaved in arrival order.
    std::string text[2];
    std::string all;
    size_t testStart = 0;
};

Captured& Store()
{
    static Captured* store = new Captured; // outlives every static destructor
    return *store;
}

void Hook(ConsoleLog log, const char* text, void*)
{
    Captured& s = Store();
    std::lock_guard guard(s.lock);
    s.text[static_cast<int>(log)] += text;
    s.all += text;
}

} // namespace

ConsoleCapture::ConsoleCapture() { Clear(); }

void ConsoleCapture::Clear()
{
    Captured& s = Store();
    std::lock_guard guard(s.lock);
    // Clearing only moves this capture's offsets; the stored text stays for others.
    m_start[0] = s.text[0].size();
    m_start[1] = s.text[1].size();
}

std::string ConsoleCapture::Text(ConsoleLog log) const
{
    Captured& s = Store();
    std::lock_guard guard(s.lock);
    const int i = static_cast<int>(log);
    return s.text[i].substr(m_start[i]);
}

void ConsoleCapture_Install()
{
    Console_SetStdoutEnabled(false);
    Console_SetHook(&Hook, nullptr);
}

void ConsoleCapture_BeginTest()
{
    Captured& s = Store();
    std::lock_guard guard(s.lock);
    s.testStart = s.all.size();
}

std::string ConsoleCapture_TestLog()
{
    Captured& s = Store();
    std::lock_guard guard(s.lock);
    return s.all.substr(s.testStart);
}
