// The matrix store: the view, projection and world matrices all drawing is
// transformed with, and their products.
//
// Convention: 4 x 4 single precision, stored row by row, row vectors
// (p' = p x M), left-handed, clip depth 0..1. Invariant: entries 3
// (world x view) and 4 (world-view x projection) always equal the products
// of the stored 0..2; every change draws the pending batch first, so that
// batched vertices keep the matrices they were made for.
#pragma once

#include <cstdint>

inline constexpr int32_t MATRIX_VIEW = 0;
inline constexpr int32_t MATRIX_PROJECTION = 1;
inline constexpr int32_t MATRIX_WORLD = 2;
inline constexpr int32_t MATRIX_WORLD_VIEW = 3;
inline constexpr int32_t MATRIX_WORLD_VIEW_PROJECTION = 4;
inline constexpr int32_t MATRIX_STORE_COUNT = 5;
inline constexpr float kDegreesToRadians = 0.017453292f;

struct GRMatrix {
    float m[16];
};

void Matrix_Identity(GRMatrix* out);
// out = a x b (out may be either operand).
void Matrix_Multiply(GRMatrix* out, const GRMatrix& a, const GRMatrix& b);
void Matrix_BuildLookAt(GRMatrix* out, const float from[3], const float to[3], const float up[3]);
// Orthographic: 2/w, 2/h, 1/(far - near), near/(near - far); the identity
// when a size is 0 or near equals far.
void Matrix_BuildOrtho(GRMatrix* out, float width, float height, float zNear, float zFar);
// Perspective with w taken from z; the identity when degenerate.
void Matrix_BuildPerspective(GRMatrix* out, float width, float height, float zNear, float zFar);
// Perspective from a vertical field of view in radians; the identity when
// degenerate.
void Matrix_BuildPerspectiveFov(GRMatrix* out, float fovRadians, float aspect, float zNear, float zFar);
void Matrix_BuildRotationZ(GRMatrix* out, float degrees);
// The 2D translation and scale (z untouched).
void Matrix_BuildTranslation(GRMatrix* out, float x, float y);
void Matrix_BuildScale(GRMatrix* out, float x, float y);
// Six normalised planes (a, b, c, d) of a view-projection matrix: left,
// right, top, bottom, near, far.
void Matrix_ExtractFrustumPlanes(float planes[6][4], const GRMatrix& m);
// Four floats worked on at once, each lane with the operations a single
// float would have.
using GRLanes = float __attribute__((vector_size(16)));
// The six planes of view x projection kept by component, so that one test
// works on all of them: component[k][g] holds component k of the planes of
// group g, planes 0..3 in group 0 and 4, 5, 4, 5 in group 1 (the repeats
// give the verdicts the planes themselves give).
struct GRFrustumLanes {
    GRLanes component[4][2];
};
// Recomputed when view or projection changed.
const GRFrustumLanes& GR_GetFrustumLanes();
// The largest scale the world matrix gives an axis (the length of its
// longest axis row), recomputed when the world matrix changed.
float GR_Matrix_WorldScale();
// False (and out unchanged) for a singular matrix.
bool Matrix_Inverse(GRMatrix* out, const GRMatrix& in);

void GR_Matrix_Get(int32_t index, float out[16]);
// The world, view and projection matrices, kept to be put back.
struct GRSavedTransforms {
    float world[16];
    float view[16];
    float projection[16];
};
void GR_Matrix_SaveTransforms(GRSavedTransforms* out);
const GRMatrix* GR_Matrix_GetPointer(int32_t index);
// index 0..2; nothing without a device.
void GR_Matrix_Set(int32_t index, const float m[16]);
// Each may be null (the stored one stays); the products are recomputed.
// With a device the pending batch is drawn first.
void GR_Matrix_SetWorldViewProjection(const float* world, const float* view, const float* projection);
// View and projection that map back-buffer pixels one to one, top row
// first: what is drawn over the whole window (the cursor, virtual keys).
void GR_Matrix_SetBackBufferSpace();
// Set when view or projection is written; the frustum code clears it.
extern bool g_ViewProjectionChanged;

// Clears the bound target: flags 1 colour, 2 depth, 4 stencil (higher bits
// ignored); colour is the vertex colour word (red in the low byte).
void GR_D3D_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags);
