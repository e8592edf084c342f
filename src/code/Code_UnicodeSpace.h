// The Unicode general categories that script number texts skip as white
// space, beyond the blanks every text skips (32, 9..13, U+00A0, U+2028).
#pragma once

#include <cstdint>

// True for a code point above U+00A0 of category Mc, Zs, Zl, Zp, Cc, Cf, Cs
// or Co.
bool Unicode_IsSpaceCategory(uint32_t codePoint);
