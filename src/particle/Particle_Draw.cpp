// Drawing a system: each particle as its type's sprite, the data file's
// image of its shape, or the built-in shape texture written straight into
// the vertex batch; additive types switch the blend factors on and back.
#include <cmath>

#include "base/Colour.h"
#include "extension/Extension_EmbeddedImages.h"
#include "function/Function_GPU.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "particle/Particle_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

GRTexture* s_shapeTextures[kParticleShapeCount] = {};
EmbeddedImage* s_shapeImages[kParticleShapeCount] = {};

const char* const kShapeImageNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square",    "pt_shape_line",  "pt_shape_star",  "pt_shape_circle", "pt_shape_ring",
    "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark", "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

constexpr float kHalfShape = 32.0f;
constexpr float kUnrotated = 0.0001f;
// Source alpha and one, for colour and for alpha.
constexpr int32_t kBlendSourceAlpha = 5;
constexpr int32_t kBlendOne = 2;
constexpr int32_t kBlendStates[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};

class BlendSwitch {
public:
    BlendSwitch()
    {
        for (int32_t i = 0; i < 4; ++i) m_kept[i] = g_RenderStateManager.GetRenderState(kBlendStates[i]);
    }
    ~BlendSwitch()
    {
        if (m_additive) Set(false);
    }
    BlendSwitch(const BlendSwitch&) = delete;
    BlendSwitch& operator=(const BlendSwitch&) = delete;
    void Set(bool additive)
    {
        if (additive == m_additive) return;
        m_additive = additive;
        const int32_t additiveFactors[4] = {kBlendSourceAlpha, kBlendOne, kBlendSourceAlpha, kBlendOne};
        for (int32_t i = 0; i < 4; ++i) g_RenderStateManager.SetRenderState(kBlendStates[i], additive ? additiveFactors[i] : m_kept[i]);
    }

private:
    int32_t m_kept[4];
    bool m_additive = false;
};

// Six vertices of the shape's 64 x 64 quad about the truncated centre.
void DrawShapeQuad(GRTexture* texture, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, texture, VERTEX_FORMAT_TEXTURED, 6));
    if (v == nullptr) return;
    const float cx = std::trunc(x);
    const float cy = std::trunc(y);
    const float dx[4] = {-kHalfShape * xscale, kHalfShape * xscale, kHalfShape * xscale, -kHalfShape * xscale};
    const float dy[4] = {-kHalfShape * yscale, -kHalfShape * yscale, kHalfShape * yscale, kHalfShape * yscale};
    static constexpr float kU[4] = {0, 1, 1, 0};
    static constexpr float kV[4] = {0, 0, 1, 1};
    uint32_t colours[4];
    Draw_GetCornerColours(colour, alpha, colours);
    const bool turned = std::fabs(angle) >= kUnrotated;
    const float a = angle * kDegreesToRadians;
    const float c = turned ? std::cos(a) : 1.0f;
    const float s = turned ? std::sin(a) : 0.0f;
    Vertex24 corners[4];
    for (int32_t i = 0; i < 4; ++i) {
        const float px = turned ? cx + c * dx[i] + s * dy[i] : cx + dx[i];
        const float py = turned ? cy - s * dx[i] + c * dy[i] : cy + dy[i];
        corners[i] = {kU[i], kV[i], colours[i], px, py, float(g_DrawDepth)};
    }
    static constexpr int32_t kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int32_t i = 0; i < 6; ++i) v[i] = corners[kOrder[i]];
}

// What every particle of one type draws with, looked up once per run of
// particles of that type.
struct TypeLook {
    int32_t index = -2;
    const CParticleType* type = nullptr;
    CSprite* sprite = nullptr;
    const EmbeddedImage* image = nullptr;
    GRTexture* texture = nullptr;
    bool drawable = false;
};

void LookUp(TypeLook& look, int32_t index)
{
    look.index = index;
    look.type = ParticleType_Get(index);
    look.drawable = false;
    if (look.type == nullptr) return;
    // A type whose sprite exists draws it (and nothing when it has no
    // frame); other types draw their shape.
    look.sprite = Sprite_Get(look.type->sprite);
    if (look.sprite != nullptr) {
        look.drawable = look.sprite->m_numb >= 1;
        return;
    }
    const int32_t shape = look.type->shape;
    if (shape < 0 || shape >= kParticleShapeCount) return;
    look.image = s_shapeImages[shape] != nullptr && s_shapeImages[shape]->entry != nullptr ? s_shapeImages[shape] : nullptr;
    look.texture = s_shapeTextures[shape];
    look.drawable = look.image != nullptr || look.texture != nullptr;
}

// The particle's colour times the draw colour, then the system's colour
// times that, each product truncated per channel (white changes nothing).
uint32_t Tint(uint32_t particle, uint32_t draw, uint32_t system)
{
    const uint32_t drawn = (draw & 0xFFFFFF) == 0xFFFFFF ? particle & 0xFFFFFF : Colour_Multiply(particle, draw);
    return (system & 0xFFFFFF) == 0xFFFFFF ? drawn : Colour_Multiply(system, drawn);
}

void DrawEmitter(const CParticleSystem* system, const CParticleEmitter* emitter, uint32_t colour, float alpha)
{
    if (emitter->count == 0) return;
    BlendSwitch blend;
    const float offsetX = system->globalSpace ? 0 : system->x;
    const float offsetY = system->globalSpace ? 0 : system->y;
    const int32_t first = system->oldToNew ? 0 : emitter->count - 1;
    const int32_t step = system->oldToNew ? 1 : -1;
    TypeLook look;
    for (int32_t i = first; i >= 0 && i < emitter->count; i += step) {
        const CParticle* p = emitter->slots[size_t(i)];
        if (p->life <= 0) continue;
        if (p->type != look.index) LookUp(look, p->type);
        if (!look.drawable) continue;
        const CParticleType* t = look.type;
        const float wa = Particle_Wiggle(float((p->age + 2 * p->seed) % 16) * 0.25f);
        const float ws = Particle_Wiggle(float((p->age + p->seed) % 16) * 0.25f);
        const float angle = p->angle + (t->ang_relative ? p->direction : 0) + wa * t->ang_wiggle;
        const float xscale = (p->xsize + ws * t->size_xwiggle) * t->xscale;
        const float yscale = (p->ysize + ws * t->size_ywiggle) * t->yscale;
        blend.Set(t->additive);
        const uint32_t tint = Tint(p->color, colour, system->color);
        const float a = system->alpha * p->alpha * alpha;
        const float x = p->x + offsetX;
        const float y = p->y + offsetY;
        if (look.sprite != nullptr) {
            look.sprite->Draw(p->frame, x, y, xscale, yscale, angle, tint, a);
        } else if (look.image != nullptr) {
            GR_TPE_DrawExt(look.image->entry, kHalfShape, kHalfShape, x, y, xscale, yscale, angle * kDegreesToRadians, tint, a);
        } else {
            DrawShapeQuad(look.texture, x, y, xscale, yscale, angle, tint, a);
        }
    }
}

} // namespace

void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha)
{
    const CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) return;
    if (!system->globalSpace) {
        for (const CParticleEmitter* emitter : system->emitters) {
            if (emitter->enabled) DrawEmitter(system, emitter, colour, alpha);
        }
        return;
    }
    // Particles in global space are already in room coordinates.
    const CWorldMatrixScope world;
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GR_Matrix_Set(MATRIX_WORLD, kIdentity);
    for (const CParticleEmitter* emitter : system->emitters) {
        if (emitter->enabled) DrawEmitter(system, emitter, colour, alpha);
    }
}

void ParticleSystem_DrawIt(int32_t id)
{
    const CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) return;
    const CWorldMatrixScope world;
    GRMatrix current;
    GR_Matrix_Get(MATRIX_WORLD, current.m);
    GRMatrix own;
    std::copy(system->matrix, system->matrix + 16, own.m);
    GRMatrix combined;
    Matrix_Multiply(&combined, own, current);
    GR_Matrix_Set(MATRIX_WORLD, combined.m);
    ParticleSystem_Draw(id, 0xFFFFFF, 1.0f);
}

void Particle_CreateShapeTextures()
{
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) s_shapeTextures[shape] = EmbeddedImage_CreateTexture(shape + 1);
}

void Particle_DeleteShapeTextures()
{
    for (GRTexture*& texture : s_shapeTextures) {
        GR_Texture_Delete(texture);
        texture = nullptr;
    }
    // The data file's images go with its load.
    for (EmbeddedImage*& image : s_shapeImages) image = nullptr;
}

void Particle_FindShapeImages()
{
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) s_shapeImages[shape] = EmbeddedImage_Find(kShapeImageNames[shape], true);
}
