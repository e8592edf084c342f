// Drawing a system: each particle as its type's sprite, the data file's
// image of its shape, or the built-in shape texture written straight into
// the vertex batch; additive types switch the blend factors on and back.
#include <cmath>

#include "base/Colour.h"
#include "extension/Extension_EmbeddedImages.h"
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

// What a system's drawing lays over each of its particles.
struct DrawSettings {
    float offsetX, offsetY;
    uint32_t colour; // the draw colour and alpha
    float alpha;
    uint32_t systemColour;
    float systemAlpha;
};

// Where and how one particle draws (its colour apart).
struct Placement {
    float x, y;
    float xscale, yscale;
    float angle; // degrees
    float alpha;
};

// The store's arrays a placement reads, taken out once for a run of
// particles.
struct PlacedFields {
    explicit PlacedFields(const CParticleStore& s)
        : age(s.age.data()), seed(s.seed.data()), x(s.x.data()), y(s.y.data()), xsize(s.xsize.data()), ysize(s.ysize.data()),
          angle(s.angle.data()), direction(s.direction.data()), alpha(s.alpha.data()), color(s.color.data())
    {
    }
    const int32_t *age, *seed;
    const float *x, *y, *xsize, *ysize, *angle, *direction, *alpha;
    const uint32_t* color;
};

inline Placement Place(const PlacedFields& s, size_t i, const CParticleType& t, const DrawSettings& settings)
{
    const uint32_t age = uint32_t(s.age[i]), seed = uint32_t(s.seed[i]);
    const float wa = Particle_Wiggle<16>(age + 2 * seed);
    const float ws = Particle_Wiggle<16>(age + seed);
    Placement at;
    at.x = s.x[i] + settings.offsetX;
    at.y = s.y[i] + settings.offsetY;
    at.xscale = (s.xsize[i] + ws * t.size_xwiggle) * t.xscale;
    at.yscale = (s.ysize[i] + ws * t.size_ywiggle) * t.yscale;
    at.angle = s.angle[i] + (t.ang_relative ? s.direction[i] : 0) + wa * t.ang_wiggle;
    at.alpha = settings.systemAlpha * s.alpha[i] * settings.alpha;
    return at;
}

// trunc(v), NaN, infinities and -0 included, without the library's
// rounding: floats of 2^23 or more are whole already.
float Truncate(float v) { return std::fabs(v) < 8388608.0f ? std::copysign(float(int32_t(v)), v) : v; }

// The six vertices of the shape's 64 x 64 quad about the truncated centre:
// top-left, top-right, bottom-right, then bottom-right, bottom-left,
// top-left. (Written whole, corner by corner, so that nothing of a quad
// waits in memory before it goes to the batch.)
inline void WriteShapeQuad(Vertex24* v, const Placement& at, const uint32_t colours[4], float depth)
{
    const float cx = Truncate(at.x);
    const float cy = Truncate(at.y);
    const float left = -kHalfShape * at.xscale, right = kHalfShape * at.xscale;
    const float top = -kHalfShape * at.yscale, bottom = kHalfShape * at.yscale;
    float x0, y0, x1, y1, x2, y2, x3, y3;
    if (std::fabs(at.angle) >= kUnrotated) {
        const float a = at.angle * kDegreesToRadians;
        const float c = std::cos(a), s = std::sin(a);
        x0 = cx + c * left + s * top, y0 = cy - s * left + c * top;
        x1 = cx + c * right + s * top, y1 = cy - s * right + c * top;
        x2 = cx + c * right + s * bottom, y2 = cy - s * right + c * bottom;
        x3 = cx + c * left + s * bottom, y3 = cy - s * left + c * bottom;
    } else {
        x0 = cx + left, y0 = cy + top;
        x1 = cx + right, y1 = cy + top;
        x2 = cx + right, y2 = cy + bottom;
        x3 = cx + left, y3 = cy + bottom;
    }
    v[0] = {0, 0, colours[0], x0, y0, depth};
    v[1] = {1, 0, colours[1], x1, y1, depth};
    v[2] = {1, 1, colours[2], x2, y2, depth};
    v[3] = {1, 1, colours[2], x2, y2, depth};
    v[4] = {0, 1, colours[3], x3, y3, depth};
    v[5] = {0, 0, colours[0], x0, y0, depth};
}

// Draws the particles from slot i on, in drawing order, while they are of
// the look's type (a built-in shape) and have a life: their quads go
// straight into the batch, as many at a time as it holds. Room is asked for
// only when the next particle draws, and what a run leaves over goes back,
// so the batches break where one request per particle would break them.
// Returns the slot after the run.
// The corner colours of a quad of the colour and alpha, as
// Draw_GetCornerColours gives them, with whether the corners carry their ids
// decided once for the run.
template <bool CornerIds>
inline void CornerColours(uint32_t colour, float alpha, uint32_t out[4])
{
    const uint32_t word = Colour_MakeRGBA(colour, Colour_AlphaToByte(alpha));
    if (!CornerIds) {
        out[0] = out[1] = out[2] = out[3] = word;
        return;
    }
    const uint32_t cleared = word & ~0x10001u;
    out[0] = cleared;
    out[1] = cleared | 1u;
    out[2] = cleared | 0x10000u;
    out[3] = word | 0x10001u;
}

// The quads of a run's particles from slot i on, `given` at most, into v;
// returns how many were written (the run may end first). Whether colours
// are tinted (a draw or system colour that is not white) and whether the
// corners carry their ids are the run's, decided before it.
template <bool Tinted, bool CornerIds>
int32_t WriteShapeQuads(Vertex24* v, int32_t given, const CParticleStore& s, int32_t i, int32_t step, int32_t index, const CParticleType& type,
                        const DrawSettings& over, float depth)
{
    const int32_t* types = s.type.data();
    const int32_t* lives = s.life.data();
    const PlacedFields fields(s);
    for (int32_t k = 0; k < given; ++k, i += step, v += 6) {
        if (types[i] != index || lives[i] <= 0) return k;
        const Placement at = Place(fields, size_t(i), type, over);
        const uint32_t colour = Tinted ? Tint(fields.color[i], over.colour, over.systemColour) : fields.color[i] & 0xFFFFFF;
        uint32_t colours[4];
        CornerColours<CornerIds>(colour, at.alpha, colours);
        WriteShapeQuad(v, at, colours, depth);
    }
    return given;
}

using ShapeQuadWriter = int32_t (*)(Vertex24*, int32_t, const CParticleStore&, int32_t, int32_t, int32_t, const CParticleType&,
                                    const DrawSettings&, float);

ShapeQuadWriter ChooseShapeQuadWriter(const DrawSettings& settings)
{
    const bool tinted = (settings.colour & 0xFFFFFF) != 0xFFFFFF || (settings.systemColour & 0xFFFFFF) != 0xFFFFFF;
    if (tinted) return g_CornerIdEnabled ? WriteShapeQuads<true, true> : WriteShapeQuads<true, false>;
    return g_CornerIdEnabled ? WriteShapeQuads<false, true> : WriteShapeQuads<false, false>;
}

// Draws the particles from slot i on, in drawing order, while they are of
// the look's type (a built-in shape) and have a life: their quads go
// straight into the batch, as many at a time as it holds. Room is asked for
// only when the next particle draws, and what a run leaves over goes back,
// so the batches break where one request per particle would break them.
// Returns the slot after the run.
int32_t DrawShapeRun(const CParticleEmitter* emitter, int32_t i, int32_t step, const TypeLook& look, const DrawSettings& settings)
{
    // Copies, which the vertex stores cannot alias, so that their fields
    // stay in registers.
    const CParticleType type = *look.type;
    const DrawSettings over = settings;
    const float depth = float(g_DrawDepth);
    const ShapeQuadWriter write = ChooseShapeQuadWriter(over);
    const int32_t end = step > 0 ? emitter->count : -1;
    const CParticleStore& s = emitter->particles;
    while (i != end && s.type[size_t(i)] == look.index && s.life[size_t(i)] > 0) {
        int32_t given = 0;
        auto* v = static_cast<Vertex24*>(
            VertexBuilder_AllocVertexGroups(PRIMITIVE_TRIANGLE_LIST, look.texture, VERTEX_FORMAT_TEXTURED, 6, (end - i) * step, &given));
        if (v == nullptr) return end;
        const int32_t written = write(v, given, s, i, step, look.index, type, over, depth);
        i += written * step;
        if (written < given) {
            VertexBuilder_ReleaseVertices(6 * (given - written));
            return i;
        }
    }
    return i;
}

void DrawOne(const CParticleStore& s, size_t i, const TypeLook& look, const DrawSettings& settings)
{
    const Placement at = Place(PlacedFields(s), i, *look.type, settings);
    const uint32_t colour = Tint(s.color[i], settings.colour, settings.systemColour);
    if (look.sprite != nullptr) {
        look.sprite->Draw(s.frame[i], at.x, at.y, at.xscale, at.yscale, at.angle, colour, at.alpha);
    } else {
        GR_TPE_DrawExt(look.image->entry, kHalfShape, kHalfShape, at.x, at.y, at.xscale, at.yscale, at.angle * kDegreesToRadians, colour,
                       at.alpha);
    }
}

void DrawEmitter(const CParticleSystem* system, const CParticleEmitter* emitter, uint32_t colour, float alpha)
{
    if (emitter->count == 0) return;
    BlendSwitch blend;
    const DrawSettings settings{system->globalSpace ? 0 : system->x, system->globalSpace ? 0 : system->y, colour, alpha, system->color, system->alpha};
    const int32_t step = system->oldToNew ? 1 : -1;
    TypeLook look;
    const CParticleStore& s = emitter->particles;
    for (int32_t i = system->oldToNew ? 0 : emitter->count - 1; i >= 0 && i < emitter->count;) {
        if (s.life[size_t(i)] > 0) {
            if (s.type[size_t(i)] != look.index) LookUp(look, s.type[size_t(i)]);
            if (look.drawable) {
                blend.Set(look.type->additive);
                if (look.sprite == nullptr && look.image == nullptr) {
                    i = DrawShapeRun(emitter, i, step, look, settings);
                    continue;
                }
                DrawOne(s, size_t(i), look, settings);
            }
        }
        i += step;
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
