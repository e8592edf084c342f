#include "option/Option_Main.h"

#include <cctype>
#include <climits>

OptionSettings g_Options;
int32_t g_SleepMargin = kDefaultSleepMargin;

int32_t Option_ReadInteger(const char* text)
{
    if (text == nullptr) return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Saturate rather than wrap on absurdly long numbers.
        if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void Option_ReadWindowsSection(const IOptionsIni& ini, PreGraphicsLoader loader)
{
    for (int32_t i = 0; i < ini.SectionCount(); ++i) {
        const char* section = ini.SectionName(i);
        const char* file = ini.FindKey(section, "PreGraphicsInitFile");
        if (file == nullptr || loader == nullptr) continue;
        const char* argument = ini.FindKey(section, "PreGraphicsInitArg");
        loader(file, "PreGraphicsInitialisation", argument != nullptr ? argument : "");
    }
    if (!g_Options.multiVB && !g_Options.noVB) {
        const char* method = ini.FindKey("Windows", "VertexBufferMethod");
        const int32_t value = Option_ReadInteger(method);
        if (method != nullptr && value >= 0 && value <= 2) g_Options.vertexBufferMethod = value;
    }
    if (!g_Options.manualVSync) {
        if (const char* sync = ini.FindKey("Windows", "AlternateSyncMethod")) g_Options.alternateSync = Option_ReadInteger(sync) != 0;
    }
    if (!g_Options.sleepMarginGiven) {
        if (const char* margin = ini.FindKey("Windows", "SleepMargin")) {
            const int32_t value = Option_ReadInteger(margin);
            g_SleepMargin = value > 0 ? value : 0;
        }
    }
}
