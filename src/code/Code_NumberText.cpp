#include "code/Code_NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <strings.h>

bool g_StrictNumberParsing = true;

namespace {

// strtod in the "C" locale whatever the process locale is.
double StrtodC(const char* text, char** end)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, end, cLocale);
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// A run of digits of the base followed by "_"-separated further runs: each
// run of k digits with value g makes the result result * base^k + g, which
// is the same as reading the digits without the underscores. Arithmetic
// wraps modulo 2^64. Returns false when the text has no digit at all.
bool ParseDigitGroups(const char*& p, unsigned base, uint64_t* out)
{
    uint64_t result = 0;
    bool any = false;
    while (DigitValue(*p) < int(base)) {
        result = result * base + uint64_t(DigitValue(*p));
        ++p;
        any = true;
    }
    if (!any) {
        *out = 0;
        return false;
    }
    while (*p == '_') {
        while (*p == '_') ++p;
        while (DigitValue(*p) < int(base)) {
            result = result * base + uint64_t(DigitValue(*p));
            ++p;
        }
    }
    *out = result;
    return true;
}

// "0b" or "0x" prefix: the base, else 0.
unsigned PrefixBase(const char* text)
{
    if (text[0] != '0') return 0;
    if (text[1] == 'b') return 2;
    if (text[1] == 'x') return 16;
    return 0;
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The integer form shared by the 64- and 32-bit parsers; `strict` says
// whether anything may follow the number.
bool ParseInteger(const char* text, bool strict, int64_t* out)
{
    const char* p = text;
    uint64_t magnitude = 0;
    bool ok;
    if (const unsigned base = PrefixBase(text)) {
        p += 2;
        ok = ParseDigitGroups(p, base, &magnitude);
    } else {
        while (IsCSpace(*p)) ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        ok = ParseDigitGroups(p, 10, &magnitude);
        if (negative) magnitude = 0 - magnitude;
    }
    *out = int64_t(magnitude);
    return ok && !(strict && *p != '\0');
}

} // namespace

bool String_ParseNumber(const char* text, double* out)
{
    const char* end;
    bool ok;
    if (const unsigned base = PrefixBase(text)) {
        end = text + 2;
        uint64_t value;
        ok = ParseDigitGroups(end, base, &value);
        *out = double(value);
    } else {
        char* stop;
        *out = StrtodC(text, &stop);
        ok = stop != text;
        if (!ok && std::strncmp(text, "ref ", 4) == 0) {
            *out = StrtodC(text + 4, &stop);
            ok = stop != text + 4;
        }
        end = stop;
    }
    return ok && !(g_StrictNumberParsing && *end != '\0');
}

bool String_ParseInt64(const char* text, int64_t* out)
{
    return ParseInteger(text, g_StrictNumberParsing, out);
}

bool String_ParseInt32(const char* text, int32_t* out)
{
    int64_t value;
    const bool ok = ParseInteger(text, true, &value);
    *out = int32_t(value);
    return ok;
}

bool String_ParseBool(const char* text, bool* out)
{
    double number;
    if (String_ParseNumber(text, &number)) {
        *out = number > 0.5;
        return true;
    }
    *out = false;
    if (strcasecmp(text, "true") == 0) {
        *out = true;
        return true;
    }
    return strcasecmp(text, "false") == 0;
}

int32_t Real_ToText(double value, char* out)
{
    char* end;
    if (std::isnan(value)) {
        end = std::strcpy(out, "NaN") + 3;
    } else if (std::isinf(value)) {
        end = std::strcpy(out, value < 0 ? "-inf" : "inf") + (value < 0 ? 4 : 3);
    } else if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 && value == std::trunc(value)) {
        // The range test comes first: casting a double outside the int64
        // range is undefined, and 1e20 must print with decimals.
        end = std::to_chars(out, out + kRealTextSize - 1, int64_t(value)).ptr;
    } else {
        end = std::to_chars(out, out + kRealTextSize - 1, value, std::chars_format::fixed, 2).ptr;
    }
    *end = '\0';
    return int32_t(end - out);
}

int32_t Int64_ToText(int64_t value, char* out)
{
    char* end = std::to_chars(out, out + 23, value).ptr;
    *end = '\0';
    return int32_t(end - out);
}

char* Int_ToString(int64_t n, char* buffer, int32_t radix)
{
    char* end = std::to_chars(buffer, buffer + 66, n, radix).ptr;
    *end = '\0';
    return buffer;
}
