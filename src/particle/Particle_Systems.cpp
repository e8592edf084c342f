// The system table, the life of systems and emitters, their places on the
// layers of the running room across room changes, and the transform.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/Common.h"
#include "graphics/Graphics_Matrix.h"
#include "code/Code_Conversions.h"
#include "particle/Particle_Assets.h"
#include "particle/Particle_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"

namespace {

// Engine ids index the plain table; room-given ids sit in `s_sorted`,
// ascending, with the system found last cached.
std::vector<CParticleSystem*> s_plain;
std::vector<CParticleSystem*> s_sorted;
// Must never outlive its system: ParticleSystem_Destroy clears it before the delete, or FindSorted
// would read a freed object. It points at the system itself, not at a place in the vector, so
// inserts and erases beside it do no harm.
CParticleSystem* s_cache = nullptr;
// Ids, not pointers, each at most once, so that a system destroyed while it waits here is simply
// not found when the queue is applied.
std::vector<int32_t> s_pendingDepth;
// Counts emitters with `exists` set. It rises in ParticleEmitter_Create and falls when an emitter
// starts draining or is deleted while still live, so a draining one is never taken off twice.
int32_t s_liveEmitters = 0;

// Repeated lookups of one id, as a run of setters makes, end at the cache; others cost a binary
// search, which relies on the ascending order. A miss leaves the cache as it was.
CParticleSystem* FindSorted(int32_t id)
{
    if (s_cache != nullptr && s_cache->id == id) return s_cache;
    auto at = std::lower_bound(s_sorted.begin(), s_sorted.end(), id, [](const CParticleSystem* s, int32_t v) { return s->id < v; });
    if (at == s_sorted.end() || (*at)->id != id) return nullptr;
    s_cache = *at;
    return s_cache;
}

// Gives the arrays' memory back as well as dropping the particles, so the next spawn into this
// emitter allocates afresh. The count is cleared with them because it may not exceed the arrays'
// size.
void FreeParticles(CParticleEmitter* emitter)
{
    emitter->particles.Release();
    emitter->count = 0;
}

// Touches settings alone: the particles, the count and the exists and draining flags stay, so
// particles already in flight live on through a reset.
void ResetEmitterSettings(CParticleEmitter* e)
{
    MEM_FREE(e->name);
    // The name is owned, and a pointer left here would be freed again by the next reset or
    // destroy.
    e->name = nullptr;
    e->enabled = true;
    e->mode = kEmitterModeNone;
    e->number = 0;
    e->relative = false;
    e->delay_min = e->delay_max = e->delay = 0;
    e->delay_unit = kTimeUnitFrames;
    e->interval_min = e->interval_max = e->interval = 0;
    e->interval_unit = kTimeUnitFrames;
    e->xmin = e->xmax = e->ymin = e->ymax = 0;
    e->distribution = 0;
    e->shape = 0;
    e->parttype = 0;
}

// The live emitter of the system at the index, or null.
CParticleEmitter* LiveEmitter(int32_t system, int32_t index)
{
    CParticleEmitter* emitter = ParticleEmitter_Get(system, index);
    return emitter != nullptr && emitter->exists ? emitter : nullptr;
}

// The system's element in the running room and the layer holding it.
CLayerParticleElement* ElementOf(const CParticleSystem* system, CLayer** layer)
{
    // Returning here leaves *layer unwritten, which is why callers that ask for the layer set
    // their pointer to null first.
    if (g_RunRoom == nullptr || system->elementId < 0) return nullptr;
    CLayerElement* element = Layer_FindElement(g_RunRoom, system->elementId, layer);
    // The type is checked before the cast, so an id that names another kind of element counts as
    // no element.
    return element != nullptr && element->m_type == ELEMENT_PARTICLE ? static_cast<CLayerParticleElement*>(element) : nullptr;
}

// Writes both halves of the link from the ids as they stand now. The system must already have its
// id and the element must already be in its room, or a stale id is recorded.
void Link(CParticleSystem* system, CLayerParticleElement* element)
{
    element->m_systemId = system->id;
    system->elementId = element->m_id;
}

void RemoveElement(CParticleSystem* system)
{
    if (ElementOf(system, nullptr) != nullptr) Layer_RemoveElement(g_RunRoom, system->elementId, true, false, true);
    // Cleared even when no element was found. ParticleSystem_RoomStart takes -1 to mean that the
    // system still needs a place.
    system->elementId = -1;
}

// A new element for the system on the dynamic layer of its depth in the
// running room (none without a running room).
void PlaceAtDepth(CParticleSystem* system, float depth)
{
    // The system then stays unplaced but keeps its depth, from which ParticleSystem_RoomStart can
    // place it later.
    if (g_RunRoom == nullptr) return;
    CLayerParticleElement* element = Layer_NewParticleElement();
    // Layer depths are whole numbers, so the fraction is dropped: a depth of 10.9 goes to the
    // layer at 10.
    Layer_AddElementAtDepth(g_RunRoom, Real_TruncInt32(depth), element, true, true);
    Link(system, element);
}

// The layer must belong to the running room, since the element is added there and ElementOf
// searches only there. The system's depth is left to the caller.
void PlaceOnLayer(CParticleSystem* system, CLayer* layer)
{
    CLayerParticleElement* element = Layer_NewParticleElement();
    Layer_AddElement(g_RunRoom, layer, element, true);
    Link(system, element);
}

// The names of the layers persistent systems left at room end, one per
// table position ("" for none).
std::vector<std::string> s_keptLayerNames;

} // namespace

// Positions run through the plain table and on into the sorted one: with 3 plain entries and 2
// sorted ones, position 3 is s_sorted[0] and 5 is out of range. Only plain positions can be empty,
// and removing a sorted entry shifts the positions after it.
CParticleSystem* ParticleSystem_SystemAt(int32_t position)
{
    if (position < 0 || position >= ParticleSystem_TableSize()) return nullptr;
    if (position < int32_t(s_plain.size())) return s_plain[size_t(position)];
    return s_sorted[size_t(position) - s_plain.size()];
}

CParticleSystem* ParticleSystem_Find(int32_t id)
{
    if (id < 0) return nullptr;
    // An engine id is its own index, so no search is needed; an id past the end of the table was
    // not handed out since the table was last cleared.
    if (id <= kMaxEngineSystemId) return id < int32_t(s_plain.size()) ? s_plain[size_t(id)] : nullptr;
    return FindSorted(id);
}

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Find(id) != nullptr; }

// Only makes the system and links a given element; it places nothing itself. An id that is not
// negative must be above kMaxEngineSystemId, because ParticleSystem_Find looks for smaller ones in
// the plain table alone.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, CLayerParticleElement* element, int32_t id)
{
    auto* system = new CParticleSystem;
    if (id < 0) {
        // The lowest empty slot is used first, so ids come back: with 0 and 2 live and 1
        // destroyed, the next system is 1 again.
        size_t slot = 0;
        while (slot < s_plain.size() && s_plain[slot] != nullptr) ++slot;
        if (slot == s_plain.size()) s_plain.push_back(nullptr);
        s_plain[slot] = system;
        system->id = int32_t(slot);
    } else {
        // Inserting at the lower bound keeps the table ascending, which both binary searches
        // depend on.
        auto at = std::lower_bound(s_sorted.begin(), s_sorted.end(), id, [](const CParticleSystem* s, int32_t v) { return s->id < v; });
        s_sorted.insert(at, system);
        system->id = id;
    }
    system->destroyAtRoomEnd = !persistent;
    // Has to follow the choice of the id above, since Link copies system->id into the element.
    if (element != nullptr) Link(system, element);
    if (layerId >= 0) {
        if (const CLayer* layer = Layer_Find(Layer_GetTargetRoom(), layerId)) system->depth = float(layer->m_depth);
    }
    return system->id;
}

int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent, int32_t id)
{
    CLayerParticleElement* element = nullptr;
    if (layerId >= 0) {
        CRoom* room = Layer_GetTargetRoom();
        CLayer* layer = Layer_Find(room, layerId);
        // Checked before anything is allocated, so a failure leaves neither an element nor a
        // system behind.
        if (layer == nullptr) return -1;
        element = Layer_NewParticleElement();
        if (room == g_RunRoom) Layer_AddElement(room, layer, element, true);
        else Layer_AddElementAtDepth(g_RunRoom, 0, element, true, true);
    } else if (g_RunRoom != nullptr) {
        element = Layer_NewParticleElement();
        Layer_AddElementAtDepth(g_RunRoom, 0, element, true, true);
    }
    // The layer id goes along so that the system takes that layer's depth. For -1 the depth keeps
    // its default of 0, which matches the layer used above.
    return ParticleSystem_Create(layerId, persistent, element, id);
}

// The id, the element link and destroyAtRoomEnd survive a reset, so the system keeps its identity
// and its persistence. Without relinking it also stays on whatever layer it is on, although its
// depth is now 0.
void ParticleSystem_Reset(int32_t id, bool relink)
{
    CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) return;
    ParticleSystem_ClearParticles(id);
    ParticleSystem_DestroyEmitters(id);
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(system->matrix, kIdentity, sizeof kIdentity);
    std::memcpy(system->trackMatrix, kIdentity, sizeof kIdentity);
    system->depth = 0;
    system->xorigin = system->yorigin = 0;
    system->x = system->y = 0;
    system->globalSpace = false;
    system->assetIndex = -1;
    system->oldToNew = true;
    system->autoUpdate = system->autoDraw = true;
    system->color = 0xFFFFFF;
    system->alpha = 1.0f;
    system->angle = 0;
    if (!relink) return;
    CLayer* layer = nullptr;
    ElementOf(system, &layer);
    // Already on a layer at depth 0, so the element stays, even if that is a named layer and not a
    // dynamic one.
    if (layer != nullptr && layer->m_depth == 0) return;
    RemoveElement(system);
    PlaceAtDepth(system, 0);
}

void ParticleSystem_Destroy(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) return;
    // Runs while the system is still in its table, because the calls that free the particles and
    // emitters look it up by id. No relinking, as a new element would only be removed again.
    ParticleSystem_Reset(id, false);
    RemoveElement(system);
    if (id > kMaxEngineSystemId) {
        if (s_cache == system) s_cache = nullptr;
        s_sorted.erase(std::find(s_sorted.begin(), s_sorted.end(), system));
    } else {
        // The slot is emptied, not erased: erasing would shift the later systems away from the
        // positions that are their ids.
        s_plain[size_t(id)] = nullptr;
    }
    delete system;
}

void ParticleSystem_DestroyAll()
{
    for (int32_t position = 0; position < ParticleSystem_TableSize();) {
        CParticleSystem* system = ParticleSystem_SystemAt(position);
        if (system == nullptr) {
            ++position;
            continue;
        }
        // Read before the destroy, which deletes the system.
        const bool sorted = system->id > kMaxEngineSystemId;
        ParticleSystem_Destroy(system->id);
        // A sorted entry's removal moves the later ones down.
        if (!sorted) ++position;
    }
    s_sorted.clear();
    s_plain.clear();
    s_plain.shrink_to_fit();
    s_cache = nullptr;
    // Ids start from 0 again after this, so a change left in the queue would move an unrelated new
    // system.
    s_pendingDepth.clear();
}

// The emitters and their settings stay, draining ones included, and so do their indices.
void ParticleSystem_ClearParticles(int32_t id)
{
    if (CParticleSystem* system = ParticleSystem_Find(id)) {
        for (CParticleEmitter* emitter : system->emitters) FreeParticles(emitter);
    }
}

// Unlike ParticleEmitter_DestroyAll, this deletes the emitters with their particles at once;
// nothing drains, and the next emitter created has index 0.
void ParticleSystem_DestroyEmitters(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) return;
    for (CParticleEmitter* emitter : system->emitters) {
        if (emitter->exists) --s_liveEmitters;
        FreeParticles(emitter);
        MEM_FREE(emitter->name);
        delete emitter;
    }
    system->emitters.clear();
}

// Draining emitters are counted too, since their particles are still alive.
int32_t ParticleSystem_CountParticles(int32_t id)
{
    const CParticleSystem* system = ParticleSystem_Find(id);
    int32_t n = 0;
    if (system != nullptr) {
        for (const CParticleEmitter* emitter : system->emitters) n += emitter->count;
    }
    return n;
}

void ParticleSystem_SetPosition(int32_t id, float x, float y)
{
    if (CParticleSystem* s = ParticleSystem_Find(id)) {
        s->x = x;
        s->y = y;
    }
}

void ParticleSystem_SetAngle(int32_t id, float angle)
{
    if (CParticleSystem* s = ParticleSystem_Find(id)) s->angle = angle;
}

void ParticleSystem_SetColour(int32_t id, uint32_t colour, float alpha)
{
    if (CParticleSystem* s = ParticleSystem_Find(id)) {
        s->color = colour;
        s->alpha = alpha;
    }
}

void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew)
{
    if (CParticleSystem* s = ParticleSystem_Find(id)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetAutoUpdate(int32_t id, bool on)
{
    if (CParticleSystem* s = ParticleSystem_Find(id)) s->autoUpdate = on;
}

void ParticleSystem_SetAutoDraw(int32_t id, bool on)
{
    if (CParticleSystem* s = ParticleSystem_Find(id)) s->autoDraw = on;
}

void ParticleSystem_SetGlobalSpace(int32_t id, bool on)
{
    if (CParticleSystem* s = ParticleSystem_Find(id)) s->globalSpace = on;
}

// Only stores the track's part; system->matrix changes when ParticleSystem_UpdateTransform next
// runs.
void ParticleSystem_SetMatrix(int32_t id, const float matrix[16])
{
    if (CParticleSystem* s = ParticleSystem_Find(id)) std::memcpy(s->trackMatrix, matrix, sizeof s->trackMatrix);
}

void ParticleSystem_SetDepth(int32_t id, float depth)
{
    CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) return;
    system->depth = depth;
    // A system already queued is not added again. The move reads system->depth when it is applied,
    // so setting 10 and then 20 before the flush gives a single move, to 20.
    if (std::find(s_pendingDepth.begin(), s_pendingDepth.end(), id) == s_pendingDepth.end()) s_pendingDepth.push_back(id);
}

void ParticleSystem_ApplyDepth(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Find(id);
    // A system destroyed after its change was queued ends here.
    if (system == nullptr) return;
    RemoveElement(system);
    PlaceAtDepth(system, system->depth);
}

void ParticleSystem_FlushDepthChanges()
{
    // An application may queue no more (it only moves elements), but the
    // list is taken first so that the walk never sees it change.
    std::vector<int32_t> queued;
    queued.swap(s_pendingDepth);
    for (int32_t id : queued) ParticleSystem_ApplyDepth(id);
}

// Uses the named layer only if the layer built-ins' target room is the running one. Otherwise, or
// when the layer is missing, the system goes to the dynamic layer of its own depth, which is then
// left unchanged.
void ParticleSystem_MoveToLayer(int32_t id, int32_t layerId)
{
    CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) return;
    RemoveElement(system);
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_Find(room, layerId);
    if (layer != nullptr && room == g_RunRoom) {
        PlaceOnLayer(system, layer);
        // Keeps the depth in step with the layer, so a later placement by depth lands at the same
        // level.
        system->depth = float(layer->m_depth);
        return;
    }
    PlaceAtDepth(system, system->depth);
}

// Gives -1 for an unknown system, without a running room, and for a system that has no element in
// it.
int32_t ParticleSystem_GetLayer(int32_t id)
{
    const CParticleSystem* system = ParticleSystem_Find(id);
    if (system == nullptr) return -1;
    CLayer* layer = nullptr;
    ElementOf(system, &layer);
    return layer != nullptr ? layer->m_id : -1;
}

void ParticleSystem_RoomEnd()
{
    // Sized before the walk. Removals only shrink the table, so each position met below has its
    // entry.
    s_keptLayerNames.assign(size_t(ParticleSystem_TableSize()), std::string());
    for (int32_t position = 0; position < ParticleSystem_TableSize(); ++position) {
        CParticleSystem* system = ParticleSystem_SystemAt(position);
        if (system == nullptr) continue;
        CLayer* layer = nullptr;
        CLayerParticleElement* element = ElementOf(system, &layer);
        if (system->destroyAtRoomEnd) {
            // An element the room data placed stays with its layer, unlinked.
            if (element != nullptr && !layer->m_dynamic) {
                // Both sides are cut before the destroy, so that RemoveElement finds no element
                // there to take off the layer.
                element->m_systemId = -1;
                system->elementId = -1;
            }
            const bool sorted = system->id > kMaxEngineSystemId;
            ParticleSystem_Destroy(system->id);
            // Erasing a sorted entry moves the next one into this position, so step back to visit
            // it. With three sorted systems from position 4 and the first one destroyed, the
            // second is now at 4. This also keeps the names filed under the positions the
            // survivors end up with.
            if (sorted) --position;
            continue;
        }
        // A dynamic layer leaves no name; its system returns by depth instead.
        if (element != nullptr && layer->m_name != nullptr && !layer->m_dynamic) s_keptLayerNames[size_t(position)] = layer->m_name;
        RemoveElement(system);
    }
}

void ParticleSystem_RoomStart()
{
    for (int32_t position = 0; position < ParticleSystem_TableSize(); ++position) {
        CParticleSystem* system = ParticleSystem_SystemAt(position);
        // A system that already has an element, such as one made for the new room, is left where
        // it is.
        if (system == nullptr || system->elementId != -1) continue;
        // Systems added to the end of the table since the room ended lie past the kept names and
        // count as having none.
        const std::string name = size_t(position) < s_keptLayerNames.size() ? s_keptLayerNames[size_t(position)] : std::string();
        if (name.empty() || g_RunRoom == nullptr) {
            PlaceAtDepth(system, system->depth);
            continue;
        }
        CLayer* layer = Layer_FindByName(g_RunRoom, name.c_str());
        // The new room has no layer of that name, so one is made at the system's depth. When the
        // layer does exist, the system goes there whatever its depth, and system->depth is not
        // changed.
        if (layer == nullptr) layer = Layer_Create(g_RunRoom, Real_TruncInt32(system->depth), name.c_str(), LAYER_KIND_ROOM);
        PlaceOnLayer(system, layer);
    }
    // The names serve a single room change; positions may be reused by other systems before the
    // next.
    s_keptLayerNames.clear();
}

namespace {

// Elements 12 and 13 are the x and y translation of a row-major matrix, the same two that
// ParticleSystem_UpdateTransform adds to directly.
GRMatrix Translation(float x, float y)
{
    GRMatrix m;
    Matrix_Identity(&m);
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

GRMatrix Scale(float x, float y)
{
    GRMatrix m;
    Matrix_Identity(&m);
    m.m[0] = x;
    m.m[5] = y;
    return m;
}

} // namespace

// The position is taken off before the rotation and added back after it, so it acts as the pivot.
// Without an element, x = 100, xorigin = 10 and angle 0 give m[12] = -10 - 100 + 100 = -10: only
// the origin shifts the particles. An element at x = 5 with scale 1 gives -110 + 105 = -5.
void ParticleSystem_UpdateTransform(CParticleSystem* system)
{
    GRMatrix m;
    GRMatrix rotation;
    if (const CLayerParticleElement* element = ElementOf(system, nullptr)) {
        Matrix_Multiply(&m, Translation(-system->x - system->xorigin, -system->y - system->yorigin), Scale(element->m_xscale, element->m_yscale));
        Matrix_BuildRotationZ(&rotation, element->m_angle + system->angle);
        Matrix_Multiply(&m, m, rotation);
        m.m[12] += element->m_x + system->x;
        m.m[13] += element->m_y + system->y;
    } else {
        Matrix_Multiply(&m, Translation(-system->xorigin, -system->yorigin), Translation(-system->x, -system->y));
        Matrix_BuildRotationZ(&rotation, system->angle);
        Matrix_Multiply(&m, m, rotation);
        m.m[12] += system->x;
        m.m[13] += system->y;
    }
    // The track's matrix comes last, over the finished placement, and is read from its own copy,
    // so updating again without changes gives the same result and does not build up.
    GRMatrix track;
    std::memcpy(track.m, system->trackMatrix, sizeof track.m);
    Matrix_Multiply(&m, m, track);
    std::memcpy(system->matrix, m.m, sizeof m.m);
}

int32_t ParticleSystem_TableSize() { return int32_t(s_plain.size() + s_sorted.size()); }

// Counts over both tables: plain entries live, empty, live and one sorted system give 3 live,
// highest position 3 and size 4. With no system the highest position stays -1.
int32_t ParticleSystem_Stats(int32_t* highestPosition, int32_t* tableSize)
{
    int32_t live = 0;
    *highestPosition = -1;
    for (int32_t position = 0; position < ParticleSystem_TableSize(); ++position) {
        if (ParticleSystem_SystemAt(position) == nullptr) continue;
        ++live;
        *highestPosition = position;
    }
    *tableSize = ParticleSystem_TableSize();
    return live;
}

void Particle_Reset()
{
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
}

void Particle_Shutdown()
{
    // Emptying the systems leaves the tables alone, so the walk can simply step on;
    // ParticleSystem_DestroyAll removes the systems themselves below.
    for (int32_t position = 0; position < ParticleSystem_TableSize(); ++position) {
        if (CParticleSystem* system = ParticleSystem_SystemAt(position)) {
            ParticleSystem_ClearParticles(system->id);
            ParticleSystem_DestroyEmitters(system->id);
        }
    }
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    ParticleAsset_FreeAll();
    Particle_DeleteShapeTextures();
}

int32_t ParticleEmitter_LiveCount() { return s_liveEmitters; }

// ---- emitters ----------------------------------------------------------------------

CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t index)
{
    CParticleSystem* s = ParticleSystem_Find(system);
    if (s == nullptr || index < 0 || index >= int32_t(s->emitters.size())) return nullptr;
    return s->emitters[size_t(index)];
}

// Takes the first emitter that is neither live nor draining and adds one only when there is none.
// Reusing a draining emitter would mix its remaining particles with the new owner's.
int32_t ParticleEmitter_Create(int32_t system)
{
    CParticleSystem* s = ParticleSystem_Find(system);
    if (s == nullptr) return -1;
    size_t index = 0;
    while (index < s->emitters.size() && (s->emitters[index]->exists || s->emitters[index]->draining)) ++index;
    if (index == s->emitters.size()) s->emitters.push_back(new CParticleEmitter);
    CParticleEmitter* emitter = s->emitters[index];
    // Already true for a new emitter; a reused one had it cleared by ParticleEmitter_Destroy.
    emitter->exists = true;
    ResetEmitterSettings(emitter);
    ++s_liveEmitters;
    return int32_t(index);
}

void ParticleEmitter_Reset(int32_t system, int32_t index)
{
    if (CParticleEmitter* emitter = LiveEmitter(system, index)) ResetEmitterSettings(emitter);
}

// Keeps the particles and the entry in the list: particles in flight finish their lives and the
// other emitters keep their indices. From here LiveEmitter no longer finds it, so most setters
// ignore the index.
void ParticleEmitter_Destroy(int32_t system, int32_t index)
{
    CParticleEmitter* emitter = LiveEmitter(system, index);
    if (emitter == nullptr) return;
    MEM_FREE(emitter->name);
    emitter->name = nullptr;
    emitter->exists = false;
    emitter->draining = true;
    --s_liveEmitters;
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    const CParticleSystem* s = ParticleSystem_Find(system);
    if (s == nullptr) return;
    // Destroying only changes flags and never the list, so the indices hold throughout the walk.
    for (int32_t index = int32_t(s->emitters.size()) - 1; index >= 0; --index) ParticleEmitter_Destroy(system, index);
}

bool ParticleEmitter_Exists(int32_t system, int32_t index) { return LiveEmitter(system, index) != nullptr; }

void ParticleEmitter_SetEnabled(int32_t system, int32_t index, bool enabled)
{
    if (CParticleEmitter* e = LiveEmitter(system, index)) e->enabled = enabled;
}

void ParticleEmitter_SetRegion(int32_t system, int32_t index, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                               int32_t distribution)
{
    if (CParticleEmitter* e = LiveEmitter(system, index)) {
        e->xmin = xmin;
        e->xmax = xmax;
        e->ymin = ymin;
        e->ymax = ymax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleEmitter_SetRelative(int32_t system, int32_t index, bool relative)
{
    if (CParticleEmitter* e = LiveEmitter(system, index)) e->relative = relative;
}

void ParticleEmitter_SetStream(int32_t system, int32_t index, int32_t type, float number)
{
    if (!ParticleSystem_Exists(system)) {
        g_DebugConsole.Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    CParticleEmitter* emitter = ParticleEmitter_Get(system, index);
    if (emitter == nullptr) {
        g_DebugConsole.Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    emitter->parttype = type;
    emitter->number = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t index, int32_t type, float number)
{
    CParticleEmitter* e = LiveEmitter(system, index);
    if (e == nullptr || !e->enabled) return;
    // The region's bounds become a corner and a size: xmin 10 and xmax 50 pass 10 and a width of
    // 40. The type and number go straight through and are not stored, so a stream set on the
    // emitter keeps its own.
    ParticleEmitter_Emit(ParticleSystem_Find(system), e, e->xmin, e->ymin, e->xmax - e->xmin, e->ymax - e->ymin, e->shape, e->distribution, type,
                         number);
}

namespace {

// lo + a whole number of frames below the range, or a real in seconds. A
// range of frames below one has no whole number to draw below: the smaller
// bound is the result.
double Roll(double a, double b, int32_t unit)
{
    // The bounds may come in either order.
    const double lo = std::min(a, b);
    const double range = std::max(a, b) - lo;
    // Equal bounds need no draw, so the random sequence does not advance.
    if (range == 0) return lo;
    if (unit == kTimeUnitFrames) {
        // In frames the larger bound is not reached: 3 and 7 give a whole part of 4 and so results
        // from 3 to 6. With 2.5 and 3.2 the range truncates to 0 and the result is 2.5.
        const int32_t whole = Real_TruncInt32(range);
        return whole > 0 ? lo + double(Random_IntBelow(whole)) : lo;
    }
    return lo + Random_Real(range);
}

} // namespace

void ParticleEmitter_RollDelay(CParticleEmitter* emitter) { emitter->delay = Roll(emitter->delay_min, emitter->delay_max, emitter->delay_unit); }

void ParticleEmitter_RollInterval(CParticleEmitter* emitter)
{
    emitter->interval = Roll(emitter->interval_min, emitter->interval_max, emitter->interval_unit);
}

void ParticleEmitter_SetDelay(int32_t system, int32_t index, double min, double max, int32_t unit)
{
    if (CParticleEmitter* e = LiveEmitter(system, index)) {
        e->delay_min = min;
        e->delay_max = max;
        e->delay_unit = unit;
        // Rolled at once, so the new range replaces whatever was left of the current delay.
        ParticleEmitter_RollDelay(e);
    }
}

void ParticleEmitter_SetInterval(int32_t system, int32_t index, double min, double max, int32_t unit)
{
    if (CParticleEmitter* e = LiveEmitter(system, index)) {
        e->interval_min = min;
        e->interval_max = max;
        e->interval_unit = unit;
        // As with the delay, the current interval is replaced immediately and not at the end of
        // its run.
        ParticleEmitter_RollInterval(e);
    }
}
