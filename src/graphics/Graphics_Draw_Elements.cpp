// Layer elements other than instances: backgrounds, tile maps and single
// tiles.
//
// Least form: tiles are drawn one by one through the part draw of their tile
// set (the slow path, without culling), the flat colour of a background
// without a sprite is drawn untextured also while a shader is set, and a
// nine-slice sprite as a background is drawn as a plain one; the batched
// tile path and the nine-slice refusal come with the rest of the element
// drawing.
//
// A tile is drawn only when its index lies below its tile set's tile count
// and the tile set has an animation frame table: words from room data or
// scripts are never used to index past the table.
#include "graphics/Graphics_Draw.h"

#include <cstring>

#include "background/Background_Main.h"
#include "base/Colour.h"
#include "code/Code_Error.h"
#include "function/Function_GPU.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr float kQuarterTurn = -1.5707963267948966f; // -90 degrees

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

// One tile on its cell at (x, y): mirrored and flipped through negative
// scales, turned by a quarter, and moved back onto the cell.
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

constexpr int32_t kTriangleStrip = 5;

// A background without a sprite fills the whole viewport with its colour,
// whatever the view: one strip in clip space.
void FillViewport(uint32_t colour, float alpha)
{
    GRSavedTransforms saved;
    GR_Matrix_SaveTransforms(&saved);
    GRMatrix identity;
    Matrix_Identity(&identity);
    GR_Matrix_SetWorldViewProjection(identity.m, identity.m, identity.m);
    g_RenderStateManager.PushState();
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
    g_RenderStateManager.SetRenderState(RS_FOGENABLE, 0);
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    const uint32_t word = Colour_AlphaToByte(alpha) << 24 | (colour & 0xFFFFFF);
    const Vertex strip[4] = {{-1, -1, 1, word}, {-1, 1, 1, word}, {1, -1, 1, word}, {1, 1, 1, word}};
    if (void* vertices = VertexBuilder_AllocVertices(kTriangleStrip, nullptr, VERTEX_FORMAT_COLOUR, 4)) std::memcpy(vertices, strip, sizeof strip);
    VertexBuilder_Flush();
    GR_Matrix_SetWorldViewProjection(saved.world, saved.view, saved.projection);
    g_RenderStateManager.PopState(false);
}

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
    if (tileset == nullptr || !HasTexture(tileset)) return;
    if (layer != nullptr) {
        x = layer->m_xOffset + map->m_x;
        y = layer->m_yOffset + map->m_y;
        depth = float(g_DrawDepth);
    }
    Tilemap_EnsureUnpacked(map);
    if (map->m_cells == nullptr) return;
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
    if (tileset == nullptr || !HasTexture(tileset)) return;
    const DepthScope scope(depth);
    word &= g_TileMask;
    DrawShownTile(tileset, ShownTile(tileset, word, frame), word, x, y, Draw_GetColour() & 0xFFFFFF, Draw_GetAlpha());
}
