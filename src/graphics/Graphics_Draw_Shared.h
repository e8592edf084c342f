// What the parts of the frame drawing (Graphics_Draw*.cpp) share and the
// rest of the engine has no use for.
#pragma once

#include <cstdint>

#include "object/Instance.h"

// The flags an instance is tested on before it draws: it draws when, of
// these, only INSTANCE_VISIBLE is set.
inline constexpr uint32_t kDrawnMask = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_VISIBLE | INSTANCE_DESTROY_QUEUED;

// Values of the comparison and stencil-operation render states the clips set.
enum : int32_t { kCompareEqual = 3, kCompareLessEqual = 4, kCompareGreater = 5 };
enum : int32_t { kStencilKeep = 1, kStencilZero = 2, kStencilReplace = 3, kStencilIncrement = 7, kStencilDecrement = 8 };
