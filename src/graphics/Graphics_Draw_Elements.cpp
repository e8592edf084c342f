// Layer elements other than instances: backgrounds, sprites, old-style tile
// lists, single tiles, tile maps, particle systems, sequences and texts.
//
// A tile is drawn only when its index lies below its tile set's tile count
// and the tile set has an animation frame table: words from room data or
// scripts are never used to index past the table.
//
// Tile maps have two paths. The fast one writes six vertices a tile straight
// into the batch from the tile set's texture coordinates; it needs a
// resident page and an entry that is neither trimmed nor resized. Every
// other tile set goes through the part draw of its texture, which places
// trimmed and resized entries (and lends the fallback texture while a page
// loads). Both give one picture for mirrored, flipped and turned tiles.
//
// Text that overflows its frame is clipped with the stencil: the frame is
// written into the stencil, the text drawn where it is set, the frame wiped
// again (also where glyphs raised it further); the nine render states the
// clip touches are put back when it ends.
#include "graphics/Graphics_Draw.h"

#include <algorithm>
#include <cstring>

#include "background/Background_Main.h"
#include "base/Colour.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Draw_Shared.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics/Graphics_Views.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "particle/Particle_Main.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Main.h"
#include "shader/Shader_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr float kQuarterTurn = -1.5707963267948966f; // -90 degrees
// Tiles a block of batch vertices holds: 0x4000 vertices, six a tile.
constexpr int64_t kTilesPerVertexBlock = 0x4000 / 6;

// The tile shown for a word at an animation frame; 0 (nothing) for an empty
// word, an index past the tile count or a tile set without frames.
uint32_t ShownTile(const CBackground* tileset, uint32_t word, int32_t frame)
{
    const uint32_t index = word & TILE_INDEX_MASK;
    if (index == 0 || tileset->m_frameTable == nullptr || tileset->m_frameCount <= 0) return 0;
    if (int64_t(index) >= int64_t(tileset->m_tileCount)) return 0;
    int32_t step = frame % tileset->m_frameCount;
    if (step < 0) step += tileset->m_frameCount;
    return tileset->m_frameTable[size_t(index) * size_t(tileset->m_frameCount) + size_t(step)];
}

bool HasTexture(const CBackground* tileset) { return tileset->m_entry != nullptr || tileset->m_page >= 0; }

// One tile on its cell at (x, y) through the part draw: mirrored and flipped
// through negative scales, turned by a quarter, and moved back onto the
// cell. The part draw takes positions on the untrimmed image, so the
// entry's own scale is applied inside it.
void DrawShownTile(const CBackground* tileset, uint32_t tile, uint32_t word, float x, float y, uint32_t colour, float alpha)
{
    if (tile == 0 || tileset->m_columns <= 0) return;
    const float width = float(tileset->m_tileWidth);
    const float height = float(tileset->m_tileHeight);
    const float left = float(int32_t(tile) % tileset->m_columns) * (2 * float(tileset->m_borderX) + width) + float(tileset->m_borderX);
    const float top = float(int32_t(tile) / tileset->m_columns) * (2 * float(tileset->m_borderY) + height) + float(tileset->m_borderY);
    const bool mirror = (word & TILE_MIRROR) != 0;
    const bool flip = (word & TILE_FLIP) != 0;
    const bool rotate = (word & TILE_ROTATE) != 0;
    const float xscale = mirror ? -1.0f : 1.0f;
    const float yscale = flip ? -1.0f : 1.0f;
    float dx = mirror ? width : 0;
    float dy = flip ? height : 0;
    if (rotate) {
        dx = flip ? 0 : height;
        dy = mirror ? width : 0;
    }
    const float angle = rotate ? kQuarterTurn : 0;
    if (tileset->m_entry != nullptr) {
        GR_TPE_DrawPart(const_cast<TexturePageEntry*>(tileset->m_entry), left, top, width, height, x + dx, y + dy, xscale, yscale, angle,
                        colour, alpha);
    } else {
        GR_TexturePage_DrawPart(tileset->m_page, left, top, width, height, x + dx, y + dy, xscale, yscale, angle, colour, alpha);
    }
}

// Texture coordinates of a tile set's tiles on its page, for the fast path.
struct TileCoordinates {
    GRTexture* texture;
    float uOrigin, tileU, uStep;
    float vOrigin, tileV, vStep;
};

enum class TilePath { None, Fast, Slow };

bool PageIsResident(const TexturePage* page) { return page != nullptr && page->texture != nullptr && !page->borrowed; }

// Which path draws the tile set, with the fast path's coordinates. A whole
// page that is not resident draws nothing; an entry whose page is not
// resident takes the slow path, which draws with the borrowed texture.
TilePath TileSet_Coordinates(const CBackground* tileset, TileCoordinates* out)
{
    const TexturePageEntry* entry = tileset->m_entry;
    if (entry == nullptr) {
        const TexturePage* page = TexturePage_Get(tileset->m_page, false, false, false, true);
        if (!PageIsResident(page) || tileset->GetWidth() <= 0 || tileset->GetHeight() <= 0) return TilePath::None;
        const float width = float(tileset->GetWidth());
        const float height = float(tileset->GetHeight());
        out->texture = page->texture;
        out->uOrigin = float(tileset->m_borderX) / width;
        out->tileU = float(tileset->m_tileWidth) / width;
        out->uStep = 2 * out->uOrigin + out->tileU;
        out->vOrigin = float(tileset->m_borderY) / height;
        out->tileV = float(tileset->m_tileHeight) / height;
        out->vStep = 2 * out->vOrigin + out->tileV;
        return TilePath::Fast;
    }
    const TexturePage* page = TexturePage_Get(entry->page, false, false, false, true);
    const bool placedWhole = entry->targetX == 0 && entry->targetY == 0 && entry->targetWidth == entry->boundingWidth &&
                             entry->targetHeight == entry->boundingHeight;
    if (!PageIsResident(page) || !placedWhole || entry->boundingWidth <= 0 || entry->boundingHeight <= 0) return TilePath::Slow;
    const float sx = float(entry->sourceWidth) / float(entry->boundingWidth);
    const float sy = float(entry->sourceHeight) / float(entry->boundingHeight);
    const float texelWidth = page->texelWidth * sx;
    const float texelHeight = page->texelHeight * sy;
    out->texture = page->texture;
    out->uOrigin = float(entry->sourceX) * page->texelWidth + float(tileset->m_borderX) * texelWidth;
    out->tileU = float(tileset->m_tileWidth) * texelWidth;
    out->uStep = 2 * float(tileset->m_borderX) * texelWidth + out->tileU;
    out->vOrigin = float(entry->sourceY) * page->texelHeight + float(tileset->m_borderY) * texelHeight;
    out->tileV = float(tileset->m_tileHeight) * texelHeight;
    out->vStep = 2 * float(tileset->m_borderY) * texelHeight + out->tileV;
    return TilePath::Fast;
}

// Six vertices of tile t on its cell from (x, y): two triangles top-left,
// top-right, bottom-left and bottom-left, top-right, bottom-right; the
// corner colours run top-left, top-right, bottom-right, bottom-left.
void WriteTileQuad(Vertex24* v, const CBackground* tileset, const TileCoordinates& tc, uint32_t tile, uint32_t word, float x, float y,
                   float depth, const uint32_t colours[4])
{
    const int32_t columns = tileset->m_columns;
    float left = float(int32_t(tile) % columns) * tc.uStep + tc.uOrigin;
    float right = left + tc.tileU;
    float top = float(int32_t(tile) / columns) * tc.vStep + tc.vOrigin;
    float bottom = top + tc.tileV;
    if ((word & TILE_MIRROR) != 0) std::swap(left, right);
    if ((word & TILE_FLIP) != 0) std::swap(top, bottom);
    struct UV {
        float u, v;
    };
    UV tl{left, top}, tr{right, top}, bl{left, bottom}, br{right, bottom};
    if ((word & TILE_ROTATE) != 0) {
        tl = {left, bottom};
        tr = {left, top};
        bl = {right, bottom};
        br = {right, top};
    }
    const float x1 = x + float(tileset->m_tileWidth);
    const float y1 = y + float(tileset->m_tileHeight);
    const Vertex24 cTL{tl.u, tl.v, colours[0], x, y, depth};
    const Vertex24 cTR{tr.u, tr.v, colours[1], x1, y, depth};
    const Vertex24 cBR{br.u, br.v, colours[2], x1, y1, depth};
    const Vertex24 cBL{bl.u, bl.v, colours[3], x, y1, depth};
    v[0] = cTL;
    v[1] = cTR;
    v[2] = cBL;
    v[3] = cBL;
    v[4] = cTR;
    v[5] = cBR;
}

struct CellRange {
    int32_t firstRow, rowEnd, firstColumn, columnEnd;
};

// Every cell, or with culling on the cells over the visible area.
CellRange VisibleCells(const CLayerTilemapElement* map, const CBackground* tileset, float x, float y)
{
    CellRange range{0, map->m_height, 0, map->m_width};
    if (g_SpriteCullDisabled || tileset->m_tileWidth <= 0 || tileset->m_tileHeight <= 0) return range;
    const GRVisibleArea& area = g_VisibleArea;
    const float width = float(tileset->m_tileWidth);
    const float height = float(tileset->m_tileHeight);
    const float tx = float(int32_t(x));
    const float ty = float(int32_t(y));
    range.firstRow = std::max(0, int32_t((area.top - y) / height));
    range.rowEnd = std::min(map->m_height, int32_t((area.bottom - ty + height) / height));
    range.firstColumn = std::max(0, int32_t((area.left - tx) / width));
    range.columnEnd = std::min(map->m_width, int32_t((area.right - tx + width) / width));
    return range;
}

// The fast path: the visible cells in row order, in blocks of batch
// vertices; what the last block did not fill goes back to the batch.
void DrawTilemapFast(const CLayerTilemapElement* map, const CBackground* tileset, const TileCoordinates& tc, float x, float y, float depth)
{
    uint32_t colours[4];
    Draw_GetCornerColours(0xFFFFFF, 1.0f, colours);
    const CellRange range = VisibleCells(map, tileset, x, y);
    if (range.rowEnd <= range.firstRow || range.columnEnd <= range.firstColumn) return;
    const int32_t frame = int32_t(map->m_frame);
    int64_t cellsLeft = int64_t(range.rowEnd - range.firstRow) * int64_t(range.columnEnd - range.firstColumn);
    Vertex24* block = nullptr;
    int64_t room = 0;
    for (int32_t row = range.firstRow; row < range.rowEnd; ++row) {
        for (int32_t column = range.firstColumn; column < range.columnEnd; ++column, --cellsLeft) {
            const uint32_t word = Tilemap_EffectiveWord(map, map->m_cells[size_t(row) * size_t(map->m_width) + size_t(column)]);
            const uint32_t tile = ShownTile(tileset, word, frame);
            if (tile == 0) continue;
            if (room == 0) {
                const int64_t tiles = std::min(cellsLeft, kTilesPerVertexBlock);
                block = static_cast<Vertex24*>(
                    VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, tc.texture, VERTEX_FORMAT_TEXTURED, int32_t(tiles * 6)));
                if (block == nullptr) return;
                room = tiles;
            }
            WriteTileQuad(block, tileset, tc, tile, word, x + float(column * tileset->m_tileWidth), y + float(row * tileset->m_tileHeight),
                          depth, colours);
            block += 6;
            --room;
        }
    }
    if (room > 0) VertexBuilder_ReleaseVertices(int32_t(room * 6));
}

// The drawing depth for the duration of one call.
class DepthScope {
public:
    explicit DepthScope(float depth) : m_saved(g_DrawDepth) { g_DrawDepth = depth; }
    ~DepthScope() { g_DrawDepth = m_saved; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    double m_saved;
};

// Scale by (x, y), then turn about z by degrees, then move to (tx, ty);
// each step only when it changes something.
GRMatrix PlacementMatrix(float x, float y, float degrees, float tx, float ty)
{
    GRMatrix m;
    Matrix_Identity(&m);
    m.m[0] = x;
    m.m[5] = y;
    if (degrees != 0) {
        GRMatrix rotation;
        Matrix_BuildRotationZ(&rotation, degrees);
        Matrix_Multiply(&m, m, rotation);
    }
    m.m[12] = tx;
    m.m[13] = ty;
    return m;
}

// Colour word of an element's colour at an alpha of 0..1 (255 and above
// give 0xFF).
uint32_t ColourWord(uint32_t colour, float alpha) { return Colour_AlphaToByte(alpha) << 24 | (colour & 0xFFFFFF); }

// Whether the blend states write an opaque source's colour unchanged: no
// blending, or a source taken whole (one, or its alpha of 1) added to none
// of the target (zero, or one minus that alpha), in colour and in alpha.
bool BlendKeepsOpaqueSource()
{
    if (g_RenderStateManager.GetRenderState(RS_BLENDENABLE) == 0) return true;
    auto whole = [](int32_t state) {
        const int32_t f = StateManager_ConvertBlend(g_RenderStateManager.GetRenderState(state));
        return f == DEVICE_BLEND_ONE || f == DEVICE_BLEND_SRC_ALPHA;
    };
    auto none = [](int32_t state) {
        const int32_t f = StateManager_ConvertBlend(g_RenderStateManager.GetRenderState(state));
        return f == DEVICE_BLEND_ZERO || f == DEVICE_BLEND_INV_SRC_ALPHA;
    };
    auto adds = [](int32_t state) { return StateManager_ConvertBlendOp(g_RenderStateManager.GetRenderState(state)) == DEVICE_OP_ADD; };
    return whole(RS_SRCBLEND) && none(RS_DESTBLEND) && adds(RS_BLENDOP) && whole(RS_SRCBLENDALPHA) && none(RS_DESTBLENDALPHA) &&
           adds(RS_BLENDOPALPHA);
}

// Whether filling the viewport with an opaque colour word is better made
// as the clear of the target to it, which gives the same pixels: the fill
// writes every pixel as it is (no shader, no depth, stencil or alpha test).
bool FillIsAClear(uint32_t word)
{
    return g_pGraphicsDevice->PrefersClearToFill() && (word >> 24) == 0xFF && g_pRequestedShader == nullptr && g_RenderStateManager.GetRenderState(RS_ZTESTENABLE) == 0 &&
           g_RenderStateManager.GetRenderState(RS_STENCILENABLE) == 0 && g_RenderStateManager.GetRenderState(RS_ALPHATESTENABLE) == 0 &&
           BlendKeepsOpaqueSource() && Render_ViewportWritesWholeTarget();
}

// A background without a sprite fills the whole viewport with its colour,
// whatever the view: one strip in clip space, through the white page while a
// shader is set (shaders sample a texture); a fill that writes what a clear
// would is made as that clear.
void FillViewport(uint32_t colour, float alpha)
{
    if (const uint32_t word = ColourWord(colour, alpha); FillIsAClear(word)) {
        GR_D3D_Clear(word, 1.0f, 0, 1);
        return;
    }
    GRSavedTransforms saved;
    GR_Matrix_SaveTransforms(&saved);
    GRMatrix identity;
    Matrix_Identity(&identity);
    GR_Matrix_SetWorldViewProjection(identity.m, identity.m, identity.m);
    g_RenderStateManager.PushState();
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
    g_RenderStateManager.SetRenderState(RS_FOGENABLE, 0);
    const uint32_t word = ColourWord(colour, alpha);
    if (g_pRequestedShader != nullptr) {
        const Vertex24 strip[4] = {{0, 0, word, -1, -1, 1}, {0, 1, word, -1, 1, 1}, {1, 0, word, 1, -1, 1}, {1, 1, word, 1, 1, 1}};
        GRTexture* white = TexturePage_GetTexture(g_WhiteTexturePage);
        if (void* vertices = VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_STRIP, white, VERTEX_FORMAT_TEXTURED, 4))
            std::memcpy(vertices, strip, sizeof strip);
    } else {
        const Vertex16 strip[4] = {{-1, -1, 1, word}, {-1, 1, 1, word}, {1, -1, 1, word}, {1, 1, 1, word}};
        if (void* vertices = VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_STRIP, nullptr, VERTEX_FORMAT_COLOUR, 4))
            std::memcpy(vertices, strip, sizeof strip);
    }
    VertexBuilder_Flush();
    GR_Matrix_SetWorldViewProjection(saved.world, saved.view, saved.projection);
    g_RenderStateManager.PopState(false);
}

// Whether the rectangle from (x0, y0) to (x1, y1), in either order, touches
// the visible rectangle (edges count).
bool TouchesVisible(const Rect2& visible, float x0, float y0, float x1, float y1)
{
    return std::min(x0, x1) <= visible.right && std::max(x0, x1) >= visible.left && std::min(y0, y1) <= visible.bottom &&
           std::max(y0, y1) >= visible.top;
}

// One old-style tile: a part of its sprite, drawn when it touches the
// visible rectangle.
void DrawTilePart(const Rect2& visible, const CLayer* layer, int32_t spriteIndex, float x, float y, int32_t left, int32_t top,
                  int32_t width, int32_t height, float xscale, float yscale, uint32_t blend, float alpha)
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) return;
    if (!TouchesVisible(visible, x, y, x + float(width) * xscale, y + float(height) * yscale)) return;
    sprite->DrawPart(0, float(left), float(top), float(width), float(height), layer->m_xOffset + x, layer->m_yOffset + y, xscale, yscale,
                     blend & 0xFFFFFF, alpha);
}

void DrawSpriteElement(const CLayer* layer, const CLayerSpriteElement* element)
{
    CSprite* sprite = Sprite_Get(element->m_spriteIndex);
    if (sprite == nullptr) return;
    const float x = element->m_x + layer->m_xOffset;
    const float y = element->m_y + layer->m_yOffset;
    const uint32_t colour = element->m_blend & 0xFFFFFF;
    if (element->m_tileH || element->m_tileV) {
        const float* area = element->m_tileArea;
        return sprite->DrawTiled(element->m_imageIndex, x, y, element->m_xscale, element->m_yscale, element->m_tileH, element->m_tileV,
                                 area[0], area[1], area[2], area[3], colour, element->m_alpha);
    }
    sprite->Draw(element->m_imageIndex, x, y, element->m_xscale, element->m_yscale, element->m_angle, colour, element->m_alpha);
}

void DrawOldTilemapElement(const Rect2& visible, const CLayer* layer, const CLayerOldTilemapElement* element)
{
    for (const CLayerTileBlock* block = element->m_firstBlock; block != nullptr; block = block->next) {
        for (int32_t i = 0; i < block->count; ++i) {
            const CLayerTileEntry& t = block->tiles[i];
            if (t.visible)
                DrawTilePart(visible, layer, t.sprite, t.x, t.y, t.left, t.top, t.width, t.height, t.xscale, t.yscale, t.blend, t.alpha);
        }
    }
}

void DrawTileElement(const Rect2& visible, const CLayer* layer, const CLayerTileElement* element)
{
    if (!element->m_tileVisible) return;
    DrawTilePart(visible, layer, element->m_spriteIndex, element->m_x, element->m_y, element->m_xo, element->m_yo, element->m_width,
                 element->m_height, element->m_xscale, element->m_yscale, element->m_blend, element->m_alpha);
}

void DrawParticleElement(const CLayerParticleElement* element)
{
    const CParticleSystem* system = ParticleSystem_Find(element->m_systemId);
    if (system == nullptr || !system->autoDraw) return;
    const CWorldMatrixScope world;
    GR_Matrix_Set(MATRIX_WORLD, system->matrix);
    ParticleSystem_Draw(element->m_systemId, element->m_blend, element->m_alpha);
}

// ---- text -----------------------------------------------------------------------

// Render states a text clip changes, in the order they are recorded.
constexpr int32_t kClipStates[] = {RS_STENCILREF,   RS_STENCILENABLE,   RS_STENCILFUNC, RS_STENCILPASS, RS_COLORWRITEENABLE,
                                   RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_ALPHAREF,    RS_ALPHAFUNC};
constexpr int32_t kClipStateCount = int32_t(std::size(kClipStates));
enum TextClipState : int32_t { kStencilRef, kStencilEnable, kStencilFunc, kStencilPass, kColourWrite, kDepthWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

struct ClipRecord {
    int32_t values[kClipStateCount];
};

// The states before the outermost clip, and the number of clips in force.
ClipRecord s_clipBase;
int32_t s_clipDepth = 0;

void SetClipState(TextClipState state, int32_t value) { g_RenderStateManager.SetRenderState(kClipStates[state], value); }
int32_t BaseClipState(TextClipState state) { return s_clipBase.values[state]; }

void RestoreClipRecord(const ClipRecord& record)
{
    for (int32_t i = 0; i < kClipStateCount; ++i) g_RenderStateManager.SetRenderState(kClipStates[i], record.values[i]);
}

// The frame as an untextured strip from (0, 0) to one pixel past its size.
void DrawClipFrame(float width, float height)
{
    const float z = float(g_DrawDepth);
    const Vertex16 strip[4] = {{0, 0, z, 0xFFFFFFFF}, {0, height + 1, z, 0xFFFFFFFF}, {width + 1, 0, z, 0xFFFFFFFF},
                               {width + 1, height + 1, z, 0xFFFFFFFF}};
    if (void* vertices = VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_STRIP, nullptr, VERTEX_FORMAT_COLOUR, 4))
        std::memcpy(vertices, strip, sizeof strip);
    VertexBuilder_Flush();
}

void SetAlphaTestOn()
{
    SetClipState(kAlphaTest, 1);
    SetClipState(kAlphaRef, 0);
    SetClipState(kAlphaFunc, kCompareGreater);
}

// The clip's writes of the frame: where the frame lies the stencil takes
// the clip's level, and nothing reaches the colour or depth.
void BeginTextClip(float frameWidth, float frameHeight)
{
    // A flush applies the current states to the whole batch: what was
    // batched before the clip must not take the clip's states.
    VertexBuilder_Flush();
    if (s_clipDepth == 0) {
        for (int32_t i = 0; i < kClipStateCount; ++i) s_clipBase.values[i] = g_RenderStateManager.GetRenderState(kClipStates[i]);
        SetClipState(kStencilEnable, 1);
    }
    ++s_clipDepth;
    SetClipState(kStencilRef, s_clipDepth);
    SetClipState(kStencilFunc, kCompareGreater);
    SetClipState(kStencilPass, kStencilReplace);
    SetClipState(kColourWrite, 0);
    SetClipState(kDepthWrite, 0);
    SetAlphaTestOn();
    DrawClipFrame(frameWidth, frameHeight);
    const bool outermost = s_clipDepth == 1;
    SetClipState(kStencilPass, kStencilIncrement);
    SetClipState(kStencilFunc, outermost ? kCompareLessEqual : kCompareEqual);
    SetClipState(kColourWrite, outermost ? BaseClipState(kColourWrite) : 0);
    SetClipState(kDepthWrite, outermost ? BaseClipState(kDepthWrite) : 0);
    if (BaseClipState(kAlphaTest) == 0) {
        SetClipState(kAlphaTest, 0);
        SetClipState(kAlphaRef, BaseClipState(kAlphaRef));
        SetClipState(kAlphaFunc, BaseClipState(kAlphaFunc));
    }
}

// Wipes the frame from the stencil and puts back what the clip changed.
void EndTextClip(float frameWidth, float frameHeight)
{
    VertexBuilder_Flush();
    SetAlphaTestOn();
    SetClipState(kStencilPass, kStencilZero);
    // The text pass raised the stencil past the clip's level wherever a
    // glyph drew; at the outermost clip every value at or above it is the
    // clip's own and goes, so the next stencil user finds zeroes.
    SetClipState(kStencilFunc, s_clipDepth == 1 ? kCompareLessEqual : kCompareEqual);
    SetClipState(kColourWrite, 0);
    SetClipState(kDepthWrite, 0);
    DrawClipFrame(frameWidth, frameHeight);
    --s_clipDepth;
    if (s_clipDepth == 0) RestoreClipRecord(s_clipBase);
}

// A clip for the duration of one scope, ended also when the text drawing
// is left by an exception.
class TextClip {
public:
    TextClip(float width, float height) : m_width(width), m_height(height) { BeginTextClip(width, height); }
    ~TextClip() { EndTextClip(m_width, m_height); }
    TextClip(const TextClip&) = delete;
    TextClip& operator=(const TextClip&) = delete;

private:
    float m_width, m_height;
};

// The font, colour and alpha of the draw state, and the line list of one
// call, put back and freed on every exit.
class TextDrawScope {
public:
    TextDrawScope() : m_font(GR_Text_GetFont()), m_colour(g_DrawColour), m_alpha(g_DrawAlpha) {}
    ~TextDrawScope()
    {
        GR_Text_SetFont(m_font);
        g_DrawColour = m_colour;
        g_DrawAlpha = m_alpha;
        TStringList_Clear(&lines);
    }
    TextDrawScope(const TextDrawScope&) = delete;
    TextDrawScope& operator=(const TextDrawScope&) = delete;
    TStringList lines;

private:
    int32_t m_font;
    uint32_t m_colour;
    int32_t m_alpha;
};

// How far a laid-out text may pass its frame before it is clipped.
constexpr float kClipSlack = 2.0f;
constexpr float kNoFrameSize = float(0x7FFFFFFF);

bool HasFrame(const TextDrawValues& values) { return values.frameWidth >= 0 && values.frameHeight >= 0; }

} // namespace

void Render_DrawBackgroundElement(const CLayer* layer, const CLayerBackgroundElement* element)
{
    const CLayerBackgroundSettings* settings = element->m_settings;
    if (settings == nullptr || !settings->visible) return;
    CSprite* sprite = Sprite_Get(settings->sprite_index);
    if (sprite == nullptr) return FillViewport(settings->blendColour, settings->blendAlpha);
    if (sprite->NineSliceEnabled()) return RaiseScriptError("Background can't draw sprites that have nine-slice drawing enabled\n");
    float xscale = settings->xscale;
    float yscale = settings->yscale;
    if (settings->stretch && g_RunRoom != nullptr && sprite->m_width > 0 && sprite->m_height > 0) {
        xscale = float(g_RunRoom->m_width) / float(sprite->m_width);
        yscale = float(g_RunRoom->m_height) / float(sprite->m_height);
    }
    // The background covers the layer from its corner, whatever the origin.
    const int32_t xorigin = sprite->m_xorigin;
    const int32_t yorigin = sprite->m_yorigin;
    sprite->m_xorigin = sprite->m_yorigin = 0;
    const GRVisibleArea area = g_VisibleArea;
    sprite->DrawTiled(float(int32_t(settings->image_index)), layer->m_xOffset, layer->m_yOffset, xscale, yscale, settings->htiled,
                      settings->vtiled, area.left, area.top, area.right - area.left, area.bottom - area.top, settings->blendColour & 0xFFFFFF,
                      settings->blendAlpha);
    sprite->m_xorigin = xorigin;
    sprite->m_yorigin = yorigin;
}

void Render_DrawTilemap(const CLayer* layer, CLayerTilemapElement* map, float x, float y, float depth)
{
    const CBackground* tileset = Background_Get(map->m_tilesetIndex);
    if (tileset == nullptr || !HasTexture(tileset) || tileset->m_columns <= 0) return;
    TileCoordinates coordinates;
    const TilePath path = TileSet_Coordinates(tileset, &coordinates);
    if (path == TilePath::None) return;
    if (layer != nullptr) {
        x = layer->m_xOffset + map->m_x;
        y = layer->m_yOffset + map->m_y;
        depth = float(g_DrawDepth);
    }
    Tilemap_EnsureUnpacked(map);
    if (map->m_cells == nullptr) return;
    if (path == TilePath::Fast) return DrawTilemapFast(map, tileset, coordinates, x, y, depth);
    const DepthScope scope(depth);
    const int32_t frame = int32_t(map->m_frame);
    for (int32_t row = 0; row < map->m_height; ++row) {
        for (int32_t column = 0; column < map->m_width; ++column) {
            const uint32_t word = Tilemap_EffectiveWord(map, map->m_cells[size_t(row) * size_t(map->m_width) + size_t(column)]);
            DrawShownTile(tileset, ShownTile(tileset, word, frame), word, x + float(column * tileset->m_tileWidth),
                          y + float(row * tileset->m_tileHeight), 0xFFFFFF, 1.0f);
        }
    }
}

void Render_DrawTile(const CBackground* tileset, uint32_t word, int32_t frame, float x, float y, float depth)
{
    if (tileset == nullptr || !HasTexture(tileset) || tileset->m_columns <= 0) return;
    TileCoordinates coordinates;
    const TilePath path = TileSet_Coordinates(tileset, &coordinates);
    if (path == TilePath::None) return;
    word &= g_TileMask;
    const uint32_t tile = ShownTile(tileset, word, frame);
    if (tile == 0) return;
    if (path == TilePath::Slow) {
        const DepthScope scope(depth);
        return DrawShownTile(tileset, tile, word, x, y, Draw_GetColour() & 0xFFFFFF, Draw_GetAlpha());
    }
    uint32_t colours[4];
    Draw_GetCornerColours(Draw_GetColour() & 0xFFFFFF, Draw_GetAlpha(), colours);
    auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, coordinates.texture, VERTEX_FORMAT_TEXTURED, 6));
    if (v != nullptr) WriteTileQuad(v, tileset, coordinates, tile, word, x, y, depth, colours);
}

CWorldMatrixScope::CWorldMatrixScope() { GR_Matrix_Get(MATRIX_WORLD, m_saved); }
CWorldMatrixScope::~CWorldMatrixScope() { GR_Matrix_Set(MATRIX_WORLD, m_saved); }

void Render_PrependWorld(const float transform[16])
{
    GRMatrix t;
    std::memcpy(t.m, transform, sizeof t.m);
    GRMatrix world;
    GR_Matrix_Get(MATRIX_WORLD, world.m);
    Matrix_Multiply(&world, t, world);
    GR_Matrix_Set(MATRIX_WORLD, world.m);
}

void Render_DrawElementOfKind(Rect2 visible, const CLayer* layer, CLayerElement* element)
{
    switch (element->m_type) {
    case ELEMENT_BACKGROUND: return Render_DrawBackgroundElement(layer, static_cast<CLayerBackgroundElement*>(element));
    case ELEMENT_OLD_TILEMAP: return DrawOldTilemapElement(visible, layer, static_cast<CLayerOldTilemapElement*>(element));
    case ELEMENT_SPRITE: return DrawSpriteElement(layer, static_cast<CLayerSpriteElement*>(element));
    case ELEMENT_TILEMAP: return Render_DrawTilemap(layer, static_cast<CLayerTilemapElement*>(element), 0, 0, 0);
    case ELEMENT_PARTICLE: return DrawParticleElement(static_cast<CLayerParticleElement*>(element));
    case ELEMENT_TILE: return DrawTileElement(visible, layer, static_cast<CLayerTileElement*>(element));
    case ELEMENT_SEQUENCE: return Render_DrawSequenceElement(visible, layer, static_cast<CLayerSequenceElement*>(element));
    case ELEMENT_TEXT: return Render_DrawTextElement(visible, layer, static_cast<CLayerTextElement*>(element));
    default: return;
    }
}

void Render_DrawSequenceElement(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element)
{
    // A script may have changed the element since the step's pass.
    UpdateInstance(element, true);
    CSequenceInstance* instance = g_SequenceManager.GetInstance(element->m_instanceId);
    CSequence* sequence = instance != nullptr ? g_SequenceManager.GetSequence(instance->m_sequenceIndex) : nullptr;
    if (sequence == nullptr) return;
    const bool transformed = element->m_x != 0 || element->m_y != 0 || element->m_angle != 0 || element->m_xscale != 1 || element->m_yscale != 1;
    const CWorldMatrixScope world;
    if (transformed) Render_PrependWorld(PlacementMatrix(element->m_xscale, element->m_yscale, element->m_angle, element->m_x, element->m_y).m);
    const CSequenceEvalScope scope(sequence);
    Render_DrawSequence(visible, layer, element, instance->m_evalRoot, instance->m_headPosition, instance->m_lastHeadPosition,
                        instance->m_headDirection, sequence, false);
}

void Render_DrawSequence(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node, float head,
                         float previousHead, float direction, CSequence* sequence, bool nested)
{
    const CWorldMatrixScope world;
    if (!nested && (sequence->m_xorigin != 0 || sequence->m_yorigin != 0))
        Render_PrependWorld(PlacementMatrix(1, 1, 0, -sequence->m_xorigin, -sequence->m_yorigin).m);
    Render_DrawSequenceTracks(visible, layer, element, node, head, previousHead, direction, sequence->m_firstTrack, sequence);
}

void Render_DrawTextElement(Rect2, const CLayer*, CLayerTextElement* element)
{
    TextDrawValues values;
    values.font = element->m_fontIndex;
    values.colour = element->m_blend;
    values.alpha = element->m_alpha;
    values.frameWidth = element->m_frameWidth;
    values.frameHeight = element->m_frameHeight;
    values.alignment = int32_t(element->m_alignment);
    values.wrap = element->m_wrap;
    values.wrapMode = element->m_wrapMode;
    values.spacing = TextItemSpacing{element->m_charSpacing, element->m_lineSpacing, element->m_paragraphSpacing};
    float offsetX = element->m_xorigin;
    float offsetY = element->m_yorigin;
    const int32_t anchor = element->m_origin;
    if (anchor != 0) {
        float boxWidth = float(int32_t(values.frameWidth));
        float boxHeight = values.frameHeight;
        if (!HasFrame(values)) GR_Text_MeasureItem(element->m_text, values.font, values.spacing, &boxWidth, &boxHeight);
        offsetX += float(anchor % 3) * boxWidth * 0.5f;
        offsetY += float(anchor / 3) * boxHeight * 0.5f;
    }
    // Translation by minus the offset, scale, rotation, translation to the
    // position: the offset moves the anchor onto the element's position.
    GRMatrix transform = PlacementMatrix(1, 1, 0, -offsetX, -offsetY);
    const GRMatrix placement = PlacementMatrix(element->m_xscale, element->m_yscale, element->m_angle, element->m_x, element->m_y);
    Matrix_Multiply(&transform, transform, placement);
    const bool used = offsetX != 0 || offsetY != 0 || element->m_xscale != 1 || element->m_yscale != 1 || element->m_angle != 0 ||
                      element->m_x != 0 || element->m_y != 0;
    const CWorldMatrixScope world;
    if (used) Render_PrependWorld(transform.m);
    Render_DrawText(element->m_text, values);
}

void Render_DrawText(const char* text, const TextDrawValues& values)
{
    TextDrawScope scope;
    GR_Text_SetFont(values.font);
    Draw_SetColour(int32_t(values.colour & 0xFFFFFF));
    Draw_SetAlpha(values.alpha);
    const bool framed = HasFrame(values);
    const float boxWidth = framed ? values.frameWidth : kNoFrameSize;
    const float boxHeight = framed ? values.frameHeight : kNoFrameSize;
    float width = 0;
    float height = 0;
    GR_Text_LayoutItem(text, &scope.lines, framed ? float(int32_t(boxWidth)) : boxWidth, framed ? float(int32_t(boxHeight)) : boxHeight, values.alignment, values.wrap && framed,
                       values.wrapMode, values.spacing, &width, &height);
    const bool clip = framed && (width > values.frameWidth + kClipSlack || height > values.frameHeight + kClipSlack);
    // Framed text hangs from the frame's top by the font's ascender; text
    // without a frame starts at the pen like drawn text.
    if (!clip) return GR_Text_DrawItem(0, 0, &scope.lines, values.spacing.character, nullptr, framed);
    const TextClip clipScope(values.frameWidth, values.frameHeight);
    GR_Text_DrawItem(0, 0, &scope.lines, values.spacing.character, nullptr, framed);
}

