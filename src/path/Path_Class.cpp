#include "path/Path_Class.h"

#include <cmath>

#include "function/Function_GPU.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/VertexBuilderM.h"

int32_t CPath::AddPoint(float x, float y, float speed)
{
    m_points.push_back({x, y, speed});
    Compute();
    return int32_t(m_points.size()) - 1;
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Compute();
}

void CPath::Compute()
{
    m_computed.clear();
    for (const PathPoint& p : m_points) m_computed.push_back({p.x, p.y, p.speed, 0});
    if (m_closed && !m_points.empty()) m_computed.push_back({m_points[0].x, m_points[0].y, m_points[0].speed, 0});
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const float dx = m_computed[i].x - m_computed[i - 1].x;
        const float dy = m_computed[i].y - m_computed[i - 1].y;
        m_computed[i].length = m_computed[i - 1].length + std::sqrt(dx * dx + dy * dy);
    }
    m_length = m_computed.empty() ? 0 : m_computed.back().length;
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const
{
    *x = 0;
    *y = 0;
    *speed = 100;
    if (m_computed.empty()) return;
    const size_t n = m_computed.size();
    size_t at = 0;
    float fraction = 0;
    if (n > 1 && m_length != 0) {
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        if (t == 1) {
            at = n - 1;
        } else if (t > 0) {
            const float d = m_length * t;
            at = 0;
            while (at < n - 2 && !(d < m_computed[at + 1].length)) ++at;
            const float span = m_computed[at + 1].length - m_computed[at].length;
            if (span != 0) fraction = (d - m_computed[at].length) / span;
        }
    }
    const ComputedPoint& a = m_computed[at];
    if (fraction == 0) {
        *x = a.x;
        *y = a.y;
        *speed = a.speed;
        return;
    }
    const ComputedPoint& b = m_computed[at + 1];
    *x = a.x + (b.x - a.x) * fraction;
    *y = a.y + (b.y - a.y) * fraction;
    *speed = a.speed + (b.speed - a.speed) * fraction;
}

float CPath::GetX(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return x;
}

float CPath::GetY(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return y;
}

void CPath::Draw(float x, float y, bool absolute) const
{
    float dx = x;
    float dy = y;
    if (!absolute) {
        float startX, startY, speed;
        GetPosition(0, &startX, &startY, &speed);
        dx = x - startX;
        dy = y - startY;
    }
    // Halves round to even: a length of 10 gives 2 points.
    const int32_t n = int32_t(std::nearbyint(m_length * 0.25f));
    if (n <= 0) return;
    const int32_t count = m_closed ? n + 1 : n;
    auto* v = static_cast<Vertex16*>(
        VertexBuilder_AllocVertices(PRIMITIVE_LINE_STRIP, TexturePage_GetTexture(g_WhiteTexturePage), VERTEX_FORMAT_COLOUR, count));
    if (v == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        float px, py, speed;
        GetPosition(float(i) / float(count), &px, &py, &speed);
        v[i] = {px + dx, py + dy, float(g_DrawDepth), g_DrawColour};
    }
}
