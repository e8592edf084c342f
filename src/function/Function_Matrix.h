// The matrix built-ins and the script matrix stack (registered by
// GPU_InitFunctions in its own order).
//
// Invariant: the stack's top is 0..50 and entry 0 is the base; a refused
// call changes nothing. The stack never touches the drawing matrices.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class CInstance;

inline constexpr int32_t MATRIX_STACK_ENTRIES = 51;

// Top 0 and entry 0 the identity.
void MatrixStack_Reset();
// The back end of matrix_set.
void Matrix_SetFromScript(int32_t type, const RValue* matrix);

#define QN_MATRIX_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
QN_MATRIX_BUILTIN(F_MatrixGet);
QN_MATRIX_BUILTIN(F_MatrixSet);
QN_MATRIX_BUILTIN(F_MatrixBuildIdentity);
QN_MATRIX_BUILTIN(F_MatrixBuild);
QN_MATRIX_BUILTIN(F_MatrixBuildLookAt);
QN_MATRIX_BUILTIN(F_MatrixBuildProjectionOrtho);
QN_MATRIX_BUILTIN(F_MatrixBuildProjectionPerspective);
QN_MATRIX_BUILTIN(F_MatrixBuildProjectionPerspectiveFov);
QN_MATRIX_BUILTIN(F_MatrixMultiply);
QN_MATRIX_BUILTIN(F_MatrixInverse);
QN_MATRIX_BUILTIN(F_MatrixTransformVertex);
QN_MATRIX_BUILTIN(F_MatrixStackPush);
QN_MATRIX_BUILTIN(F_MatrixStackPop);
QN_MATRIX_BUILTIN(F_MatrixStackSet);
QN_MATRIX_BUILTIN(F_MatrixStackClear);
QN_MATRIX_BUILTIN(F_MatrixStackTop);
QN_MATRIX_BUILTIN(F_MatrixStackIsEmpty);
#undef QN_MATRIX_BUILTIN
