/*
 * Lets scripts read, set, build and combine 4x4 matrices, passed as arrays of 16 numbers, and
 * keeps a matrix stack for them. A typical built-in checks its arguments, turns arrays into a
 * GRMatrix with ReadMatrix, computes in floats and hands the answer to GiveMatrix, which makes a
 * new array or fills one the script supplied. The stack built-ins share s_stack and s_top, which
 * MatrixStack_Reset must prepare. Matrices act on row vectors, with the translation in elements 12
 * to 14.
 */
#include "function/Function_Matrix.h"

#include <cmath>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"

namespace {

constexpr int32_t kElements = 16;

// The entry at s_top is the current matrix. The identity in entry 0 comes from MatrixStack_Reset;
// the initialiser of s_top does not write it.
GRMatrix s_stack[MATRIX_STACK_ENTRIES];
int32_t s_top = 0;

void SetUndefined(RValue& result)
{
    // Whatever result held is released before its kind is overwritten; afterwards nothing would
    // show that there was something to free.
    Value_Free(&result);
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
}

bool IsArrayOfLength(const RValue* v, int32_t length) { return Value_Kind(v) == VALUE_ARRAY && v->arr != nullptr && v->arr->length == length; }

bool IsArray(const RValue* v) { return Value_Kind(v) == VALUE_ARRAY && v->arr != nullptr; }

// Does no checks: the caller must have made sure that v is an array with at least 16 elements.
// Elements are narrowed from double to float.
void ReadMatrix(const RValue* v, GRMatrix* out)
{
    for (int32_t k = 0; k < kElements; ++k) out->m[k] = float(Value_ToReal(&v->arr->items[k]));
}

// The matrix as the result, or into the optional result array (which must
// hold exactly 16 elements); the message names the built-in.
void GiveMatrix(RValue& result, const GRMatrix& m, int32_t argc, RValue* args, int32_t resultArg, const char* name)
{
    double values[kElements];
    for (int32_t k = 0; k < kElements; ++k) values[k] = m.m[k];
    // An argument count that does not reach resultArg means no result array was passed. Callers
    // that pass 0 for both numbers therefore get a new array in every case.
    if (argc <= resultArg) return Array_CreateFromReals(&result, values, kElements);
    if (!IsArrayOfLength(&args[resultArg], kElements))
        return RaiseScriptError("%s::Illegal result matrix, expecting an array with 16 elements", name);
    // The script's array is filled in place, and result itself is not written.
    Array_OverwriteReals(args[resultArg].arr, values, kElements);
}

// low is the count without the optional result array and low + 1 the count with it: matrix_build
// takes 9 or 10.
bool CountIs(int32_t argc, int32_t low, const char* name)
{
    if (argc == low || argc == low + 1) return true;
    RaiseScriptError("%s::Illegal argument count expected %d or %d got %d", name, low, low + 1, argc);
    return false;
}

// Rows (cos a, 0, -sin a), (0, 1, 0), (sin a, 0, cos a) and the like.
GRMatrix Rotation(int axis, float a)
{
    GRMatrix r;
    Matrix_Identity(&r);
    const float c = std::cos(a);
    const float s = std::sin(a);
    // i and j are the two axes that turn: 1 and 2 for axis 0, 0 and 2 for axis 1, 0 and 1 for axis
    // 2. The row and column of the remaining axis keep their identity values.
    const int i = axis == 0 ? 1 : 0;
    const int j = axis == 2 ? 1 : 2;
    r.m[i * 4 + i] = c;
    r.m[j * 4 + j] = c;
    // RotX: (0, c, s), (0, -s, c); RotY: (c, 0, -s), (s, 0, c); RotZ: (c, s, 0), (-s, c, 0).
    if (axis == 1) {
        r.m[i * 4 + j] = -s;
        r.m[j * 4 + i] = s;
    } else {
        r.m[i * 4 + j] = s;
        r.m[j * 4 + i] = -s;
    }
    return r;
}

} // namespace

void MatrixStack_Reset()
{
    s_top = 0;
    Matrix_Identity(&s_stack[0]);
}

void F_MatrixGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1 && argc != 2) return RaiseScriptError("matrix_get::Illegal argument count expected 1 or 2 got %d", argc);
    const int32_t type = Arg_GetInt32(args, 0);
    // Types 0 to 2 are the valid ones; others are refused before the drawing state is read.
    if (type < 0 || type > 2) return RaiseScriptError("Illegal matrix type");
    GRMatrix m;
    GR_Matrix_Get(type, m.m);
    GiveMatrix(result, m, argc, args, 1, "matrix_get");
}

void Matrix_SetFromScript(int32_t type, const RValue* matrix)
{
    if (type < 0 || type > 2) return RaiseScriptError("Illegal matrix type");
    if (!IsArray(matrix)) return RaiseScriptError("Illegal argument type, expecting matrix");
    if (matrix->arr->length != kElements) return RaiseScriptError("Illegal matrix");
    GRMatrix m;
    ReadMatrix(matrix, &m);
    GR_Matrix_Set(type, m.m);
    // A new projection or view also moves the view area, which is recomputed from the new matrix
    // and the stored other one. The remaining type leaves it alone.
    if (type == MATRIX_PROJECTION) {
        GR_UpdateViewFromMatrices(GR_Matrix_GetPointer(MATRIX_VIEW)->m, m.m, nullptr, nullptr);
    } else if (type == MATRIX_VIEW) {
        // The view area counts y downwards.
        GRMatrix flip;
        Matrix_Identity(&flip);
        // Element 5 is row 1, column 1, so this matrix negates y and leaves x, z and w as they
        // are.
        flip.m[5] = -1;
        GRMatrix projection;
        Matrix_Multiply(&projection, *GR_Matrix_GetPointer(MATRIX_PROJECTION), flip);
        GR_UpdateViewFromMatrices(m.m, projection.m, nullptr, nullptr);
    }
}

void F_MatrixSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Matrix_SetFromScript(Arg_GetInt32(args, 0), &args[1]); }

void F_MatrixBuildIdentity(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    GRMatrix m;
    Matrix_Identity(&m);
    GiveMatrix(result, m, 0, args, 0, "matrix_build_identity");
}

void F_MatrixBuild(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountIs(argc, 9, "matrix_build")) return;
    // Arguments 0 to 2 are the position, 3 to 5 the angles in degrees and 6 to 8 the scales. With
    // the sign turned, a z angle of 90 takes the point (1, 0, 0) to (0, -1, 0).
    const float rx = -Arg_GetFloat(args, 3) * kDegreesToRadians;
    const float ry = -Arg_GetFloat(args, 4) * kDegreesToRadians;
    const float rz = -Arg_GetFloat(args, 5) * kDegreesToRadians;
    GRMatrix yx;
    GRMatrix m;
    // The order Y, X, Z is part of the result: rotations do not commute, so swapping the factors
    // changes every matrix built from more than one angle.
    Matrix_Multiply(&yx, Rotation(1, ry), Rotation(0, rx));
    Matrix_Multiply(&m, yx, Rotation(2, rz));
    // Scales multiply columns, so they act after the rotation, along the fixed axes: an x scale of
    // 2 doubles elements 0, 4 and 8. The position in row 3 is outside the loop and stays unscaled.
    for (int32_t col = 0; col < 3; ++col) {
        const float scale = Arg_GetFloat(args, 6 + col);
        for (int32_t row = 0; row < 3; ++row) m.m[row * 4 + col] *= scale;
    }
    m.m[12] = Arg_GetFloat(args, 0);
    m.m[13] = Arg_GetFloat(args, 1);
    m.m[14] = Arg_GetFloat(args, 2);
    GiveMatrix(result, m, argc, args, 9, "matrix_build");
}

void F_MatrixBuildLookAt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountIs(argc, 9, "matrix_build_lookat")) return;
    float v[9];
    for (int32_t i = 0; i < 9; ++i) v[i] = Arg_GetFloat(args, i);
    float up[3] = {v[6], v[7], v[8]};
    const float length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    // Only the up vector is brought to length 1, so (0, 0, 2) becomes (0, 0, 1); the two points in
    // v[0] to v[5] are passed as given.
    for (float& c : up) c /= length;
    GRMatrix m;
    Matrix_BuildLookAt(&m, v, v + 3, up);
    GiveMatrix(result, m, argc, args, 9, "matrix_build_lookat");
}

void F_MatrixBuildProjectionOrtho(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountIs(argc, 4, "matrix_build_projection_ortho")) return;
    GRMatrix m;
    Matrix_BuildOrtho(&m, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
    GiveMatrix(result, m, argc, args, 4, "matrix_build_projection_ortho");
}

void F_MatrixBuildProjectionPerspective(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountIs(argc, 4, "matrix_build_projection_perspective")) return;
    const float width = Arg_GetFloat(args, 0);
    const float height = Arg_GetFloat(args, 1);
    if (width == 0 || height == 0) return RaiseScriptError("matrix_build_projection_perspective() - can't have width or height of zero");
    GRMatrix m;
    Matrix_BuildPerspective(&m, width, height, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
    GiveMatrix(result, m, argc, args, 4, "matrix_build_projection_perspective");
}

void F_MatrixBuildProjectionPerspectiveFov(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountIs(argc, 4, "matrix_build_projection_perspective_fov")) return;
    GRMatrix m;
    // The first argument is an angle in degrees; the other three go through unchanged.
    Matrix_BuildPerspectiveFov(&m, Arg_GetFloat(args, 0) * kDegreesToRadians, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
    GiveMatrix(result, m, argc, args, 4, "matrix_build_projection_perspective_fov");
}

void F_MatrixMultiply(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 2 && argc != 3) return RaiseScriptError("Illegal argument count expected 2 or 3 got %d", argc);
    if (!IsArray(&args[0]) || !IsArray(&args[1])) return RaiseScriptError("Illegal argument type expected array");
    if (args[0].arr->length != kElements || args[1].arr->length != kElements) return RaiseScriptError("Illegal matrix expected array with 16 elements");
    GRMatrix a;
    GRMatrix b;
    GRMatrix m;
    // Both operands are copied before anything is written, so the result array may be one of them.
    ReadMatrix(&args[0], &a);
    ReadMatrix(&args[1], &b);
    Matrix_Multiply(&m, a, b);
    GiveMatrix(result, m, argc, args, 2, "matrix_multiply");
}

void F_MatrixInverse(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1 && argc != 2) return RaiseScriptError("matrix_inverse: Illegal argument count expected 1 got %d", argc);
    if (!IsArray(&args[0])) return RaiseScriptError("matrix_inverse: Illegal argument type expected array");
    if (args[0].arr->length != kElements) return RaiseScriptError("matrix_inverse: Illegal matrix expected array with 16 elements");
    GRMatrix m;
    GRMatrix inverse;
    ReadMatrix(&args[0], &m);
    // A matrix without an inverse gives undefined, and a result array passed along is neither
    // checked nor changed.
    if (!Matrix_Inverse(&inverse, m)) return SetUndefined(result);
    GiveMatrix(result, inverse, argc, args, 1, "matrix_inverse");
}

void F_MatrixTransformVertex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 4 || argc > 6) return;
    if (!IsArray(&args[0])) return RaiseScriptError("Illegal argument type");
    // A shorter array is never read past its end.
    if (args[0].arr->length < kElements) return RaiseScriptError("matrix_transform_vertex() - matrix must have 16 elements");
    GRMatrix m;
    ReadMatrix(&args[0], &m);
    // The fifth argument can be w or the result array. If it is missing, undefined or an array, w
    // is 1 and the translation applies in full; a w of 0 leaves the translation out.
    const float p[4] = {Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                        argc >= 5 && Value_Kind(&args[4]) != VALUE_UNDEFINED && !IsArray(&args[4]) ? Arg_GetFloat(args, 4) : 1.0f};
    double out[4];
    // Row vector times matrix: with an identity whose elements 12 to 14 are 10, 20, 0, the point
    // (1, 2, 3) gives (11, 22, 3) and w 1.
    for (int32_t c = 0; c < 4; ++c) out[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + p[3] * m.m[12 + c];
    // The plain form with four arguments returns x, y and z; longer forms give w as well, in a new
    // array or in the last argument if that is an array.
    if (argc == 4) return Array_CreateFromReals(&result, out, 3);
    RValue* last = &args[argc - 1];
    if (IsArray(last)) {
        if (last->arr->length != 4) return RaiseScriptError("matrix_transform_vertex::Illegal result matrix, expecting an array with 4 elements");
        return Array_OverwriteReals(last->arr, out, 4);
    }
    Array_CreateFromReals(&result, out, 4);
}

void F_MatrixStackPush(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The last usable top is 50, because a push writes entry s_top + 1.
    if (s_top >= MATRIX_STACK_ENTRIES - 1) return RaiseScriptError("matrix_stack_push() - stack is full");
    if (argc == 0) {
        // Without an argument the current matrix is duplicated, so later changes can be undone by
        // a pop.
        s_stack[s_top + 1] = s_stack[s_top];
        ++s_top;
        return;
    }
    if (!IsArray(&args[0])) return RaiseScriptError("matrix_stack_push() - argument must be matrix");
    if (args[0].arr->length != kElements) return RaiseScriptError("matrix_stack_push() - matrix not valid");
    GRMatrix m;
    ReadMatrix(&args[0], &m);
    // The new matrix stands on the left, so it acts before what is already stacked. The top moves
    // only after the entry is written.
    Matrix_Multiply(&s_stack[s_top + 1], m, s_stack[s_top]);
    ++s_top;
}

void F_MatrixStackPop(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    // Popping at the base brings the top back to 0 and also restores the identity there,
    // discarding what matrix_stack_set may have stored.
    if (--s_top < 0) MatrixStack_Reset();
}

void F_MatrixStackSet(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1 || !IsArray(&args[0])) return RaiseScriptError("matrix_stack_set() - expects matrix");
    if (args[0].arr->length != kElements) return RaiseScriptError("matrix_stack_set() - Illegal matrix");
    // Replaces the current matrix without combining it with the one below; at top 0 this changes
    // the base itself.
    ReadMatrix(&args[0], &s_stack[s_top]);
}

void F_MatrixStackClear(RValue&, CInstance*, CInstance*, int32_t, RValue*) { MatrixStack_Reset(); }

void F_MatrixStackTop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GiveMatrix(result, s_stack[s_top], 0, args, 0, "matrix_stack_top"); }

// Empty means that the top is the base, even if the base no longer holds the identity.
void F_MatrixStackIsEmpty(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, s_top == 0 ? 1 : 0); }
