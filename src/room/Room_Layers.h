// Layers and layer elements: the records, their pools, their ids, the
// order of layers in a room and of elements in a layer, and the rules that
// keep every instance of a room on exactly one layer.
//
// Invariants:
//   - every layer of a room's list is in its layer-id table and every linked
//     element in its element-id table; an instance element is also in the
//     instance-to-element table under its instance id;
//   - the room's list holds first the layers whose kind is not 1, in
//     ascending depth, then the kind-1 layers in ascending depth; among
//     equal depths the one inserted last comes last;
//   - in a kind-1 layer the elements run: instance elements of active
//     instances, the other elements, instance elements of deactivated
//     instances; in another kind, descending order key;
//   - an instance with INSTANCE_ON_LAYER has exactly one instance element,
//     in the layer its m_layerId names;
//   - records come from the pools and go back to them; they are never freed
//     while the program runs. Bit 0x10000 of an element's kind word is set
//     exactly while it waits in the pending-destruction set.
#pragma once

#include <cstdint>

#include "code/ObjectBase.h"
#include "room/Layer_Record.h"

class CInstance;
class CRoom;
class IBuffer;

// The collector's handle of one layer: made the first time an object value
// is stored in the layer's scripts, it marks the three values while the
// layer lives; the layer's release clears m_layer and hands it back.
class Layer_GCProxy : public ZBObjectBase {
public:
    explicit Layer_GCProxy(CLayer* layer);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    CLayer* m_layer;
};

enum : uint32_t {
    ELEMENT_BACKGROUND = 1,
    ELEMENT_INSTANCE = 2,
    ELEMENT_OLD_TILEMAP = 3,
    ELEMENT_SPRITE = 4,
    ELEMENT_TILEMAP = 5,
    ELEMENT_PARTICLE = 6,
    ELEMENT_TILE = 7,
    ELEMENT_SEQUENCE = 8,
    ELEMENT_TEXT = 9,
    ELEMENT_KIND_COUNT = 10,
    // In the kind word while the element waits for its destruction.
    ELEMENT_PENDING_DESTRUCTION = 0x10000,
};

// The instance id of an instance element that destroys nothing when removed.
inline constexpr int32_t kNoDestroyInstanceId = -14;

struct CLayerElement {
    uint32_t m_type = 0;
    int32_t m_id = -1;
    bool m_visible = true;
    bool m_started = false;
    int32_t m_order = 0;
    const char* m_name = nullptr; // never owned
    CLayer* m_layer = nullptr;
    void* m_owner = nullptr;        // the UI-layer item that made it
    float* m_clipRect = nullptr;    // owned: left, top, right, bottom
    CLayerElement* m_next = nullptr;
    CLayerElement* m_prev = nullptr;
};

struct CLayerBackgroundSettings {
    bool visible = true;
    bool reserved = false;
    int32_t sprite_index = -1;
    bool htiled = false;
    bool vtiled = false;
    float xscale = 1.0f;
    float yscale = 1.0f;
    bool stretch = false;
    uint32_t blendColour = 0xFFFFFF;
    float blendAlpha = 1.0f;
    float image_index = 0;
    float image_speed = 0;
    int32_t speed_type = 0;
};

struct CLayerBackgroundElement : CLayerElement {
    CLayerBackgroundSettings* m_settings = nullptr; // owned
};

struct CLayerInstanceElement : CLayerElement {
    int32_t m_instId = -1;
    CInstance* m_instance = nullptr;
};

struct CLayerTileEntry {
    float x, y;
    int32_t sprite;
    int32_t left, top;
    int32_t width, height;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    bool visible;
};

inline constexpr int32_t kTilesPerBlock = 32;

struct CLayerTileBlock {
    CLayerTileEntry tiles[kTilesPerBlock];
    int32_t count;
    CLayerTileBlock* next;
    CLayerTileBlock* prev;
};

struct CLayerOldTilemapElement : CLayerElement {
    // A count, then a pointer to each record, then the records.
    void* m_tileTable = nullptr; // owned
    int32_t m_tileCount = 0;
    CLayerTileBlock* m_firstBlock = nullptr;
    CLayerTileBlock* m_lastBlock = nullptr;
    int32_t m_blockCount = 0;
    int32_t m_listMode = 1;
};

struct CLayerSpriteElement : CLayerElement {
    int32_t m_spriteIndex = -1;
    float m_sequenceHead = 0;
    float m_sequenceDirection = 1.0f;
    float m_imageIndex = 0;
    float m_imageSpeed = 1.0f;
    int32_t m_speedType = 0;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_angle = 0;
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1.0f;
    float m_x = 0, m_y = 0;
    bool m_tileH = false, m_tileV = false;
    float m_tileArea[4] = {0, 0, 0, 0};
};

struct CLayerTilemapElement : CLayerElement {
    int32_t m_tilesetIndex = -1;
    int32_t m_collisionSprite = -1; // -1: the tile set's own
    float m_x = 0, m_y = 0;
    int32_t m_width = 0, m_height = 0;
    float m_frame = 0;
    // width x height tile words, row after row, owned; null while the
    // packed block in the game data stands for them.
    uint32_t* m_cells = nullptr;
    const uint8_t* m_packedCells = nullptr;
    uint32_t m_packedBytes = 0; // from m_packedCells to the end of the room data
    uint32_t m_dataMask = 0x7FFFFFFF;
    // Element names are borrowed (from the data or the layer), except one
    // read back from a saved room: m_name then points at this, owned.
    char* m_ownedName = nullptr;
};

struct CLayerParticleElement : CLayerElement {
    int32_t m_systemId = -1;
    int32_t m_ps = -1;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_angle = 0;
    uint32_t m_blend = 0xFFFFFF;
    float m_alpha = 1.0f;
    float m_x = 0, m_y = 0;
};

struct CLayerTileElement : CLayerElement {
    bool m_tileVisible = false;
    int32_t m_spriteIndex = -1;
    float m_x = 0, m_y = 0;
    int32_t m_width = 0, m_height = 0;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_angle = 0; // stored, not drawn
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1.0f;
    int32_t m_xo = 0, m_yo = 0;
};

struct CLayerSequenceElement : CLayerElement {
    int32_t m_seqId = -1;
    int32_t m_instanceId = -1;
    float m_imageSpeed = 1.0f;
    int32_t m_speedType = 0;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_angle = 0;
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1.0f;
    float m_x = 0, m_y = 0;
    float m_headPosition = 0;
    uint64_t m_changed = 0;
};

struct CLayerTextElement : CLayerElement {
    float m_x = 0, m_y = 0;
    int32_t m_fontIndex = -1;
    float m_xscale = 1.0f, m_yscale = 1.0f;
    float m_angle = 0;
    uint32_t m_blend = 0xFFFFFF;
    float m_alpha = 1.0f;
    float m_xorigin = 0, m_yorigin = 0;
    int32_t m_origin = 0;
    const char* m_text = nullptr; // owned unless it lies in the game data
    uint32_t m_alignment = 0;     // h in bits 0-7, v in bits 8-15
    float m_charSpacing = 0, m_lineSpacing = 0, m_paragraphSpacing = 0;
    float m_frameWidth = -1.0f, m_frameHeight = -1.0f;
    bool m_wrap = false;
    int32_t m_wrapMode = 0;
};

// ---- pools --------------------------------------------------------------------

// Builds every pool once (a flag records that they exist) and sets the
// global tile mask to 0x7FFFFFFF.
void Layer_InitPools();
// Records a pool holds now (tests and benchmarks watch the growth).
int32_t Layer_PoolFreeCount(uint32_t kind);
CLayerElement* Layer_NewElement(uint32_t kind);
CLayerParticleElement* Layer_NewParticleElement();
CLayerSequenceElement* Layer_NewSequenceElement();
CLayerSpriteElement* Layer_NewSpriteElement();
CLayerTextElement* Layer_NewTextElement();
CLayerTileBlock* Layer_NewTileBlock();
void Layer_FreeTileBlock(CLayerTileBlock* block);

// ---- lookups -------------------------------------------------------------------

CLayer* Layer_Find(CRoom* room, int32_t layerId);
CLayer* Layer_FindByName(CRoom* room, const char* name);
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
CLayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** outLayer);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);
// The room the layer built-ins act on.
CRoom* Layer_GetTargetRoom();
extern int32_t g_LayerTargetRoom;

// ---- layers --------------------------------------------------------------------

// A layer from the pool, in the pool's reset state, with no id and no room.
CLayer* Layer_NewLayer();
// At the end of the room's list, whatever its depth (copies keep their
// source's order).
void Layer_Append(CRoom* room, CLayer* layer);
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name, int32_t kind);
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth);
// Back to the pool: a layer that was never linked into a room.
void Layer_ReleaseUnlinked(CLayer* layer);
// Puts a layer into the room's list by the layer order, and its id table.
void Layer_Insert(CRoom* room, CLayer* layer);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mayMerge);
void Layer_SetMaxLoadedId(int32_t id);
int32_t Layer_GetMaxLoadedId();
// A counted copy of the value as the layer's begin or end script; an object
// value gives the layer its collector handle.
void Layer_SetScriptBegin(CLayer* layer, const RValue& value);
void Layer_SetScriptEnd(CLayer* layer, const RValue& value);
// Any value, unchecked, as the layer's effect; a counted copy as above.
void Layer_SetFX(CLayer* layer, const RValue& value);
// A method object, or a value naming a script index of 0 or more.
bool Layer_HasScriptBegin(const CLayer* layer);
bool Layer_HasScriptEnd(const CLayer* layer);

// ---- elements ------------------------------------------------------------------

void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atTail);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool start);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool start, bool useDynamic);
void Layer_RemoveElement(CRoom* room, int32_t elementId, bool freeEmptyDynamic, bool destroyInstance, bool leaveSet);
void Layer_RemoveElementNow(CRoom* room, CLayerElement* element, bool freeEmptyDynamic, bool destroyInstance, bool leaveSet);
// Moves a linked element to another layer of its room (ordered link); the
// old layer stays even when dynamic and empty. A bound instance takes the
// target's id and kind flags, and its element the run of its activation.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target);

// ---- instances -----------------------------------------------------------------

void Layer_AddInstance(CRoom* room, CInstance* instance);
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order);
// A room that is not running holds instances as ids: the element of that id
// leaves its layer (a dynamic layer left empty goes) and a new one is linked
// into the given layer.
void Layer_AddInstanceIdToLayer(CRoom* room, CLayer* layer, int32_t instanceId);
void Layer_RelinkInstance(CRoom* room, CInstance* instance);
void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance);

// ---- the runtime side ---------------------------------------------------------

// Starts an element once: binds an instance element to its instance, builds
// an old-style tile list's blocks.
void Layer_StartElement(CRoom* room, CLayer* layer, CLayerElement* element);
// Undoes Layer_StartElement; nothing for an element not started.
void Layer_StopElement(CRoom* room, CLayerElement* element);
// Moves every layer whose kind is not 1 out of the room onto the pending
// list, elements and all (room end).
void Room_DetachUILayers(CRoom* room);
// Puts every pending layer into the room, last detached first (room start).
void Layer_AttachPendingLayers(CRoom* room);
int32_t Layer_PendingLayerCount();
// Shutdown: the layers still waiting for a room go back to the pools.
void Layer_FreePendingLayers();
// Forgets the instance layer scripts run on (deleted unless the collector
// is on to free it).
void Layer_ReleaseScriptInstance();
// Makes the instance layer scripts run on when there is none yet.
void Layer_EnsureScriptInstance();
// Around the drawing of a layer: a kind-2 layer draws in screen space over
// the port of the view being drawn, its camera showing (0, 0) at the
// camera's view size; the end puts viewport and camera view back. Nothing
// for other kinds.
void Layer_BeginScreenSpace(CLayer* layer);
void Layer_EndScreenSpace(CLayer* layer);

// ---- deferred destruction -----------------------------------------------------

// Marks an element of the running room and queues it; the queue is emptied
// after each pass of the step.
void Layer_QueueElementDestruction(CLayerElement* element);
// Removes every queued element from the running room, freeing dynamic layers
// left empty, and empties the queue.
void Layer_FlushPendingDestruction();
bool Layer_IsPendingDestruction(const CLayerElement* element);

// ---- room data ------------------------------------------------------------------

// Builds a room asset's layers and elements from its layer list in the
// game data (texts and packed cells stay in the data; nothing is started).
// False after the load error naming room `index` when a list or record
// lies outside the data file.
bool Layer_LoadRoomLayers(CRoom* room, const uint8_t* layerList, const uint8_t* dataFile, int64_t fileSize, int32_t index);
// Replaces the destination's layers by copies of the source's (a running
// room's from its asset); the copies are not dynamic and not started.
void Room_CopyLayers(CRoom* destination, const CRoom* source);
// One layer record of a saved game, with its background, tile-map, sprite
// and tile elements, put into the room (nothing is started). False when
// the record does not fit the bytes left.
bool Room_LoadSavedLayer(CRoom* room, IBuffer* buffer);

// ---- tile maps ------------------------------------------------------------------

// The program-wide tile mask, applied with each map's own mask.
extern uint32_t g_TileMask;
// Unpacks runs into out (n words). At most available bytes of in are read:
// a short or broken block stops there and the rest of out is zeroed. When
// the runs did not give exactly n words the size-mismatch line is printed.
void Tilemap_UnpackCells(const uint8_t* in, uint32_t available, uint32_t* out, int32_t n);
void Tilemap_Resize(CLayerTilemapElement* element, int32_t width, int32_t height);
// Plain cells in place of packed ones (a new block of width x height words).
void Tilemap_EnsureUnpacked(CLayerTilemapElement* element);
// cell & data mask & global mask.
uint32_t Tilemap_EffectiveWord(const CLayerTilemapElement* element, uint32_t cell);
void Layer_BuildTileBlocks(CRoom* room, CLayer* layer, CLayerOldTilemapElement* element);
void Layer_FreeTileBlocks(CLayerOldTilemapElement* element);

// Tile word bits.
inline constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
inline constexpr uint32_t TILE_MIRROR = 0x10000000;
inline constexpr uint32_t TILE_FLIP = 0x20000000;
inline constexpr uint32_t TILE_ROTATE = 0x40000000;
