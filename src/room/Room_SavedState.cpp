/*
 * Turns the camera table and a running room into a flat byte stream and rebuilds them from it.
 * Nothing in the stream names a field, so each writer and its reader must go through the same
 * values in the same order, and a change to one needs the same change in the other.
 * CRoom::Serialise hands its views, layers and two instance lists to the small writers in the
 * anonymous namespace, and Deserialise takes them back in that order. Before it loops over a
 * stored count, a reader compares that count with the bytes left, using the minimum record sizes
 * below.
 */
#include "room/Room_SavedState.h"

#include <algorithm>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "graphics/Graphics_Support.h"
#include "object/Instance.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"

namespace {

// The fewest bytes a record can take: counts are judged against them.
constexpr uint64_t kCameraRecordBytes = 4 + 6 * 64 + 9 * 4 + 6 * 4;
// A floor for judging a stored instance count, not the size of a record: 50 instances are refused
// unless at least 5000 bytes are left.
constexpr uint64_t kMinInstanceBytes = 100;
constexpr int32_t kCameraScriptMethod = -1;
// Id, an empty name, depth, four offsets and speeds, six flags and numbers
// and four empty element lists.
constexpr uint64_t kMinLayerBytes = 4 + 1 + 4 + 16 + 24 + 16;

// The order here is the order in the stream. Save and Load both walk this table, so moving an
// entry changes the format for both at once and makes existing saves load into the wrong matrices.
constexpr GRMatrix CCamera::*kMatrices[] = {&CCamera::m_proj,    &CCamera::m_view,    &CCamera::m_viewProj,
                                                  &CCamera::m_invProj, &CCamera::m_invView, &CCamera::m_invViewProj};
constexpr float CCamera::*kViewValues[] = {&CCamera::m_viewX,  &CCamera::m_viewY,   &CCamera::m_viewWidth,
                                           &CCamera::m_viewHeight, &CCamera::m_speedX, &CCamera::m_speedY,
                                           &CCamera::m_borderX, &CCamera::m_borderY, &CCamera::m_angle};

// The sign is tested first, because a negative count cast to uint64_t would become huge. The
// product is taken in 64 bits, so a 32-bit count times a record size cannot wrap. A count of 0
// fits even an exhausted buffer; 3 records of 65 bytes need 195 bytes left.
bool Fits(IBuffer* buffer, int64_t count, uint64_t bytesEach) { return count >= 0 && uint64_t(count) * bytesEach <= Buffer_BytesLeft(buffer); }

int32_t ScriptNumber(const RValue& script) { return Value_Kind(&script) == VALUE_OBJECT ? kCameraScriptMethod : Value_ToInt32(&script); }


void WriteView(const CView& view, IBuffer* buffer)
{
    Buffer_WriteS32(buffer, view.visible ? 1 : 0);
    // The room rectangle is stored in whole units: an xview of 100.75 goes out as 100 and ReadView
    // gives back 100.0.
    for (float value : {view.xview, view.yview, view.wview, view.hview}) Buffer_WriteS32(buffer, int32_t(value));
    for (int32_t value : {view.xport, view.yport, view.wport, view.hport}) Buffer_WriteS32(buffer, value);
    Buffer_WriteF32(buffer, view.angle);
    for (int32_t value : {view.hborder, view.vborder, view.hspeed, view.vspeed, view.object, view.surfaceId, view.cameraId})
        Buffer_WriteS32(buffer, value);
}

void ReadView(CView& view, IBuffer* buffer)
{
    view.visible = buffer->ReadInt32() != 0;
    for (float* value : {&view.xview, &view.yview, &view.wview, &view.hview}) *value = float(buffer->ReadInt32());
    for (int32_t* value : {&view.xport, &view.yport, &view.wport, &view.hport}) *value = buffer->ReadInt32();
    view.angle = Buffer_ReadF32(buffer);
    // The camera id comes back unchanged, so it finds its camera only because CCameraManager::Load
    // adds each camera under its saved id.
    for (int32_t* value : {&view.hborder, &view.vborder, &view.hspeed, &view.vspeed, &view.object, &view.surfaceId, &view.cameraId})
        *value = buffer->ReadInt32();
}

// A script or effect as the number the stream keeps: -1 for an object (a
// method or struct cannot be written), else its integer.
int32_t StoredNumber(const RValue& value) { return Value_Kind(&value) == VALUE_OBJECT ? -1 : Value_ToInt32(&value); }

// Unlike StoredNumber, this also maps an undefined value to -1, so a layer without an effect does
// not depend on how undefined converts to an integer.
int32_t EffectNumber(const RValue& effect)
{
    const uint32_t kind = Value_Kind(&effect);
    return kind == VALUE_UNDEFINED || kind == VALUE_OBJECT ? -1 : Value_ToInt32(&effect);
}

void WriteBackground(const CLayerElement* element, IBuffer* buffer)
{
    static const CLayerBackgroundSettings kNone;
    const CLayerBackgroundSettings* b = static_cast<const CLayerBackgroundElement*>(element)->m_settings;
    // An element without settings still writes a full record, made of the default values, so the
    // reader needs no special case for it.
    if (b == nullptr) b = &kNone;
    for (int32_t value : {int32_t(b->visible), int32_t(b->reserved), b->sprite_index, int32_t(b->htiled), int32_t(b->vtiled)})
        Buffer_WriteS32(buffer, value);
    Buffer_WriteF32(buffer, b->xscale);
    Buffer_WriteF32(buffer, b->yscale);
    Buffer_WriteS32(buffer, b->stretch ? 1 : 0);
    Buffer_WriteS32(buffer, int32_t(b->blendColour));
    for (float value : {b->blendAlpha, b->image_index, b->image_speed}) Buffer_WriteF32(buffer, value);
    Buffer_WriteS32(buffer, b->speed_type);
}

void WriteTilemap(const CLayerElement* element, IBuffer* buffer)
{
    // The cast is needed because Tilemap_EnsureUnpacked takes a map it may change: saving can
    // unpack the cells of the live element.
    auto* map = const_cast<CLayerTilemapElement*>(static_cast<const CLayerTilemapElement*>(element));
    Buffer_WriteS32(buffer, map->m_tilesetIndex);
    buffer->WriteString(map->m_name != nullptr ? map->m_name : "");
    Buffer_WriteF32(buffer, map->m_x);
    Buffer_WriteF32(buffer, map->m_y);
    Buffer_WriteS32(buffer, map->m_width);
    Buffer_WriteS32(buffer, map->m_height);
    Buffer_WriteF32(buffer, map->m_frame);
    // A negative side counts as 0 cells, and the product is 64-bit so that large maps do not
    // overflow. A map of 20 by 15 writes 300 cells.
    const int64_t count = int64_t(std::max(map->m_width, 0)) * std::max(map->m_height, 0);
    Tilemap_EnsureUnpacked(map);
    // The cell count is not stored; it follows from the width and height written above. A map
    // without cells therefore writes zeros instead of skipping them, which keeps the data mask at
    // its expected place.
    for (int64_t i = 0; i < count; ++i) Buffer_WriteU32(buffer, map->m_cells != nullptr ? map->m_cells[i] : 0);
    Buffer_WriteU32(buffer, map->m_dataMask);
}

void WriteSprite(const CLayerElement* element, IBuffer* buffer)
{
    const auto* sprite = static_cast<const CLayerSpriteElement*>(element);
    Buffer_WriteS32(buffer, sprite->m_spriteIndex);
    Buffer_WriteF32(buffer, sprite->m_imageSpeed);
    Buffer_WriteS32(buffer, sprite->m_speedType);
    for (float value : {sprite->m_xscale, sprite->m_yscale, sprite->m_angle}) Buffer_WriteF32(buffer, value);
    Buffer_WriteU32(buffer, sprite->m_blend);
    for (float value : {sprite->m_alpha, sprite->m_x, sprite->m_y}) Buffer_WriteF32(buffer, value);
}

void WriteTile(const CLayerElement* element, IBuffer* buffer)
{
    const auto* tile = static_cast<const CLayerTileElement*>(element);
    Buffer_WriteS32(buffer, tile->m_tileVisible ? 1 : 0);
    Buffer_WriteS32(buffer, tile->m_spriteIndex);
    Buffer_WriteF32(buffer, tile->m_x);
    Buffer_WriteF32(buffer, tile->m_y);
    Buffer_WriteS32(buffer, tile->m_width);
    Buffer_WriteS32(buffer, tile->m_height);
    for (float value : {tile->m_xscale, tile->m_yscale, tile->m_angle}) Buffer_WriteF32(buffer, value);
    Buffer_WriteU32(buffer, tile->m_blend);
    Buffer_WriteF32(buffer, tile->m_alpha);
    Buffer_WriteS32(buffer, tile->m_xo);
    Buffer_WriteS32(buffer, tile->m_yo);
}

// One kind of a layer's elements: their count, then each in list order.
void WriteElementsOfKind(const CLayer* layer, uint32_t kind, void (*write)(const CLayerElement*, IBuffer*), IBuffer* buffer)
{
    int32_t count = 0;
    // The kind is the low 16 bits of m_type, so higher bits do not matter. The list is walked
    // twice because the count must precede the records, and both walks must use the same test.
    for (const CLayerElement* e = layer->m_firstElement; e != nullptr; e = e->m_next) count += (e->m_type & 0xFFFF) == kind ? 1 : 0;
    Buffer_WriteS32(buffer, count);
    for (const CLayerElement* e = layer->m_firstElement; e != nullptr; e = e->m_next)
        if ((e->m_type & 0xFFFF) == kind) write(e, buffer);
}

void WriteLayer(const CLayer* layer, IBuffer* buffer)
{
    Buffer_WriteS32(buffer, layer->m_id);
    buffer->WriteString(layer->m_name != nullptr ? layer->m_name : "");
    Buffer_WriteS32(buffer, layer->m_depth);
    for (float value : {layer->m_xOffset, layer->m_yOffset, layer->m_hSpeed, layer->m_vSpeed}) Buffer_WriteF32(buffer, value);
    Buffer_WriteS32(buffer, layer->m_visible ? 1 : 0);
    Buffer_WriteS32(buffer, layer->m_dynamic ? 1 : 0);
    Buffer_WriteS32(buffer, StoredNumber(layer->m_beginScript));
    Buffer_WriteS32(buffer, StoredNumber(layer->m_endScript));
    Buffer_WriteS32(buffer, EffectNumber(layer->m_effect));
    Buffer_WriteS32(buffer, layer->m_shaderId);
    // Elements are grouped by kind, so list order survives within a kind but not between kinds:
    // sprite, tile, sprite is stored as two sprites, then one tile. Elements of other kinds are
    // not written here.
    WriteElementsOfKind(layer, ELEMENT_BACKGROUND, WriteBackground, buffer);
    WriteElementsOfKind(layer, ELEMENT_TILEMAP, WriteTilemap, buffer);
    WriteElementsOfKind(layer, ELEMENT_SPRITE, WriteSprite, buffer);
    WriteElementsOfKind(layer, ELEMENT_TILE, WriteTile, buffer);
}

void WriteInstances(const CInstanceList& list, IBuffer* buffer)
{
    // The count comes from m_count but the records come from the links, so the two must agree or
    // the reader loses its place.
    Buffer_WriteS32(buffer, list.m_count);
    for (CInstance* instance = list.m_first; instance != nullptr; instance = instance->m_roomNext) instance->WriteToBuffer(buffer);
}

// Appends `count` instances read from the buffer to the list, outside the
// id map and their objects' lists; false at the first that does not fit.
bool ReadSavedInstances(CInstanceList& list, IBuffer* buffer, bool inactive)
{
    const int32_t count = buffer->ReadInt32();
    if (!Fits(buffer, count, kMinInstanceBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* instance = new CInstance(0, 0, 0, -1, false);
        GC_AddToRootContainer(instance);
        instance->ReadFromBuffer(buffer, false);
        // Set after the read, so the list being filled decides the bit whatever the flags held
        // before. This keeps the rule that an instance carries the flag exactly when it is on the
        // inactive list.
        instance->m_Instflags = inactive ? (instance->m_Instflags | INSTANCE_ON_INACTIVE_LIST) : (instance->m_Instflags & ~INSTANCE_ON_INACTIVE_LIST);
        list.Append(instance);
    }
    return true;
}

} // namespace

void Matrix_Write16(const GRMatrix& matrix, IBuffer* buffer)
{
    for (float value : matrix.m) Buffer_WriteF32(buffer, value);
}

void CCamera::Save(IBuffer* buffer) const
{
    Buffer_WriteS32(buffer, m_id);
    for (const auto matrix : kMatrices) Matrix_Write16(this->*matrix, buffer);
    for (const auto field : kViewValues) Buffer_WriteF32(buffer, this->*field);
    Buffer_WriteS32(buffer, m_target);
    for (const RValue* script : {&m_beginScript, &m_endScript, &m_updateScript}) Buffer_WriteS32(buffer, ScriptNumber(*script));
    Buffer_WriteS32(buffer, m_is2D ? 1 : 0);
    Buffer_WriteS32(buffer, m_dirty ? 1 : 0);
}

// Makes no length check of its own: the caller must have made sure that a whole record of 448
// bytes is left.
void CCamera::Load(IBuffer* buffer)
{
    m_id = buffer->ReadInt32();
    for (const auto matrix : kMatrices)
        for (float& value : (this->*matrix).m) value = Buffer_ReadF32(buffer);
    for (const auto field : kViewValues) this->*field = Buffer_ReadF32(buffer);
    m_target = buffer->ReadInt32();
    // A saved method comes back as the number -1: no script.
    void (CCamera::*setters[])(const RValue&) = {&CCamera::SetBeginScript, &CCamera::SetEndScript, &CCamera::SetUpdateScript};
    // The setters stand in the order Save writes the scripts: begin, end, update.
    for (auto setter : setters) {
        RValue script;
        Value_InitRealFromInt(&script, buffer->ReadInt32());
        (this->*setter)(script);
    }
    m_is2D = buffer->ReadInt32() != 0;
    // Both flags are read after the setters have run, so the saved values stand whatever a setter
    // did to them.
    m_dirty = buffer->ReadInt32() != 0;
}

void CCameraManager::Save(IBuffer* buffer) const
{
    Buffer_WriteS32(buffer, Capacity());
    // An empty slot costs one word. The slot number is not stored, as each camera carries its own
    // id.
    for (int32_t slot = 0; slot < Capacity(); ++slot) {
        const CCamera* camera = CameraAt(slot);
        Buffer_WriteS32(buffer, camera != nullptr ? 1 : 0);
        if (camera != nullptr) camera->Save(buffer);
    }
}

bool CCameraManager::Load(IBuffer* buffer)
{
    const int32_t capacity = buffer->ReadInt32();
    // Each slot takes at least its 4-byte presence word, so a capacity of 8 needs 32 bytes left.
    if (!Fits(buffer, capacity, 4)) return false;
    std::vector<CCamera*> cameras;
    // Saves are files the player can edit: every camera is read and its id
    // checked before the table changes, so a refused table leaves it whole.
    bool sound = true;
    for (int32_t slot = 0; slot < capacity && sound; ++slot) {
        if (buffer->ReadInt32() != 1) continue;
        sound = Fits(buffer, 1, kCameraRecordBytes);
        if (!sound) break;
        auto* camera = new CCamera();
        camera->Load(buffer);
        // Listed before its id is checked, so the clean-up below also deletes the camera that
        // caused the refusal.
        cameras.push_back(camera);
        // With a capacity of 8, ids from -1 to 7 pass.
        sound = camera->m_id >= -1 && camera->m_id < capacity;
    }
    if (!sound) {
        for (CCamera* camera : cameras) delete camera;
        return false;
    }
    // The old cameras go first because the saved ones may use the same ids.
    for (int32_t slot = 0; slot < Capacity(); ++slot)
        if (const CCamera* camera = CameraAt(slot)) DestroyCamera(camera->m_id);
    // A camera that AddCamera refuses is still owned here and is deleted; the load goes on and
    // returns true.
    for (CCamera* camera : cameras)
        if (!AddCamera(camera, camera->m_id)) delete camera;
    return true;
}

bool Room_CheckSavable(const CRoom* room)
{
    if (room->m_physicsWorld == nullptr) return true;
    RaiseScriptError("ERROR: game_save unavailable for rooms using physics");
    return false;
}

void CRoom::Serialise(IBuffer* buffer)
{
    buffer->WriteString(m_caption != nullptr ? m_caption : "");
    for (int32_t value : {m_width, m_height, m_speed, int32_t(m_persistent)}) Buffer_WriteS32(buffer, value);
    // The name serves only as a marker that the room has creation code; Deserialise reads it and
    // drops it.
    buffer->WriteString(HasCreationCode() ? m_name.c_str() : "");
    Buffer_WriteS32(buffer, m_viewsEnabled ? 1 : 0);
    for (const CView& view : m_views) WriteView(view, buffer);
    // Counted over the links that the next loop follows, so the number matches the records
    // written.
    int32_t layers = 0;
    for (const CLayer* layer = m_firstLayer; layer != nullptr; layer = layer->m_next) ++layers;
    Buffer_WriteS32(buffer, layers);
    for (const CLayer* layer = m_firstLayer; layer != nullptr; layer = layer->m_next) WriteLayer(layer, buffer);
    WriteInstances(m_Active, buffer);
    WriteInstances(m_Deactive, buffer);
}

// A false return leaves the parts already read in the room.
bool CRoom::Deserialise(IBuffer* buffer, bool)
{
    char* caption = buffer->ReadString();
    if (caption == nullptr) return false;
    SetCaption(caption);
    // The string from ReadString belongs to this function; SetCaption has made its own copy. An
    // empty caption ends up as none.
    MEM_FREE(caption);
    m_width = buffer->ReadInt32();
    m_height = buffer->ReadInt32();
    m_speed = buffer->ReadInt32();
    m_persistent = buffer->ReadInt32() != 0;
    char* marker = buffer->ReadString();
    if (marker == nullptr) return false;
    MEM_FREE(marker);
    m_viewsEnabled = buffer->ReadInt32() != 0;
    if (!Fits(buffer, ROOM_VIEW_COUNT, 15 * 4)) return false;
    for (CView& view : m_views) ReadView(view, buffer);
    const int32_t layers = buffer->ReadInt32();
    if (!Fits(buffer, layers, kMinLayerBytes)) return false;
    // Layers the room already holds are removed before the saved ones are added. With the default
    // argument, UI layers go to the pending layers.
    RemoveAllLayers();
    for (int32_t i = 0; i < layers; ++i)
        if (!Room_LoadSavedLayer(this, buffer)) return false;
    // The inactive list is read only if the active one succeeded, since it starts where that one
    // ends.
    return ReadSavedInstances(m_Active, buffer, false) && ReadSavedInstances(m_Deactive, buffer, true);
}
