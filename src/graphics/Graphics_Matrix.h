// 4 x 4 float matrices of the drawing pipeline and the matrix store that
// drawing reads.
//
// Convention: row vectors, a point p maps to p x M, the translation sits in
// the fourth row; element k of the 16 is row k / 4, column k % 4. Views are
// left-handed (the eye looks along +z); projections map depth to 0..1.
#pragma once

#include <cstdint>

struct Matrix44 {
    float m[16];
};

void Matrix_SetIdentity(Matrix44* out);
// out = a x b; out may be a or b.
void Matrix_Multiply(Matrix44* out, const Matrix44& a, const Matrix44& b);
// Inverts in place; a singular matrix is left as it was.
void Matrix_Invert(Matrix44* matrix);
// The left-handed look-at view from the eye to the target with that up.
void Matrix_BuildLookAt(Matrix44* out, float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ, float upX, float upY,
                        float upZ);
// Orthographic: 2/w, 2/h, 1/(far - near), near/(near - far); the identity
// when a size is 0 or near equals far.
void Matrix_BuildOrtho(Matrix44* out, float width, float height, float zNear, float zFar);
// Perspective with w taken from z; the identity when degenerate.
void Matrix_BuildPerspective(Matrix44* out, float width, float height, float zNear, float zFar);

// The matrix store: what the device draws with.
enum : int32_t {
    MATRIX_VIEW = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_WORLD = 2,
    MATRIX_WORLD_VIEW = 3,
    MATRIX_WORLD_VIEW_PROJECTION = 4,
    MATRIX_COUNT = 5,
};
// Stores each matrix given (null keeps the stored one) and recomputes the
// products.
void GR_Matrix_SetWorldViewProjection(const Matrix44* world, const Matrix44* view, const Matrix44* projection);
void GR_Matrix_Get(int32_t index, Matrix44* out);

// The surface id bound as the render target, -1 for the default target;
// cameras flip y while drawing into a surface.
extern int32_t g_RenderTargetSurface;
