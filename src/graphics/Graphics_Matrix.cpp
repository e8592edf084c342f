#include "graphics/Graphics_Matrix.h"

#include <cmath>
#include <cstring>
#include <utility>

int32_t g_RenderTargetSurface = -1;

namespace {

Matrix44 s_store[MATRIX_COUNT] = {
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
};

struct Vec3 {
    float x, y, z;
};

Vec3 Normalise(Vec3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0) return v;
    return {v.x / length, v.y / length, v.z / length};
}

Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

void Matrix_SetIdentity(Matrix44* out)
{
    std::memset(out->m, 0, sizeof out->m);
    out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1;
}

void Matrix_Multiply(Matrix44* out, const Matrix44& a, const Matrix44& b)
{
    Matrix44 product;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[row * 4 + k] * b.m[k * 4 + column];
            product.m[row * 4 + column] = sum;
        }
    }
    *out = product;
}

void Matrix_Invert(Matrix44* matrix)
{
    // Gauss-Jordan with partial pivoting over [M | I].
    double work[4][8];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            work[row][column] = matrix->m[row * 4 + column];
            work[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::fabs(work[row][column]) > std::fabs(work[pivot][column])) pivot = row;
        }
        if (work[pivot][column] == 0) return;
        if (pivot != column) {
            for (int k = 0; k < 8; ++k) std::swap(work[pivot][k], work[column][k]);
        }
        const double scale = work[column][column];
        for (int k = 0; k < 8; ++k) work[column][k] /= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            const double factor = work[row][column];
            for (int k = 0; k < 8; ++k) work[row][k] -= factor * work[column][k];
        }
    }
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) matrix->m[row * 4 + column] = float(work[row][column + 4]);
    }
}

void Matrix_BuildLookAt(Matrix44* out, float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ, float upX, float upY,
                        float upZ)
{
    const Vec3 eye = {eyeX, eyeY, eyeZ};
    const Vec3 zAxis = Normalise({atX - eyeX, atY - eyeY, atZ - eyeZ});
    const Vec3 xAxis = Normalise(Cross({upX, upY, upZ}, zAxis));
    const Vec3 yAxis = Cross(zAxis, xAxis);
    const float m[16] = {xAxis.x,         yAxis.x,         zAxis.x,         0, xAxis.y, yAxis.y, zAxis.y, 0, xAxis.z, yAxis.z, zAxis.z, 0,
                         -Dot(xAxis, eye), -Dot(yAxis, eye), -Dot(zAxis, eye), 1};
    std::memcpy(out->m, m, sizeof m);
}

void Matrix_BuildOrtho(Matrix44* out, float width, float height, float zNear, float zFar)
{
    Matrix_SetIdentity(out);
    if (width == 0 || height == 0 || zNear == zFar) return;
    out->m[0] = 2 / width;
    out->m[5] = 2 / height;
    out->m[10] = 1 / (zFar - zNear);
    out->m[14] = zNear / (zNear - zFar);
}

void Matrix_BuildPerspective(Matrix44* out, float width, float height, float zNear, float zFar)
{
    Matrix_SetIdentity(out);
    if (width == 0 || height == 0 || zNear == zFar) return;
    out->m[0] = 2 * zNear / width;
    out->m[5] = 2 * zNear / height;
    out->m[10] = zFar / (zFar - zNear);
    out->m[11] = 1;
    out->m[14] = -zNear * zFar / (zFar - zNear);
    out->m[15] = 0;
}

void GR_Matrix_SetWorldViewProjection(const Matrix44* world, const Matrix44* view, const Matrix44* projection)
{
    if (world != nullptr) s_store[MATRIX_WORLD] = *world;
    if (view != nullptr) s_store[MATRIX_VIEW] = *view;
    if (projection != nullptr) s_store[MATRIX_PROJECTION] = *projection;
    Matrix_Multiply(&s_store[MATRIX_WORLD_VIEW], s_store[MATRIX_WORLD], s_store[MATRIX_VIEW]);
    Matrix_Multiply(&s_store[MATRIX_WORLD_VIEW_PROJECTION], s_store[MATRIX_WORLD_VIEW], s_store[MATRIX_PROJECTION]);
}

void GR_Matrix_Get(int32_t index, Matrix44* out)
{
    if (index < 0 || index >= MATRIX_COUNT) return Matrix_SetIdentity(out);
    *out = s_store[index];
}
