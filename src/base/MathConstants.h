// The constants the engine's single-precision geometry shares (motion,
// collision masks, paths, physics, sprite drawing).
#pragma once

inline constexpr float kPiF = 3.1415927f;
inline constexpr float kDegToRadF = kPiF / 180.0f;
