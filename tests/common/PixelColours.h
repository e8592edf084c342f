// Opaque colours as a pixel read back from a saved PNG or a render target
// holds them: bytes R, G, B, A in memory, so 0xAABBGGRR as a word.
#pragma once

#include <cstdint>

inline constexpr uint32_t kBlack = 0xFF000000u;
inline constexpr uint32_t kWhite = 0xFFFFFFFFu;
inline constexpr uint32_t kRed = 0xFF0000FFu;
inline constexpr uint32_t kGreen = 0xFF00FF00u;
inline constexpr uint32_t kBlue = 0xFFFF0000u;
inline constexpr uint32_t kYellow = 0xFF00FFFFu;
inline constexpr uint32_t kMagenta = 0xFFFF00FFu;
inline constexpr uint32_t kCyan = 0xFFFFFF00u;
