/*
 * Keeps a room's layers and the elements on them: it creates, orders, finds, moves, starts,
 * animates and removes them. Records come from pools and go back there, so a pointer kept past a
 * removal may later point at a different layer or element. Each room has linked lists that give
 * the order, plus tables from layer, element and instance ids that have to change in step with the
 * lists. Instances also carry their layer's id and flags. Elements are linked first and started
 * later, and layers that outlive their room wait in a pending list for the next one.
 */
#include "room/Room_Layers.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "collision/Collision_Main.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Views.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "particle/Particle_Assets.h"
#include "particle/Particle_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "room/Room_Hooks.h"
#include "form/Form_Data.h"
#include "background/Background_Main.h"
#include "platform/Timing.h"
#include "sequence/Sequence_Instance.h"
#include "sprite/Sprite_Main.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Views.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"

// -1 stands for the running room; Layer_GetTargetRoom resolves any other value.
int32_t g_LayerTargetRoom = -1;

namespace {

// ---- pools ------------------------------------------------------------------------

struct PoolRow {
    size_t size;
    int32_t initial;
    // Builds a fresh record over whatever bytes are there. It runs no destructor and frees
    // nothing, so what an old record owned must be released before the reset.
    void (*reset)(void* record);
};

template <typename T> void ResetAs(void* record) { new (record) T(); }

void ResetLayer(void* record) { Layer_InitRecord(static_cast<CLayer*>(record)); }
void ResetBlock(void* record) { std::memset(record, 0, sizeof(CLayerTileBlock)); }

// Index 0 is the layer pool, 1..9 the element kinds, 10 the tile blocks.
constexpr int32_t kLayerPool = 0;
constexpr int32_t kBlockPool = ELEMENT_KIND_COUNT;
// The rows stand in the order of the kind values. PoolTake finds both the record size and the
// reset function by this index, so a row out of place would build one kind in memory sized for
// another.
const PoolRow kPools[ELEMENT_KIND_COUNT + 1] = {
    {sizeof(CLayer), 32, ResetLayer},
    {sizeof(CLayerBackgroundElement), 32, ResetAs<CLayerBackgroundElement>},
    {sizeof(CLayerInstanceElement), 256, ResetAs<CLayerInstanceElement>},
    {sizeof(CLayerOldTilemapElement), 32, ResetAs<CLayerOldTilemapElement>},
    {sizeof(CLayerSpriteElement), 64, ResetAs<CLayerSpriteElement>},
    {sizeof(CLayerTilemapElement), 32, ResetAs<CLayerTilemapElement>},
    {sizeof(CLayerParticleElement), 32, ResetAs<CLayerParticleElement>},
    {sizeof(CLayerTileElement), 1024, ResetAs<CLayerTileElement>},
    {sizeof(CLayerSequenceElement), 32, ResetAs<CLayerSequenceElement>},
    {sizeof(CLayerTextElement), 32, ResetAs<CLayerTextElement>},
    {sizeof(CLayerTileBlock), 32, ResetBlock},
};

// A free list threads through the first word of each free record.
struct Pool {
    void* free = nullptr;
    int32_t freeCount = 0;
    // How many records the next refill adds; 0 means the pool was not used yet, and PoolTake then
    // starts from the table's initial count.
    int32_t growth = 0;
};

Pool s_pools[ELEMENT_KIND_COUNT + 1];
bool s_poolsBuilt = false;

// The link overwrites the first word of the record, so nothing may be read from a record once it
// is here, not even after a reset. PoolTake builds the record anew before handing it out.
void PoolPut(int32_t index, void* record)
{
    *static_cast<void**>(record) = s_pools[index].free;
    s_pools[index].free = record;
    ++s_pools[index].freeCount;
}

void PoolGrow(int32_t index, int32_t count)
{
    // Each record is an allocation of its own and goes onto the free list unbuilt. From then on it
    // moves between use and the free list; nothing here returns it to the memory manager.
    for (int32_t i = 0; i < count; ++i) PoolPut(index, MEM_ALLOC(kPools[index].size));
}

// Refills double. With 32 layers from Layer_InitPools, the 33rd layer in use at one time adds 32
// more, and the 65th adds 64.
void* PoolTake(int32_t index)
{
    Pool& pool = s_pools[index];
    if (pool.growth == 0) pool.growth = kPools[index].initial;
    if (pool.free == nullptr) {
        PoolGrow(index, pool.growth);
        pool.growth *= 2;
    }
    void* record = pool.free;
    // The link has to be read before the reset below, which overwrites it.
    pool.free = *static_cast<void**>(record);
    --pool.freeCount;
    kPools[index].reset(record);
    return record;
}

// Answers -1 for a kind without an element pool, including 0, which is the layer pool's own index.
// The pending-destruction flag is part of the type word, so ReturnElement masks it off before
// asking.
int32_t PoolOfKind(uint32_t kind) { return kind >= 1 && kind < ELEMENT_KIND_COUNT ? int32_t(kind) : -1; }

// ---- ids ----------------------------------------------------------------------------

int32_t s_lastLayerId = 0;      // the last made at run time
int32_t s_maxLoadedLayerId = 0; // the highest read from the game data
// One counter serves every room, so ids given out here stay distinct when elements move between
// rooms with their layer.
int32_t s_nextElementId = 0;

int32_t NextLayerId()
{
    // Past the highest id (the data may give it) the count wraps as the
    // 32-bit word does, without an overflow.
    s_lastLayerId = int32_t(uint32_t(std::max(s_lastLayerId, s_maxLoadedLayerId)) + 1u);
    return s_lastLayerId;
}

// ---- pending destruction -----------------------------------------------------------

std::vector<CLayerElement*> s_pendingDestruction;

// Layers carried between rooms: UI layers at room end, and whatever a room
// releases that is not a room layer. Taken last in, first out.
std::vector<CLayer*> s_pendingLayers;

bool IsStaticText(const void* text) { return GameData_IsStaticPointer(text); }

void FreeLayerName(CLayer* layer)
{
    if (layer->m_name != nullptr && !IsStaticText(layer->m_name)) MEM_FREE(const_cast<char*>(layer->m_name));
    layer->m_name = nullptr;
}

// Compares the whole type word, so an element queued for destruction no longer counts as an
// instance element until its flag is cleared.
bool IsInstanceElement(const CLayerElement* element) { return element->m_type == ELEMENT_INSTANCE; }

// The cast is unchecked: callers first make sure that the element is an instance element. The
// answer is null while the element knows only an instance id and has not been bound.
CInstance* InstanceOf(const CLayerElement* element) { return static_cast<const CLayerInstanceElement*>(element)->m_instance; }

bool IsInactiveInstanceElement(const CLayerElement* element)
{
    if (!IsInstanceElement(element)) return false;
    const CInstance* instance = InstanceOf(element);
    return instance != nullptr && (instance->m_Instflags & INSTANCE_ON_INACTIVE_LIST) != 0;
}

// ---- list plumbing -----------------------------------------------------------------

void UnlinkLayer(CRoom* room, CLayer* layer)
{
    (layer->m_prev != nullptr ? layer->m_prev->m_next : room->m_firstLayer) = layer->m_next;
    (layer->m_next != nullptr ? layer->m_next->m_prev : room->m_lastLayer) = layer->m_prev;
    // The links are gone from here on. A loop that unlinks as it goes must read the next layer
    // beforehand, as Room_DetachUILayers does.
    layer->m_next = layer->m_prev = nullptr;
    --room->m_layerCount;
}

// Before `before` (null: at the end).
void LinkLayerBefore(CRoom* room, CLayer* layer, CLayer* before)
{
    // The new layer's own links come first, because the lines below reach the neighbours through
    // them. Putting X before B in A, B sets X's links to A and B, then points A forward to X and B
    // back to X. Reading B's back link after it was changed would lose A.
    layer->m_next = before;
    layer->m_prev = before != nullptr ? before->m_prev : room->m_lastLayer;
    (layer->m_prev != nullptr ? layer->m_prev->m_next : room->m_firstLayer) = layer;
    (before != nullptr ? before->m_prev : room->m_lastLayer) = layer;
    ++room->m_layerCount;
}

void UnlinkElement(CLayer* layer, CLayerElement* element)
{
    (element->m_prev != nullptr ? element->m_prev->m_next : layer->m_firstElement) = element->m_next;
    (element->m_next != nullptr ? element->m_next->m_prev : layer->m_lastElement) = element->m_prev;
    element->m_next = element->m_prev = nullptr;
    // The count must match the list: it decides when a dynamic layer is empty and is destroyed,
    // and when one instance has a layer to itself and can take the layer along to a new depth.
    --layer->m_elementCount;
}

// After `after` (null: at the head).
void LinkElementAfter(CLayer* layer, CLayerElement* element, CLayerElement* after)
{
    element->m_prev = after;
    element->m_next = after != nullptr ? after->m_next : layer->m_firstElement;
    (element->m_next != nullptr ? element->m_next->m_prev : layer->m_lastElement) = element;
    (after != nullptr ? after->m_next : layer->m_firstElement) = element;
    ++layer->m_elementCount;
}

// On the layer, in the second tree off room layers, a UI instance on a
// screen-space layer.
void SetLayerFlags(CInstance* instance, const CLayer* layer)
{
    // The flag and the layer id are set and cleared together. Without the flag, an id other than
    // -1 is only a wish, which Layer_AddInstance tries to honour.
    instance->m_Instflags |= INSTANCE_ON_LAYER;
    instance->m_layerId = layer->m_id;
    if (layer->m_kind != LAYER_KIND_ROOM) instance->m_Instflags |= INSTANCE_SECOND_TREE;
    else instance->m_Instflags &= ~INSTANCE_SECOND_TREE;
    if (layer->m_kind == LAYER_KIND_UI_SCREEN) instance->m_Instflags |= INSTANCE_UI_LAYER;
    else instance->m_Instflags &= ~INSTANCE_UI_LAYER;
}

void ClearLayerFlags(CInstance* instance)
{
    instance->m_Instflags &= ~(INSTANCE_ON_LAYER | INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER);
    instance->m_layerId = -1;
}

// Clears a layer that has left its room and returns it to the pool.
void ReleaseLayer(CLayer* layer)
{
    // The layer must be out of its room's list and id table and hold no elements, since the reset
    // below overwrites the element links and would lose what still hangs there.
    FreeLayerName(layer);
    if (layer->m_effectInfo != nullptr) {
        LayerEffectInfo_Free(layer->m_effectInfo);
        MEM_FREE(layer->m_effectInfo);
    }
    if (layer->m_scriptProxy != nullptr) {
        // Cut before the release, because the proxy may live on until the collector takes it. Its
        // Mark skips the layer's values when this is null; otherwise it would read a record that
        // the pool may have handed out again.
        static_cast<Layer_GCProxy*>(layer->m_scriptProxy)->m_layer = nullptr;
        GC_ReleaseObject(layer->m_scriptProxy);
    }
    Value_Free(&layer->m_beginScript);
    Value_Free(&layer->m_endScript);
    Value_Free(&layer->m_effect);
    // Comes after the frees above, as it overwrites the pointers and values without releasing
    // them.
    Layer_InitRecord(layer);
    PoolPut(kLayerPool, layer);
}

void ReturnElement(CLayerElement* element)
{
    // The kind must be a valid one, because the result indexes the pool table directly.
    // CRoom::RemoveElement gets here only after ReleasePayload accepted the kind, and that step
    // has also freed what the payload owned. The clip rectangle is the one thing freed here for
    // every kind.
    const int32_t pool = PoolOfKind(element->m_type & ~ELEMENT_PENDING_DESTRUCTION);
    MEM_FREE(element->m_clipRect);
    kPools[pool].reset(element);
    PoolPut(pool, element);
}

void LeavePendingSet(CLayerElement* element)
{
    for (size_t i = 0; i < s_pendingDestruction.size(); ++i) {
        if (s_pendingDestruction[i] != element) continue;
        // The last entry fills the gap, so the order of the set is not kept. One hit is enough:
        // the flag in the type word keeps Layer_QueueElementDestruction from entering an element
        // twice.
        s_pendingDestruction[i] = s_pendingDestruction.back();
        s_pendingDestruction.pop_back();
        break;
    }
    element->m_type &= ~ELEMENT_PENDING_DESTRUCTION;
}

void DestroyInstanceById(int32_t id) { Room_GetRunHooks().destroyInstanceById(id); }

void ForgetElement(CRoom* room, CLayerElement* element)
{
    room->m_elementIds.Remove(element->m_id);
    // Layer_FindElement trusts the cache without asking the table. An entry left here would keep
    // answering the old id with a record that is already back in its pool.
    if (room->m_elementCache == element) room->m_elementCache = nullptr;
}

// The payload's own part of a removal; false for a kind word that is no kind.
bool ReleasePayload(CRoom* room, CLayerElement* element, bool destroyInstance)
{
    // Switches on the whole type word, so the pending flag must be cleared by now; with it set,
    // the element would be taken for an unknown kind.
    switch (element->m_type) {
    case ELEMENT_BACKGROUND: {
        auto* background = static_cast<CLayerBackgroundElement*>(element);
        delete background->m_settings;
        background->m_settings = nullptr;
        return true;
    }
    case ELEMENT_INSTANCE: {
        auto* holder = static_cast<CLayerInstanceElement*>(element);
        room->m_instanceElements.Remove(holder->m_instId);
        // The table entry and the instance's flags go before the instance is destroyed. If the
        // destruction then calls CRoom::RemoveInstanceFromLayer, that finds an instance on no
        // layer and returns, instead of giving this element back to the pool a second time.
        if (holder->m_instance != nullptr) ClearLayerFlags(holder->m_instance);
        // Goes by id and not by pointer, so it also reaches an instance that was never bound to
        // the element.
        if (destroyInstance && holder->m_instId != kNoDestroyInstanceId) DestroyInstanceById(holder->m_instId);
        return true;
    }
    case ELEMENT_OLD_TILEMAP: {
        auto* tiles = static_cast<CLayerOldTilemapElement*>(element);
        MEM_FREE(tiles->m_tileTable);
        tiles->m_tileTable = nullptr;
        Layer_FreeTileBlocks(tiles);
        return true;
    }
    case ELEMENT_TILEMAP: {
        auto* map = static_cast<CLayerTilemapElement*>(element);
        MEM_FREE(map->m_cells);
        map->m_cells = nullptr;
        MEM_FREE(map->m_ownedName);
        map->m_ownedName = nullptr;
        map->m_name = nullptr;
        return true;
    }
    case ELEMENT_TEXT: {
        auto* text = static_cast<CLayerTextElement*>(element);
        if (text->m_text != nullptr && !IsStaticText(text->m_text)) MEM_FREE(const_cast<char*>(text->m_text));
        text->m_text = nullptr;
        return true;
    }
    // A removed sequence element's instance goes with it (its clean-up
    // event first), as at room end.
    case ELEMENT_SEQUENCE: Sequence_StopElement(room, static_cast<CLayerSequenceElement*>(element)); return true;
    case ELEMENT_SPRITE:
    case ELEMENT_PARTICLE:
    case ELEMENT_TILE: return true;
    default: return false;
    }
}

void RemoveIfEmptyDynamic(CRoom* room, CLayer* layer)
{
    // May release the layer, so callers do this last and do not use their pointer afterwards.
    if (layer != nullptr && layer->m_dynamic && layer->m_elementCount == 0) room->DestroyLayer(layer->m_id);
}

// Walks the list from the front for the layer that takes an instance of
// depth d: a dynamic layer of that depth; none when a deeper layer comes first.
CLayer* DynamicLayerFor(CRoom* room, int32_t depth)
{
    for (CLayer* layer = room->m_firstLayer; layer != nullptr; layer = layer->m_next) {
        if (layer->m_depth > depth) break;
        if (layer->m_depth == depth && layer->m_dynamic) return layer;
    }
    return nullptr;
}

// The instance element of a merged layer goes into the target in its run.
void MergeInto(CRoom* room, CLayer* from, CLayer* into)
{
    // The layer must hold exactly one element: only the first is carried over, and the layer is
    // released at the end. Layer_InstanceDepthChanged checks this before it allows a merge. The
    // instance table needs no change, since it points at the element and the element itself stays
    // the same.
    CLayerElement* element = from->m_firstElement;
    UnlinkElement(from, element);
    CInstance* instance = IsInstanceElement(element) ? InstanceOf(element) : nullptr;
    if (instance != nullptr) instance->m_layerId = into->m_id;
    element->m_layer = into;
    if (instance == nullptr || (instance->m_Instflags & INSTANCE_ON_INACTIVE_LIST) == 0) {
        LinkElementAfter(into, element, nullptr);
    } else {
        // An instance on the inactive list goes directly before the first inactive one, or to the
        // end when there is none; any other element goes to the head. Active instances thus stay
        // in front of inactive ones.
        CLayerElement* before = into->m_firstElement;
        while (before != nullptr && !IsInactiveInstanceElement(before)) before = before->m_next;
        LinkElementAfter(into, element, before != nullptr ? before->m_prev : into->m_lastElement);
    }
    UnlinkLayer(room, from);
    // The id is removed before the release, which sets it back to -1.
    room->m_layerIds.Remove(from->m_id);
    ReleaseLayer(from);
}

} // namespace

// ---- pools --------------------------------------------------------------------------

void Layer_InitPools()
{
    // A second call changes nothing. Without the test it would grow each pool again and reset the
    // growth step.
    if (s_poolsBuilt) return;
    s_poolsBuilt = true;
    for (int32_t index = 0; index <= kBlockPool; ++index) {
        s_pools[index].growth = kPools[index].initial;
        PoolGrow(index, kPools[index].initial);
    }
    g_TileMask = 0x7FFFFFFF;
}

int32_t Layer_PoolFreeCount(uint32_t kind)
{
    // Kind 0 asks for the layer pool; tile blocks cannot be asked for, and an unknown kind answers
    // 0.
    const int32_t pool = kind == 0 ? kLayerPool : PoolOfKind(kind);
    return pool >= 0 ? s_pools[pool].freeCount : 0;
}

CLayerElement* Layer_NewElement(uint32_t kind)
{
    const int32_t pool = PoolOfKind(kind);
    if (pool < 0) return nullptr;
    // The new element has no layer yet. Layer_AddElement gives it an id, whereas Layer_LinkElement
    // uses the id already in it, so a caller linking directly has to set one first.
    auto* element = static_cast<CLayerElement*>(PoolTake(pool));
    element->m_type = kind;
    return element;
}

CLayerParticleElement* Layer_NewParticleElement() { return static_cast<CLayerParticleElement*>(Layer_NewElement(ELEMENT_PARTICLE)); }
CLayerSequenceElement* Layer_NewSequenceElement() { return static_cast<CLayerSequenceElement*>(Layer_NewElement(ELEMENT_SEQUENCE)); }
CLayerSpriteElement* Layer_NewSpriteElement() { return static_cast<CLayerSpriteElement*>(Layer_NewElement(ELEMENT_SPRITE)); }
CLayerTextElement* Layer_NewTextElement() { return static_cast<CLayerTextElement*>(Layer_NewElement(ELEMENT_TEXT)); }
CLayerTileBlock* Layer_NewTileBlock() { return static_cast<CLayerTileBlock*>(PoolTake(kBlockPool)); }

void Layer_FreeTileBlock(CLayerTileBlock* block)
{
    ResetBlock(block);
    PoolPut(kBlockPool, block);
}

// ---- lookups ----------------------------------------------------------------------

CLayer* Layer_Find(CRoom* room, int32_t layerId)
{
    if (room == nullptr) return nullptr;
    auto* found = room->m_layerIds.Find(layerId);
    return found != nullptr ? found->value : nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name)
{
    if (room == nullptr || name == nullptr) return nullptr;
    for (CLayer* layer = room->m_firstLayer; layer != nullptr; layer = layer->m_next) {
        // Upper and lower case count as equal, and the first match in list order wins when names
        // repeat. Layers without a name, such as the dynamic ones made here, are passed over.
        if (layer->m_name != nullptr && strcasecmp(layer->m_name, name) == 0) return layer;
    }
    return nullptr;
}

CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly)
{
    if (room == nullptr) return nullptr;
    for (CLayer* layer = room->m_firstLayer; layer != nullptr; layer = layer->m_next) {
        if (layer->m_depth > depth) break;
        if (layer->m_depth == depth && (!dynamicOnly || layer->m_dynamic)) return layer;
    }
    return nullptr;
}

CLayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** outLayer)
{
    if (room == nullptr) return nullptr;
    // The last element found is remembered per room, which makes repeated calls for one id skip
    // the table. A miss leaves the cache as it was. With a null room the function returns before
    // writing outLayer.
    CLayerElement* element = room->m_elementCache;
    if (element == nullptr || element->m_id != elementId) {
        auto* found = room->m_elementIds.Find(elementId);
        element = found != nullptr ? found->value : nullptr;
        if (element != nullptr) room->m_elementCache = element;
    }
    if (outLayer != nullptr) *outLayer = element != nullptr ? element->m_layer : nullptr;
    return element;
}

int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId)
{
    if (room == nullptr) return -1;
    // Asks the table and not the instance, so it also answers for an instance id whose element has
    // not been bound yet.
    auto* found = room->m_instanceElements.Find(instanceId);
    if (found == nullptr || found->value->m_layer == nullptr) return -1;
    return found->value->m_layer->m_id;
}

CRoom* Layer_GetTargetRoom()
{
    if (g_LayerTargetRoom == -1) return g_RunRoom;
    CRoom* running = Room_GetRunHooks().runningRoom(g_LayerTargetRoom);
    // A running room counts only when it is persistent. With 3 as the target the order is: running
    // room 3 if persistent, then the room asset 3, then the current room.
    if (running != nullptr && running->m_persistent) return running;
    CRoom* asset = Room_Get(g_LayerTargetRoom);
    return asset != nullptr ? asset : g_RunRoom;
}

// ---- layers -----------------------------------------------------------------------

void Layer_Insert(CRoom* room, CLayer* layer)
{
    // Keeps the list in two blocks, the layers of other kinds first and the room layers behind
    // them, each by rising depth. A new layer goes behind those of equal depth: into room layers
    // 0, 50, 50, 100 a new 50 goes before the 100. Lookups by depth stop at the first deeper layer
    // and depend on this order.
    CLayer* before = room->m_firstLayer;
    if (layer->m_kind == LAYER_KIND_ROOM) {
        while (before != nullptr && (before->m_kind != LAYER_KIND_ROOM || before->m_depth <= layer->m_depth)) before = before->m_next;
    } else {
        while (before != nullptr && before->m_kind != LAYER_KIND_ROOM && before->m_depth <= layer->m_depth) before = before->m_next;
    }
    LinkLayerBefore(room, layer, before);
    room->m_layerIds.Insert(layer->m_id, layer);
}

void Layer_Append(CRoom* room, CLayer* layer)
{
    // Does not sort: the caller has to append layers in the order that Layer_Insert would have
    // kept, or lookups by depth may stop too early.
    LinkLayerBefore(room, layer, nullptr);
    room->m_layerIds.Insert(layer->m_id, layer);
}

CLayer* Layer_NewLayer() { return static_cast<CLayer*>(PoolTake(kLayerPool)); }

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name, int32_t kind)
{
    auto* layer = static_cast<CLayer*>(PoolTake(kLayerPool));
    layer->m_id = NextLayerId();
    layer->m_depth = depth;
    layer->m_kind = kind;
    layer->m_dynamic = false;
    // The name is copied, so the caller keeps its own text and FreeLayerName releases the copy
    // with the layer.
    layer->m_name = name != nullptr ? MemoryManager_StrDup(name) : nullptr;
    // Id, depth and kind are set before this, as the insertion reads all three. With a null room
    // the layer is returned in no list, and the caller has to insert it or release it with
    // Layer_ReleaseUnlinked.
    if (room != nullptr) Layer_Insert(room, layer);
    return layer;
}

CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth)
{
    CLayer* layer = Layer_Create(room, depth, nullptr, LAYER_KIND_ROOM);
    layer->m_dynamic = true;
    return layer;
}

void Layer_ReleaseUnlinked(CLayer* layer) { ReleaseLayer(layer); }

void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mayMerge)
{
    // The id, elements and table entries stay as they are; only the depth and the place in the
    // list change. A layer that already has the depth keeps its place among its equals.
    if (room == nullptr || layer == nullptr || layer->m_depth == depth) return;
    const bool forwards = depth < layer->m_depth;
    layer->m_depth = depth;
    // Only a dynamic layer merges, and only into another dynamic one of the same depth and kind.
    // After a merge the layer is back in its pool, so a caller that allows merging must not use
    // its pointer again.
    const bool merge = mayMerge && layer->m_dynamic;
    if (forwards) {
        CLayer* at = layer->m_prev;
        // Moving forwards passes layers of equal depth too. In 0, 10, 20, 30, giving the last one
        // depth 10 walks past 20 and 10 and stops at 0, so the layer lands before the old 10. The
        // kind test keeps it within its own block of the list.
        for (; at != nullptr && at->m_depth >= depth && at->m_kind == layer->m_kind; at = at->m_prev) {
            if (merge && at->m_depth == depth && at->m_dynamic) return MergeInto(room, layer, at);
        }
        // No neighbour was passed: the layer already stands in the right place, and its new depth
        // is enough.
        if (at == layer->m_prev) return;
        UnlinkLayer(room, layer);
        LinkLayerBefore(room, layer, at != nullptr ? at->m_next : room->m_firstLayer);
        return;
    }
    CLayer* at = layer->m_next;
    // Moving backwards also passes equal depths, so the layer lands behind them: in 0, 10, 20, 30,
    // giving the first one depth 20 puts it between the old 20 and the 30.
    for (; at != nullptr && at->m_depth <= depth && at->m_kind == layer->m_kind; at = at->m_next) {
        if (merge && at->m_depth == depth && at->m_dynamic) return MergeInto(room, layer, at);
    }
    if (at == layer->m_next) return;
    UnlinkLayer(room, layer);
    LinkLayerBefore(room, layer, at);
}

void Layer_SetMaxLoadedId(int32_t id) { s_maxLoadedLayerId = id; }

// ---- layer scripts ---------------------------------------------------------------

Layer_GCProxy::Layer_GCProxy(CLayer* layer) : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_layer(layer)
{
    RegisterAs(OBJECT_KIND_CONTAINER);
}

bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // When the base class answers false the values are not walked.
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    if (m_layer != nullptr) {
        for (const RValue* value : {&m_layer->m_beginScript, &m_layer->m_endScript, &m_layer->m_effect}) GC_MarkValue(value, this);
    }
    return true;
}

void Layer_GCProxy::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

void Layer_GCProxy::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

namespace {

void StoreLayerScript(CLayer* layer, RValue* slot, const RValue& value)
{
    // A layer gets its proxy with the first object stored in any of its three values; numbers need
    // none. Once made, it stays until the layer is released, even if a number replaces the object.
    if (Value_Kind(&value) == VALUE_OBJECT && layer->m_scriptProxy == nullptr) {
        layer->m_scriptProxy = new Layer_GCProxy(layer);
        GC_AddToRootContainer(layer->m_scriptProxy);
    }
    ZBObjectBase* proxy = layer->m_scriptProxy;
    // The proxy is a root while the slot is freed and refilled. The pop below tests the same
    // pointer, which does not change in between, so push and pop stay paired.
    if (proxy != nullptr) GC_PushRoot(proxy);
    Value_Free(slot);
    Value_CopyConstruct(slot, &value);
    if (proxy != nullptr) {
        // Tells the collector that the proxy now reaches this object. The proxy itself does not
        // change when a slot of its layer does, so the store has to be reported here.
        if (Value_Kind(&value) == VALUE_OBJECT) GC_WriteBarrier(proxy, value.obj);
        GC_PopRoot();
    }
}

bool NamesScript(const RValue& value)
{
    // An object counts only if it yields a method. For anything else the number decides: the
    // initial -1 names no script, and 0 already names one.
    if (Value_Kind(&value) == VALUE_OBJECT) return Method_FromValue(value) != nullptr;
    return Value_ToInt32(&value) >= 0;
}

} // namespace

void Layer_SetScriptBegin(CLayer* layer, const RValue& value) { StoreLayerScript(layer, &layer->m_beginScript, value); }
void Layer_SetScriptEnd(CLayer* layer, const RValue& value) { StoreLayerScript(layer, &layer->m_endScript, value); }
void Layer_SetFX(CLayer* layer, const RValue& value) { StoreLayerScript(layer, &layer->m_effect, value); }
bool Layer_HasScriptBegin(const CLayer* layer) { return NamesScript(layer->m_beginScript); }
bool Layer_HasScriptEnd(const CLayer* layer) { return NamesScript(layer->m_endScript); }

int32_t Layer_GetMaxLoadedId() { return s_maxLoadedLayerId; }

void CRoom::DestroyLayer(int32_t id)
{
    CLayer* layer = Layer_Find(this, id);
    // Emptying the layer destroys instances, and that can lead back here for the same id. The flag
    // makes the inner call return, so the layer is released once, by the outer call.
    if (layer == nullptr || layer->m_destroying) return;
    layer->m_destroying = true;
    // Takes the first element afresh each time instead of remembering a next one, because
    // destroying an instance may remove other elements of the layer too.
    while (layer->m_firstElement != nullptr) {
        CLayerElement* element = layer->m_firstElement;
        // A kind that cannot be released is still taken off the list; otherwise it would stay
        // first and the loop would never end.
        if (!RemoveElement(layer, element, true, true)) UnlinkElement(layer, element);
    }
    UnlinkLayer(this, layer);
    m_layerIds.Remove(id);
    ReleaseLayer(layer);
}

void CRoom::RemoveAllLayers(bool keepUILayers)
{
    while (m_firstLayer != nullptr) {
        CLayer* layer = m_firstLayer;
        // UI layers outlive the room: they wait, with their elements, for
        // the next room to take them in.
        if (keepUILayers && layer->m_kind != LAYER_KIND_ROOM) {
            // The elements stay linked and started. The tables are emptied for the whole room
            // below, so the layer's ids are unknown until Layer_AttachPendingLayers registers them
            // in a room again.
            UnlinkLayer(this, layer);
            s_pendingLayers.push_back(layer);
            continue;
        }
        while (layer->m_firstElement != nullptr) {
            CLayerElement* element = layer->m_firstElement;
            // The instances are not destroyed here, they only lose their layer flags;
            // CRoom::DestroyLayer passes true and does destroy them.
            if (!RemoveElement(layer, element, false, true)) UnlinkElement(layer, element);
        }
        UnlinkLayer(this, layer);
        ReleaseLayer(layer);
    }
    m_layerIds.Clear();
    m_elementIds.Clear();
    m_instanceElements.Clear();
    m_elementCache = nullptr;
}

// ---- elements ----------------------------------------------------------------------

void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atTail)
{
    if (atTail) {
        LinkElementAfter(layer, element, layer->m_lastElement);
    } else if (layer->m_kind == LAYER_KIND_ROOM && IsInstanceElement(element)) {
        // On a room layer a new instance goes to the very front, so the latest one added comes
        // first.
        LinkElementAfter(layer, element, nullptr);
    } else if (layer->m_kind == LAYER_KIND_ROOM) {
        CLayerElement* after = nullptr;
        // Other elements go behind the leading run of active instances. With i1, i2, a sprite and
        // an inactive i3 on the layer, a new tile lands between i2 and the sprite. An instance
        // element that is not bound yet counts as active here.
        for (CLayerElement* at = layer->m_firstElement; at != nullptr && IsInstanceElement(at) && !IsInactiveInstanceElement(at); at = at->m_next)
            after = at;
        LinkElementAfter(layer, element, after);
    } else {
        CLayerElement* after = nullptr;
        // Outside room layers the order value decides, highest first, and a new element goes
        // behind its equals: into 5, 3, 3, 1 a new 3 is placed before the 1.
        for (CLayerElement* at = layer->m_firstElement; at != nullptr && at->m_order >= element->m_order; at = at->m_next) after = at;
        LinkElementAfter(layer, element, after);
    }
    element->m_layer = layer;
    // Removed first so that an id never has two entries. Layer_MoveElement links an element that
    // the table already knows.
    room->m_elementIds.Remove(element->m_id);
    room->m_elementIds.Insert(element->m_id, element);
    if (IsInstanceElement(element)) {
        auto* holder = static_cast<CLayerInstanceElement*>(element);
        // The element linked last becomes the one for its instance id, even if an older element
        // for that id is still on a layer. TakeInstanceFromOldElement clears such a leftover when
        // the new element is bound.
        room->m_instanceElements.Remove(holder->m_instId);
        room->m_instanceElements.Insert(holder->m_instId, holder);
    }
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool start)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    // Replaces whatever id the element had, and does so before linking, which enters the id in the
    // table.
    element->m_id = s_nextElementId++;
    Layer_LinkElement(room, layer, element, false);
    if (start) Layer_StartElement(room, layer, element);
    return element->m_id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool start, bool useDynamic)
{
    if (room == nullptr || element == nullptr) return -1;
    CLayer* taken = nullptr;
    for (CLayer* layer = room->m_firstLayer; layer != nullptr && layer->m_depth <= depth; layer = layer->m_next) {
        // With useDynamic, a named layer at the same depth is passed over and a dynamic layer is
        // made if none fits. Without it, a layer of that depth has to exist; otherwise the answer
        // is -1 and the element still belongs to the caller.
        if (layer->m_depth == depth && (!useDynamic || layer->m_dynamic)) {
            taken = layer;
            break;
        }
    }
    if (taken == nullptr) {
        if (!useDynamic) return -1;
        taken = Layer_CreateDynamic(room, depth);
    }
    return Layer_AddElement(room, taken, element, start);
}

bool CRoom::RemoveElement(CLayer* layer, CLayerElement* element, bool destroyInstance, bool leaveSet)
{
    if (layer == nullptr || element == nullptr) return true;
    // leaveSet may be false only when the element's pending flag is already clear, as in
    // Layer_FlushPendingDestruction; ReleasePayload does not recognise a flagged type.
    if (leaveSet) LeavePendingSet(element);
    ForgetElement(this, element);
    element->m_started = false;
    if (!ReleasePayload(this, element, destroyInstance)) {
        RaiseScriptError("Trying to remove layer element of unknown type: %d\n", int32_t(element->m_type));
        // The element is out of the id table by now but still linked. Callers that empty a whole
        // layer then unlink it themselves.
        return false;
    }
    UnlinkElement(layer, element);
    // The record is free from here on. A loop over the layer must have read the next element
    // before the call, as DropUnboundInstanceElements does.
    ReturnElement(element);
    return true;
}

void Layer_RemoveElement(CRoom* room, int32_t elementId, bool freeEmptyDynamic, bool destroyInstance, bool leaveSet)
{
    CLayerElement* element = Layer_FindElement(room, elementId, nullptr);
    if (element != nullptr) Layer_RemoveElementNow(room, element, freeEmptyDynamic, destroyInstance, leaveSet);
}

void Layer_RemoveElementNow(CRoom* room, CLayerElement* element, bool freeEmptyDynamic, bool destroyInstance, bool leaveSet)
{
    if (room == nullptr || element == nullptr) return;
    // Read first, because the element goes back to its pool in the next step and the layer is
    // still needed for the check on an empty dynamic one.
    CLayer* layer = element->m_layer;
    room->RemoveElement(layer, element, destroyInstance, leaveSet);
    if (freeEmptyDynamic) RemoveIfEmptyDynamic(room, layer);
}

void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target)
{
    CLayer* from = element->m_layer;
    if (room == nullptr || target == nullptr || from == target) return;
    if (from != nullptr) UnlinkElement(from, element);
    CInstance* instance = IsInstanceElement(element) ? InstanceOf(element) : nullptr;
    // The instance has to name the target layer before Layer_RelinkInstance runs: that looks the
    // layer up by the instance's id and returns if the element is not on it.
    if (instance != nullptr) SetLayerFlags(instance, target);
    Layer_LinkElement(room, target, element, false);
    // Puts a deactivated instance at the end of a room layer, where Layer_LinkElement alone would
    // have placed it at the front.
    if (instance != nullptr) Layer_RelinkInstance(room, instance);
}

// ---- instances ----------------------------------------------------------------------

void Layer_AddInstanceIdToLayer(CRoom* room, CLayer* layer, int32_t instanceId)
{
    if (room == nullptr || layer == nullptr) return;
    auto* found = room->m_instanceElements.Find(instanceId);
    CLayerInstanceElement* old = found != nullptr ? found->value : nullptr;
    CLayer* home = old != nullptr ? old->m_layer : nullptr;
    // Looks the old layer up by its own id to make sure that it is still this room's layer before
    // anything is unlinked from it.
    if (home != nullptr && Layer_Find(room, home->m_id) == home) {
        ForgetElement(room, old);
        room->m_instanceElements.Remove(instanceId);
        UnlinkElement(home, old);
        ReturnElement(old);
        RemoveIfEmptyDynamic(room, home);
    } else if (home != nullptr) {
        RaiseScriptWarning("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, home->m_id);
    }
    // The element holds only the id for now. Layer_StartElement binds it to the instance, or
    // Layer_AddInstanceToLayer does when it finds the entry in the table.
    auto* element = static_cast<CLayerInstanceElement*>(Layer_NewElement(ELEMENT_INSTANCE));
    element->m_id = s_nextElementId++;
    element->m_instId = instanceId;
    Layer_LinkElement(room, layer, element, false);
}

void Layer_AddInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || (instance->m_Instflags & INSTANCE_ON_LAYER) != 0) return;
    // A layer id set beforehand is honoured if the room has that layer. Otherwise the depth
    // decides, and instances of equal depth share one dynamic layer.
    CLayer* layer = instance->m_layerId != -1 ? Layer_Find(room, instance->m_layerId) : nullptr;
    if (layer == nullptr) {
        const int32_t depth = Real_TruncInt32(double(instance->i_depth));
        layer = DynamicLayerFor(room, depth);
        if (layer == nullptr) layer = Layer_CreateDynamic(room, depth);
    }
    Layer_AddInstanceToLayer(room, layer, instance, 0);
}

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || (instance->m_Instflags & INSTANCE_ON_LAYER) != 0) return;
    auto* found = room->m_instanceElements.Find(instance->i_id);
    CLayerInstanceElement* element = found != nullptr ? found->value : nullptr;
    // An element with an instance means that this one was already added. An element without one
    // was made for the id alone and is filled in below instead of making a second.
    if (element != nullptr && element->m_instance != nullptr) {
        RaiseScriptWarning("Attempting to add instance %d multiple times to a layer\n", instance->i_id);
        return;
    }
    const bool reused = element != nullptr;
    if (!reused) {
        element = static_cast<CLayerInstanceElement*>(Layer_NewElement(ELEMENT_INSTANCE));
        element->m_id = s_nextElementId++;
        element->m_instId = instance->i_id;
        element->m_order = order;
    }
    // A reused element keeps its place, so the instance ends up on that element's layer even if
    // the caller asked for another.
    CLayer* home = reused && element->m_layer != nullptr ? element->m_layer : layer;
    element->m_instance = instance;
    SetLayerFlags(instance, home);
    // The layer's depth wins over the instance's own, so a later Layer_InstanceDepthChanged sees
    // no difference until a new depth is set.
    instance->i_depth = float(home->m_depth);
    element->m_started = true;
    if (!reused) {
        // Instances on the inactive list go to the end, away from the active run at the front.
        Layer_LinkElement(room, layer, element, (instance->m_Instflags & INSTANCE_ON_INACTIVE_LIST) != 0);
    } else if ((instance->m_Instflags & INSTANCE_DEACTIVATED) != 0 && home->m_kind == LAYER_KIND_ROOM && element->m_layer != nullptr) {
        UnlinkElement(home, element);
        LinkElementAfter(home, element, home->m_lastElement);
    }
}

void CRoom::RemoveInstanceFromLayer(CInstance* instance)
{
    if ((instance->m_Instflags & INSTANCE_ON_LAYER) == 0) return;
    CLayer* layer = Layer_Find(this, instance->m_layerId);
    // The layer is gone, so there is no element to look for; clearing the flags lets the instance
    // be added again.
    if (layer == nullptr) return ClearLayerFlags(instance);
    auto* found = m_instanceElements.Find(instance->i_id);
    CLayerInstanceElement* element = found != nullptr ? found->value : nullptr;
    if (element == nullptr || element->m_layer == nullptr) return;
    if (element->m_layer != layer) {
        RaiseScriptWarning("Layer system integrity compromised, instance %d not on layer %d\n", instance->i_id, layer->m_id);
        return;
    }
    if ((element->m_type & ELEMENT_PENDING_DESTRUCTION) != 0) LeavePendingSet(element);
    ForgetElement(this, element);
    m_instanceElements.Remove(instance->i_id);
    UnlinkElement(layer, element);
    ReturnElement(element);
    // The flags go before the last step, and the layer pointer is not used after it, because a
    // dynamic layer that is now empty is released there.
    ClearLayerFlags(instance);
    RemoveIfEmptyDynamic(this, layer);
}

void Layer_RelinkInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || (instance->m_Instflags & INSTANCE_ON_LAYER) == 0) return;
    CLayer* layer = Layer_Find(room, instance->m_layerId);
    // Other kinds of layer are ordered by the elements' order value, which moving to the front or
    // the end would break.
    if (layer == nullptr || layer->m_kind != LAYER_KIND_ROOM) return;
    auto* found = room->m_instanceElements.Find(instance->i_id);
    CLayerInstanceElement* element = found != nullptr ? found->value : nullptr;
    if (element == nullptr || element->m_layer != layer) return;
    UnlinkElement(layer, element);
    if ((instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) LinkElementAfter(layer, element, layer->m_lastElement);
    else LinkElementAfter(layer, element, nullptr);
}

void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance)
{
    if (room == nullptr || (instance->m_Instflags & INSTANCE_ON_LAYER) == 0) return;
    CLayer* layer = Layer_Find(room, instance->m_layerId);
    if (layer == nullptr) return;
    const int32_t depth = Real_TruncInt32(double(instance->i_depth));
    if (layer->m_depth == depth) return;
    constexpr float kLayerMoveReach = 20.0f;
    // A short move of an instance that has a dynamic layer to itself moves the layer. From 100 to
    // 110 the layer is given the new depth, or merges into a dynamic layer already at 110. From
    // 100 to 125 the distance is 25, so the instance leaves, the emptied layer is destroyed, and
    // one at 125 is found or made.
    if (std::fabs(instance->i_depth - float(layer->m_depth)) < kLayerMoveReach && layer->m_dynamic && layer->m_elementCount == 1) {
        const CLayerElement* only = layer->m_firstElement;
        if (IsInstanceElement(only) && InstanceOf(only) == instance) Layer_SetDepth(room, layer, depth, true);
        return;
    }
    room->RemoveInstanceFromLayer(instance);
    // Forgets the old layer, which may just have been destroyed.
    instance->m_layerId = -1;
    // The removal leaves the flag set when it finds no matching element; the instance is then not
    // added anywhere else.
    if ((instance->m_Instflags & INSTANCE_ON_LAYER) != 0) return;
    CLayer* target = DynamicLayerFor(room, depth);
    if (target == nullptr) target = Layer_CreateDynamic(room, depth);
    Layer_AddInstanceToLayer(room, target, instance, 0);
}

// ---- deferred destruction ------------------------------------------------------------

void Layer_QueueElementDestruction(CLayerElement* element)
{
    // The flag makes a second request harmless. Until the flush the element stays linked and
    // findable by id, but AnimateLayer passes it over, since its type matches no case.
    if ((element->m_type & ELEMENT_PENDING_DESTRUCTION) != 0) return;
    element->m_type |= ELEMENT_PENDING_DESTRUCTION;
    s_pendingDestruction.push_back(element);
}

bool Layer_IsPendingDestruction(const CLayerElement* element) { return (element->m_type & ELEMENT_PENDING_DESTRUCTION) != 0; }

void Layer_FlushPendingDestruction()
{
    std::vector<CLayerElement*> pending;
    // Works on a list of its own, so an element queued while others are being removed waits for
    // the next flush instead of changing the list under the loop.
    pending.swap(s_pendingDestruction);
    for (CLayerElement* element : pending) {
        // Cleared by hand because the element has already left the set with the swap; the removal
        // is therefore told not to search for it. Instances are not destroyed, and dynamic layers
        // left empty are.
        element->m_type &= ~ELEMENT_PENDING_DESTRUCTION;
        Layer_RemoveElementNow(g_RunRoom, element, true, false, false);
    }
}



// ---- the runtime side of elements ------------------------------------------------------

namespace {

// An instance already on a layer leaves the element that held it: the
// element being bound takes its place in the instance table.
void TakeInstanceFromOldElement(CRoom* room, CInstance* instance, CLayerInstanceElement* element)
{
    if ((instance->m_Instflags & INSTANCE_ON_LAYER) == 0) return;
    CLayer* layer = Layer_Find(room, instance->m_layerId);
    // Searches the layer's list and not the instance table, because linking the new element has
    // already pointed the table at that one.
    CLayerElement* old = layer != nullptr ? layer->m_firstElement : nullptr;
    while (old != nullptr && !(IsInstanceElement(old) && old != element && InstanceOf(old) == instance)) old = old->m_next;
    if (old != nullptr) {
        if ((old->m_type & ELEMENT_PENDING_DESTRUCTION) != 0) LeavePendingSet(old);
        ForgetElement(room, old);
        UnlinkElement(layer, old);
        ReturnElement(old);
    }
    room->m_instanceElements.Remove(instance->i_id);
    room->m_instanceElements.Insert(instance->i_id, element);
}

void BindInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element)
{
    CInstance* instance = element->m_instId >= 0 ? CInstance::FindById(element->m_instId) : nullptr;
    // The element stays unbound when its id is negative or finds no instance; CRoom::StartLayers
    // drops those still unbound at its end.
    if (instance == nullptr) return;
    TakeInstanceFromOldElement(room, instance, element);
    SetLayerFlags(instance, layer);
    element->m_instance = instance;
    element->m_started = true;
}

// Element image indices wrap once per step, not by a remainder.
float WrapOnce(float index, float frames)
{
    // With 4 frames, 5.5 becomes 1.5 and -0.5 becomes 3.5, but 9 becomes 5 and is back in range
    // only after another step.
    if (index >= frames) return index - frames;
    if (index < 0) return index + frames;
    return index;
}

void AnimateBackground(CLayerBackgroundElement* element, double fps)
{
    CLayerBackgroundSettings* settings = element->m_settings;
    if (settings == nullptr) return;
    // The speed counts either per step or per second. A per-second speed of 30 at a game speed of
    // 60 adds 0.5 a step.
    if (settings->speed_type == SPRITE_SPEED_PER_FRAME) settings->image_index += settings->image_speed;
    else if (fps != 0) settings->image_index += float(settings->image_speed / fps);
    settings->image_index = WrapOnce(settings->image_index, float(Sprite_GetLoopFrameCount(settings->sprite_index)));
}

// A sprite made from a sequence moves the element's head through the
// sequence and passes the message keys it crossed on as "sprite event"
// messages; its first track, when it holds sprite frames, names the frame.
void AnimateSequenceSprite(CLayerSpriteElement* element, const CSprite* sprite, double fps)
{
    const CSequence* sequence = sprite->m_sequence;
    const double per = sprite->m_playbackSpeedType == SPRITE_SPEED_PER_FRAME ? 1.0 : fps;
    // At game speed 0 a per-second speed has no step to divide into.
    if (per == 0) return;
    // Kept from before the step, because the message collection below needs both ends of the
    // stretch that the head has covered.
    const float from = element->m_sequenceHead;
    element->m_sequenceHead += float(sprite->m_playbackSpeed / per * element->m_sequenceDirection * element->m_imageSpeed);
    bool finished = false;
    bool wrapped = false;
    // May change the head and the direction, so both are read again from the element afterwards.
    sequence->WrapHeadPosition(&element->m_sequenceHead, &element->m_sequenceDirection, &finished, &wrapped);
    if (sequence->m_playbackSpeed != 0 && sequence->m_messageEventKeyframes->m_keyframeCount > 0)
        Sprite_CollectMessageEvents(sequence, element->m_id, fps, element->m_imageSpeed, element->m_sequenceDirection, from, element->m_sequenceHead);
    if (Sequence_SpriteFrames(sequence) == nullptr) return;
    // A head exactly at the end belongs to the last key.
    const CSpriteFramesTrackKey* key = Sequence_SpriteFrameKeyAt(sequence, element->m_sequenceHead, true);
    // -1 marks a head position without a frame key.
    element->m_imageIndex = key != nullptr ? float(key->m_imageIndex) : -1.0f;
}

void AnimateSprite(CLayerSpriteElement* element, double fps)
{
    const CSprite* sprite = Sprite_Get(element->m_spriteIndex);
    if (sprite != nullptr && sprite->m_sequence != nullptr) return AnimateSequenceSprite(element, sprite, fps);
    if (sprite == nullptr || fps == 0) return;
    const double per = sprite->m_playbackSpeedType == SPRITE_SPEED_PER_FRAME ? 1.0 : fps;
    // A sprite speed of 15 per second at a game speed of 60, with an element speed of 2, adds 15 /
    // 60 x 2 = 0.5 frames.
    element->m_imageIndex += float(sprite->m_playbackSpeed / per * element->m_imageSpeed);
    element->m_imageIndex = WrapOnce(element->m_imageIndex, float(Sprite_GetLoopFrameCount(element->m_spriteIndex)));
}

// A tile set without animation frames, or with a frame length or a game
// speed of 0, has no rate to advance by: the map keeps its frame.
void AnimateTilemap(CLayerTilemapElement* element, double fps)
{
    const CBackground* tileset = Background_Get(element->m_tilesetIndex);
    if (tileset == nullptr || tileset->m_frameCount <= 0 || tileset->m_frameLength <= 0 || fps == 0) return;
    // The frame length is in microseconds: 100,000 makes 10 frames a second, so about 0.167 a step
    // at a game speed of 60. The remainder then keeps the result below the frame count.
    const double frame = element->m_frame + 1000000.0 / double(tileset->m_frameLength) / fps;
    element->m_frame = float(std::fmod(frame, double(tileset->m_frameCount)));
}

void AnimateLayer(CLayer* layer, double fps)
{
    // The layer's speeds are per step and, unlike the elements' rates, are not scaled by the game
    // speed.
    layer->m_xOffset += layer->m_hSpeed;
    layer->m_yOffset += layer->m_vSpeed;
    for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        switch (element->m_type) {
        case ELEMENT_BACKGROUND: AnimateBackground(static_cast<CLayerBackgroundElement*>(element), fps); break;
        case ELEMENT_SPRITE: AnimateSprite(static_cast<CLayerSpriteElement*>(element), fps); break;
        case ELEMENT_TILEMAP: AnimateTilemap(static_cast<CLayerTilemapElement*>(element), fps); break;
        case ELEMENT_INSTANCE: {
            // Deactivated instances stand at the end of a room layer.
            const CInstance* instance = InstanceOf(element);
            // Ends the walk over the whole layer, not just this case. An animated element placed
            // behind a deactivated instance would stand still, so the linking code and
            // MoveDeactivatedToEnd must keep these instances last.
            if (layer->m_kind == LAYER_KIND_ROOM && instance != nullptr && (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) return;
            break;
        }
        default: break;
        }
    }
}

void PlaceUnlayeredInstances(CRoom* room, const CInstanceList& list)
{
    for (CInstance* instance = list.m_first; instance != nullptr; instance = instance->m_roomNext) {
        if ((instance->m_Instflags & INSTANCE_ON_LAYER) == 0) Layer_AddInstance(room, instance);
    }
}

// A dynamic layer that this empties goes with its last element. False
// when the layer went.
bool DropUnboundInstanceElements(CRoom* room, CLayer* layer)
{
    bool dropped = false;
    for (CLayerElement* element = layer->m_firstElement; element != nullptr;) {
        CLayerElement* next = element->m_next;
        if (IsInstanceElement(element) && InstanceOf(element) == nullptr) {
            room->RemoveElement(layer, element, false, true);
            dropped = true;
        }
        element = next;
    }
    // A dynamic layer that was empty before this pass is left alone; only one that lost an element
    // here is destroyed.
    if (!dropped || !layer->m_dynamic || layer->m_elementCount != 0) return true;
    room->DestroyLayer(layer->m_id);
    return false;
}

void MoveDeactivatedToEnd(CLayer* layer)
{
    CLayerElement* element = layer->m_lastElement;
    CLayerElement* stop = nullptr; // the first element moved: the walk ends there
    while (element != nullptr && element != stop) {
        // Read before the element is moved, since its links change. Walking from the back reverses
        // the moved ones: A, d1, B, d2, C becomes A, B, C, d2, d1.
        CLayerElement* previous = element->m_prev;
        const CInstance* instance = IsInstanceElement(element) ? InstanceOf(element) : nullptr;
        if (instance != nullptr && (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0 && element != layer->m_lastElement) {
            UnlinkElement(layer, element);
            LinkElementAfter(layer, element, layer->m_lastElement);
            if (stop == nullptr) stop = element;
        }
        element = previous;
    }
}

// A placed particle-system element runs its asset's system under the
// element's own id, unless that system already runs.
void StartParticleElement(CLayer* layer, CLayerParticleElement* element)
{
    const CParticleSystemAsset* asset = ParticleSystemAsset_Get(element->m_ps);
    // An id that already has a system means that the element was started before, and a second
    // system is not made for it.
    if (asset == nullptr || ParticleSystem_Find(element->m_systemId) != nullptr) return;
    asset->Instantiate(layer->m_id, false, element, element->m_systemId);
}

void RegisterElements(CRoom* room, CLayer* layer)
{
    for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        // Enters again what the former room's tables held for these elements, as a layer from the
        // pending list brings its elements but no table entries.
        room->m_elementIds.Insert(element->m_id, element);
        if (IsInstanceElement(element)) {
            auto* holder = static_cast<CLayerInstanceElement*>(element);
            room->m_instanceElements.Remove(holder->m_instId);
            room->m_instanceElements.Insert(holder->m_instId, holder);
        } else if (element->m_type == ELEMENT_SEQUENCE) {
            room->AddSequenceElementId(element->m_id);
        }
    }
}

} // namespace

void Layer_StartElement(CRoom* room, CLayer* layer, CLayerElement* element)
{
    if (room == nullptr || layer == nullptr || element == nullptr || element->m_started) return;
    if (element->m_type < ELEMENT_BACKGROUND || element->m_type > ELEMENT_TEXT) return;
    switch (element->m_type) {
    case ELEMENT_INSTANCE: BindInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element)); break;
    case ELEMENT_OLD_TILEMAP: Layer_BuildTileBlocks(room, layer, static_cast<CLayerOldTilemapElement*>(element)); break;
    // An element whose instance could not be made stays unstarted, to be
    // tried again by the next start.
    case ELEMENT_SEQUENCE:
        if (!Sequence_StartElement(room, static_cast<CLayerSequenceElement*>(element))) return;
        break;
    case ELEMENT_PARTICLE: StartParticleElement(layer, static_cast<CLayerParticleElement*>(element)); break;
    default: break;
    }
    // Also reached by an instance element that found no instance, so being started does not prove
    // that it is bound.
    element->m_started = true;
}

void Layer_StopElement(CRoom* room, CLayerElement* element)
{
    if (element == nullptr || !element->m_started) return;
    if (element->m_type == ELEMENT_SEQUENCE) {
        Sequence_StopElement(room, static_cast<CLayerSequenceElement*>(element));
    } else if (element->m_type == ELEMENT_INSTANCE) {
        auto* holder = static_cast<CLayerInstanceElement*>(element);
        // Looked up by id because the instance may no longer exist. The element keeps that id, so
        // a later start can bind it again.
        if (CInstance* instance = CInstance::FindById(holder->m_instId)) ClearLayerFlags(instance);
        holder->m_instance = nullptr;
    } else if (element->m_type == ELEMENT_OLD_TILEMAP) {
        Layer_FreeTileBlocks(static_cast<CLayerOldTilemapElement*>(element));
    }
    element->m_started = false;
}

void CRoom::StartLayers()
{
    // The order of the three passes matters. Elements first claim the instances they name, then
    // instances that no element claimed are placed, which can still fill an unbound element, and
    // only then are the elements left without an instance dropped.
    for (CLayer* layer = m_firstLayer; layer != nullptr; layer = layer->m_next) {
        for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next)
            Layer_StartElement(this, layer, element);
    }
    PlaceUnlayeredInstances(this, m_Active);
    PlaceUnlayeredInstances(this, m_Deactive);
    for (CLayer* layer = m_firstLayer; layer != nullptr;) {
        CLayer* next = layer->m_next;
        // A false answer means that the layer was released, so the second part must not run on it.
        if (DropUnboundInstanceElements(this, layer) && layer->m_kind == LAYER_KIND_ROOM) MoveDeactivatedToEnd(layer);
        layer = next;
    }
}

void CRoom::StopLayers()
{
    for (CLayer* layer = m_firstLayer; layer != nullptr; layer = layer->m_next) {
        // Other kinds of layer go on into the next room and keep their elements started.
        if (layer->m_kind != LAYER_KIND_ROOM) continue;
        for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) Layer_StopElement(this, element);
    }
    Layer_ReleaseScriptInstance();
}

void Layer_EnsureScriptInstance()
{
    // Layer scripts run on a scratch instance of the internal object, kept
    // outside the instance lists.
    if (g_LayerScriptInstance == nullptr) g_LayerScriptInstance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
}

void Layer_ReleaseScriptInstance()
{
    if (g_LayerScriptInstance == nullptr) return;
    // With the collector on it frees the instance once nothing holds it.
    if (!g_GCEnabled) delete g_LayerScriptInstance;
    g_LayerScriptInstance = nullptr;
}

// Kind-2 layers draw in screen space: the viewport is the view's port and
// the camera looks at (0, 0) with the camera's own size, whatever it scrolled
// to; both are put back once the layer is drawn.
void Layer_BeginScreenSpace(CLayer* layer)
{
    if (layer == nullptr || layer->m_kind != LAYER_KIND_UI) return;
    GR_D3D_GetViewport(layer->m_savedViewport);
    CCamera* camera = g_CameraManager.GetActive();
    if (camera != nullptr) {
        // Runs before the view is saved, so the saved rectangle includes what the script changed.
        // Layer_EndScreenSpace runs the matching end script, so the two calls belong in pairs,
        // with the same layer and the same active camera.
        camera->RunBeginScript();
        camera->ApplyMatrices();
        layer->m_savedCameraView[0] = camera->m_viewX;
        layer->m_savedCameraView[1] = camera->m_viewY;
        layer->m_savedCameraView[2] = camera->m_viewWidth;
        layer->m_savedCameraView[3] = camera->m_viewHeight;
    }
    // Without views, or outside the range of a view, only the saving above takes place and the
    // layer is drawn with the port and camera as they are.
    if (g_RunRoom == nullptr || !g_RunRoom->m_viewsEnabled || g_CurrentView < 0 || g_CurrentView >= ROOM_VIEW_COUNT) return;
    const CView& view = g_RunRoom->m_views[g_CurrentView];
    // Port values are scaled and cut to whole pixels: an x of 101 at a scale of 1.5 gives 151.
    GR_Viewport_Set(int32_t(float(view.xport) * g_PortScaleX), int32_t(float(view.yport) * g_PortScaleY), int32_t(float(view.wport) * g_PortScaleX),
                    int32_t(float(view.hport) * g_PortScaleY));
    if (camera != nullptr) Render_SetCameraRect(0, 0, layer->m_savedCameraView[2], layer->m_savedCameraView[3], 0, camera);
}

void Layer_EndScreenSpace(CLayer* layer)
{
    if (layer == nullptr || layer->m_kind != LAYER_KIND_UI) return;
    if (g_RunRoom != nullptr && g_RunRoom->m_viewsEnabled) {
        const int32_t* v = layer->m_savedViewport;
        GR_Viewport_Set(v[0], v[1], v[2], v[3]);
    }
    CCamera* camera = g_CameraManager.GetActive();
    if (camera == nullptr) return;
    camera->RunEndScript();
    const float* saved = layer->m_savedCameraView;
    // The position returns as it was saved, while the size loses its fraction: a width of 320.5
    // comes back as 320.
    Render_SetCameraRect(saved[0], saved[1], std::trunc(saved[2]), std::trunc(saved[3]), 0, camera);
}

void Room_DetachUILayers(CRoom* room)
{
    for (CLayer* layer = room->m_firstLayer; layer != nullptr;) {
        // Read before the layer is unlinked, which clears its links.
        CLayer* next = layer->m_next;
        if (layer->m_kind != LAYER_KIND_ROOM) {
            UnlinkLayer(room, layer);
            room->m_layerIds.Remove(layer->m_id);
            s_pendingLayers.push_back(layer);
        }
        layer = next;
    }
}

void Layer_AttachPendingLayers(CRoom* room)
{
    while (!s_pendingLayers.empty()) {
        CLayer* layer = s_pendingLayers.back();
        s_pendingLayers.pop_back();
        // Sorts by depth, but equal depths come back in the opposite order: A and B detached in
        // turn are taken as B, then A, and A is placed behind B.
        Layer_Insert(room, layer);
        RegisterElements(room, layer);
    }
}

int32_t Layer_PendingLayerCount() { return int32_t(s_pendingLayers.size()); }

void Layer_FreePendingLayers()
{
    // A room of their own takes them in, and its end releases them with
    // their elements through the usual removal.
    CRoom holder;
    Layer_AttachPendingLayers(&holder);
}

void CRoom::UpdateLayerElements()
{
    // Read once for the whole step, so every layer animates at the same rate even if the speed is
    // changed meanwhile.
    const double fps = Timing_GetFPS(&g_GameTiming);
    for (CLayer* layer = m_firstLayer; layer != nullptr; layer = layer->m_next) AnimateLayer(layer, fps);
}
