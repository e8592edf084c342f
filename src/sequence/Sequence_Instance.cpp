/*
 * Keeps the tables of sequences and their running instances, and moves those instances forward
 * once per step. A layer element gets its instance from Sequence_StartElement, which stores the
 * slot index in the element; UpdateRoomSequences then finds the element by id and passes it to
 * UpdateInstance. That builds the track data on first use, moves and wraps the head, evaluates the
 * tracks and queues the keyframes passed, which are delivered once the loop over the room has
 * ended. Sequence_StopElement runs the closing event and then destroys the instance. Sequences and
 * instances refer to each other by table index, so lookups can come back null and are checked.
 */
#include "sequence/Sequence_Instance.h"

#include <algorithm>
#include <cstring>

#include "code/Code_Args.h"
#include "code/GC.h"
#include "graphics/Graphics_Matrix.h"
#include "object/Instance.h"
#include "particle/Particle_Main.h"
#include "room/Layer_Record.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "room/Room_Hooks.h"
#include "platform/RunState.h"
#include "platform/Timing.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Properties.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Main.h"

CSequenceManager g_SequenceManager;

namespace {

// Shared by all CSequenceInstance objects: the constructor hands its address to BindNativeMethods
// each time.
ZBObjectBase* s_instancePrototype = nullptr;

// Puts an object into the first null slot, growing the table (doubling,
// 0 to 1) when it is full; -1 when no slot was found.
template <typename T> int32_t TakeSlot(T**& table, int32_t& count, int32_t& capacity, T* object)
{
    // A full table of 4 grows to 8, with slots 4 to 7 cleared, and the object lands in slot 4. If
    // slot 2 of 4 had been emptied, count is 3, nothing grows and index 2 is handed out again, so
    // an index identifies an object only while that object stays in the table.
    if (count == capacity) {
        const int32_t old = capacity;
        capacity = old == 0 ? 1 : old * 2;
        table = static_cast<T**>(MEM_REALLOC(table, sizeof(T*) * size_t(capacity)));
        std::fill(table + old, table + capacity, nullptr);
    }
    for (int32_t i = 0; i < capacity; ++i) {
        if (table[i] != nullptr) continue;
        table[i] = object;
        ++count;
        // With the collector on, the table's pointer alone does not keep the object alive; it is
        // registered as a root here, and the release paths call GC_ReleaseObject in place of
        // delete.
        if (g_GCEnabled) GC_AddToRootContainer(object);
        return i;
    }
    return -1;
}

template <typename T> void ReleaseAll(T**& table, int32_t& count, int32_t& capacity)
{
    for (int32_t i = 0; i < capacity; ++i) {
        T* object = table[i];
        if (object == nullptr) continue;
        // The slot is emptied before the object goes, so a table lookup made during its teardown
        // cannot return it.
        table[i] = nullptr;
        if (g_GCEnabled) GC_ReleaseObject(object);
        else delete object;
    }
    MEM_FREE(table);
    table = nullptr;
    count = capacity = 0;
}

// Frees only the keys' own storage. The entries stay marked as used, so a map that lives on must
// be cleared afterwards, as DestroyInstance does with the particle systems.
template <typename V> void FreePathKeys(SequencePathMap<V>& map)
{
    typename SequencePathMap<V>::Element* entries = map.Entries();
    for (int32_t i = 0; i < map.Capacity(); ++i)
        if (entries[i].IsUsed()) SequencePathKey_Free(&entries[i].key);
}

// T(-origin) x S(scale) x Rz(angle) x T(layer offset + position); the
// identity for an untransformed element at the origin.
GRMatrix ElementMatrix(const CSequence* sequence, const CLayerSequenceElement* element)
{
    const CLayer* layer = element->m_layer;
    const float layerX = layer != nullptr ? layer->m_xOffset : 0;
    const float layerY = layer != nullptr ? layer->m_yOffset : 0;
    GRMatrix m;
    Matrix_Identity(&m);
    if (sequence->m_xorigin == 0 && sequence->m_yorigin == 0 && element->m_x == 0 && element->m_y == 0 && element->m_angle == 0 &&
        layerX == 0 && layerY == 0 && element->m_xscale == 1 && element->m_yscale == 1)
        return m;
    GRMatrix scale;
    Matrix_Identity(&scale);
    scale.m[0] = element->m_xscale;
    scale.m[5] = element->m_yscale;
    GRMatrix rotation;
    Matrix_BuildRotationZ(&rotation, element->m_angle);
    // The leftmost factor acts on a point first, so scale and rotation turn around the sequence's
    // origin. With x origin 10, x scale 2, angle 0 and element x 100 on a layer without offset,
    // local x 15 becomes 5, then 10, then 110, while local x 10 lands exactly on 100.
    Matrix_Multiply(&m, Sequence_Translation(-sequence->m_xorigin, -sequence->m_yorigin), scale);
    Matrix_Multiply(&m, m, rotation);
    Matrix_Multiply(&m, m, Sequence_Translation(layerX + element->m_x, layerY + element->m_y));
    return m;
}

// Silences the voices but keeps the emitters, unlike ReleaseAudio, so a finished instance still
// has them if it is evaluated again. The main bus is left alone because it is not this instance's
// own.
void StopVoices(CSequenceInstance* instance)
{
    SequencePathMap<SequenceAudioVoice>::Element* entries = instance->m_audioVoices.Entries();
    for (int32_t i = 0; i < instance->m_audioVoices.Capacity(); ++i) {
        if (!entries[i].IsUsed()) continue;
        SequenceAudioVoice& voice = entries[i].value;
        Audio_SoundStop(voice.voice);
        AudioBusStruct* bus = Audio_EmitterGetBus(voice.emitter);
        if (bus != Audio_GetMainBus()) Audio_BusClearEmitters(bus);
        voice.voice = -1;
    }
}

// Instances an instance track drives carry both flags.
constexpr uint32_t kDrivenFlags = INSTANCE_SEQUENCE_DRIVEN | 0x800000;

// Returns null for a negative id, an unknown id, or an instance already flagged as destroyed.
// Entries reset to -1 are therefore skipped by callers without a check of their own.
CInstance* FindLiveInstance(int32_t id)
{
    CInstance* instance = id >= 0 ? CInstance::FindById(id) : nullptr;
    return instance != nullptr && (instance->m_Instflags & INSTANCE_DESTROYED) == 0 ? instance : nullptr;
}

void SetInSequence(CInstance* instance, CSequenceInstance* owner, bool inSequence)
{
    if (inSequence) {
        instance->m_Instflags |= INSTANCE_SEQUENCE_DRIVEN;
        instance->m_sequenceOwner = owner;
        // The owner pointer is a new reference between two collected objects, so the collector has
        // to be told about it. Clearing the pointer below needs no such call.
        GC_WriteBarrier(AsObject(instance), owner);
    } else {
        // Clears only the one flag; the second bit of kDrivenFlags stays set until DestroyInstance
        // removes both.
        instance->m_Instflags &= ~INSTANCE_SEQUENCE_DRIVEN;
        instance->m_sequenceOwner = nullptr;
    }
}

} // namespace

// ---- instances ----------------------------------------------------------------------

CSequenceInstance::CSequenceInstance()
{
    m_kind = OBJECT_KIND_SEQUENCE_INSTANCE;
    BindNativeMethods(&s_instancePrototype, "SequenceInstance", "SequenceInstancePrototype", kSequenceInstanceProperties,
                      kSequenceInstancePropertyCount);
}

CSequenceInstance::~CSequenceInstance()
{
    ReleaseAudio();
    // With the collector on, the evaluation nodes belong to it: Mark pushes the root as an object
    // of its own. Without it, this instance owns the chain and deletes it, reading m_next before
    // each node goes.
    if (!g_GCEnabled) {
        for (TrackEvalNode* node = m_evalRoot; node != nullptr;) {
            TrackEvalNode* next = node->m_next;
            delete node;
            node = next;
        }
    }
    FreePathKeys(m_audioVoices);
    FreePathKeys(m_trackInstances);
    FreePathKeys(m_particleSystems);
}

// Reports what the instance refers to indirectly. The sequence is held by index and the driven
// instances by id, neither of which the collector could follow as a pointer, so both are looked up
// again here. When the base class returns false, nothing further is pushed.
bool CSequenceInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    if (CSequence* sequence = g_SequenceManager.GetSequence(m_sequenceIndex)) GC_PushGrey(sequence, false, this);
    if (m_evalRoot != nullptr) GC_PushGrey(m_evalRoot, false, this);
    SequencePathMap<SequenceTrackInstance>::Element* entries = m_trackInstances.Entries();
    for (int32_t i = 0; i < m_trackInstances.Capacity(); ++i) {
        if (!entries[i].IsUsed()) continue;
        if (CInstance* driven = FindLiveInstance(entries[i].value.instanceId)) GC_PushGrey(AsObject(driven), false, this);
    }
    return true;
}

void CSequenceInstance::ReleaseWeakRefs()
{
    ReleaseAudio();
    ZBObjectBase::ReleaseWeakRefs();
}

// Reached from DestroyInstance, ReleaseWeakRefs and the destructor, so it may run more than once
// for the same instance. Entries whose emitter no longer exists are skipped, and both ids are set
// to -1 after freeing so that a repeat call does not act on old ids.
void CSequenceInstance::ReleaseAudio()
{
    SequencePathMap<SequenceAudioVoice>::Element* entries = m_audioVoices.Entries();
    for (int32_t i = 0; i < m_audioVoices.Capacity(); ++i) {
        if (!entries[i].IsUsed()) continue;
        SequenceAudioVoice& voice = entries[i].value;
        if (!Audio_EmitterExists(voice.emitter)) continue;
        Audio_SoundStop(voice.voice);
        Audio_EmitterFree(voice.emitter);
        voice.voice = voice.emitter = -1;
    }
}

// Hands the driven instances over to this sequence instance, or lets them go. The entries remain
// in the map either way, so the same instances can still be found by track path.
void CSequenceInstance::SetTrackInstancesInSequence(bool inSequence)
{
    SequencePathMap<SequenceTrackInstance>::Element* entries = m_trackInstances.Entries();
    for (int32_t i = 0; i < m_trackInstances.Capacity(); ++i) {
        if (!entries[i].IsUsed()) continue;
        if (CInstance* driven = FindLiveInstance(entries[i].value.instanceId)) SetInSequence(driven, this, inSequence);
    }
}

void CSequenceInstance::Pause()
{
    if (m_paused) return;
    m_paused = true;
    SequencePathMap<SequenceAudioVoice>::Element* entries = m_audioVoices.Entries();
    // Voices are paused, not stopped, so Resume can continue them from where they were. Those
    // already paused are left untouched.
    for (int32_t i = 0; i < m_audioVoices.Capacity(); ++i)
        if (entries[i].IsUsed() && !Audio_SoundIsPaused(entries[i].value.voice)) Audio_SoundPause(entries[i].value.voice);
    SetTrackInstancesInSequence(false);
}

void CSequenceInstance::Resume()
{
    if (!m_paused) return;
    m_paused = false;
    SequencePathMap<SequenceAudioVoice>::Element* entries = m_audioVoices.Entries();
    for (int32_t i = 0; i < m_audioVoices.Capacity(); ++i)
        if (entries[i].IsUsed() && Audio_SoundIsPaused(entries[i].value.voice)) Audio_SoundResume(entries[i].value.voice);
}

// Gives -1 both for a path without an entry and for an entry whose instance was let go, so a
// caller cannot tell the two apart.
int32_t CSequenceInstance::FindTrackInstance(const SequencePathKey& path)
{
    const SequencePathMap<SequenceTrackInstance>::Element* found = m_trackInstances.Find(path);
    return found != nullptr ? found->value.instanceId : -1;
}

int32_t CSequenceInstance::FindParticleSystem(const SequencePathKey& path)
{
    const SequencePathMap<SequenceParticleSystem>::Element* found = m_particleSystems.Find(path);
    return found != nullptr ? found->value.systemId : -1;
}

// ---- the tables ---------------------------------------------------------------------

CSequenceManager::~CSequenceManager()
{
    // At program exit the collector is gone: what is left is freed with the
    // process. The tables read as empty afterwards, because rooms released
    // later at exit still ask for their elements' instances.
    MEM_FREE(m_sequences);
    MEM_FREE(m_instances);
    m_sequences = nullptr;
    m_instances = nullptr;
    m_sequenceCount = m_sequenceCapacity = 0;
    m_instanceCount = m_instanceCapacity = 0;
}

CSequence* CSequenceManager::CreateSequence()
{
    auto* sequence = new CSequence;
    sequence->m_index = TakeSlot(m_sequences, m_sequenceCount, m_sequenceCapacity, sequence);
    // A negative index means no slot was taken, so neither the table nor the collector knows the
    // object and a plain delete is right.
    if (sequence->m_index >= 0) return sequence;
    delete sequence;
    return nullptr;
}

CSequenceInstance* CSequenceManager::CreateInstance()
{
    auto* instance = new CSequenceInstance;
    instance->m_index = TakeSlot(m_instances, m_instanceCount, m_instanceCapacity, instance);
    if (instance->m_index >= 0) return instance;
    delete instance;
    return nullptr;
}

// Drops the current sequences and sizes the table for n to be placed by index. The count is set to
// n at once, which is why PlaceSequence does not raise it. For n of 0 one pointer is still
// allocated while the capacity stays 0, and the next CreateSequence grows it to 1.
void CSequenceManager::ResetSequences(int32_t n)
{
    ReleaseAll(m_sequences, m_sequenceCount, m_sequenceCapacity);
    m_sequenceCount = m_sequenceCapacity = n;
    m_sequences = static_cast<CSequence**>(MEM_ALLOC(sizeof(CSequence*) * size_t(n > 0 ? n : 1)));
}

// The index must lie below the n given to ResetSequences; it is not checked here.
void CSequenceManager::PlaceSequence(int32_t index, CSequence* sequence)
{
    m_sequences[index] = sequence;
    sequence->m_index = index;
    if (g_GCEnabled) GC_AddToRootContainer(sequence);
}

void CSequenceManager::DestroySequence(CSequence* sequence)
{
    // One that left the table already is no longer the table's to release.
    if (sequence == nullptr || !ContainsSequence(sequence)) return;
    for (int32_t i = 0; i < m_sequenceCapacity; ++i) {
        if (m_sequences[i] != sequence) continue;
        m_sequences[i] = nullptr;
        --m_sequenceCount;
        break;
    }
    if (g_GCEnabled) GC_ReleaseObject(sequence);
    else delete sequence;
}

// Takes an instance apart in a fixed order: driven instances, audio, particle systems, table slot,
// then the object itself. It stays in the table while destroy events run, so a lookup by index
// still finds it there.
void CSequenceManager::DestroyInstance(CSequenceInstance* instance)
{
    if (instance == nullptr) return;
    SequencePathMap<SequenceTrackInstance>::Element* driven = instance->m_trackInstances.Entries();
    for (int32_t i = 0; i < instance->m_trackInstances.Capacity(); ++i) {
        if (!driven[i].IsUsed()) continue;
        SequenceTrackInstance& entry = driven[i].value;
        if (CInstance* live = FindLiveInstance(entry.instanceId)) {
            // The flags and owner are cleared before destroyWithEvents, so event code sees an
            // instance that no sequence drives any more. Instances the entry does not own only
            // lose this link and live on in the room.
            live->m_Instflags &= ~kDrivenFlags;
            live->m_sequenceOwner = nullptr;
            if (entry.owned) Room_GetRunHooks().destroyWithEvents(live);
        }
        entry.instanceId = -1;
    }
    instance->ReleaseAudio();
    SequencePathMap<SequenceParticleSystem>::Element* systems = instance->m_particleSystems.Entries();
    for (int32_t i = 0; i < instance->m_particleSystems.Capacity(); ++i)
        if (systems[i].IsUsed() && systems[i].value.systemId != -1) ParticleSystem_Destroy(systems[i].value.systemId);
    // The keys are freed while the entries can still be walked, and the map is cleared right
    // after. Without the Clear, the destructor's own FreePathKeys would free the same keys a
    // second time.
    FreePathKeys(instance->m_particleSystems);
    instance->m_particleSystems.Clear();
    for (int32_t i = 0; i < m_instanceCapacity; ++i) {
        if (m_instances[i] != instance) continue;
        m_instances[i] = nullptr;
        --m_instanceCount;
        break;
    }
    if (g_GCEnabled) GC_ReleaseObject(instance);
    else delete instance;
}

// Walks the slots in index order, so with duplicate names the lowest index wins. A null name finds
// nothing, and unnamed sequences are passed over.
CSequence* CSequenceManager::FindSequenceByName(const char* name) const
{
    for (int32_t i = 0; name != nullptr && i < m_sequenceCapacity; ++i) {
        CSequence* sequence = m_sequences[i];
        if (sequence != nullptr && sequence->m_name != nullptr && std::strcmp(sequence->m_name, name) == 0) return sequence;
    }
    return nullptr;
}

CSequence* Sequence_FromArg(const RValue* args, int32_t n)
{
    const RValue* value = &args[n];
    // An object argument must be a sequence itself; any other kind gives null and is not tried as
    // a name or an index.
    if (Value_Kind(value) == VALUE_OBJECT) {
        ZBObjectBase* object = value->obj;
        return object != nullptr && object->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(object) : nullptr;
    }
    if (Value_Kind(value) == VALUE_STRING) return g_SequenceManager.FindSequenceByName(Value_GetStringText(value));
    // Bounded by the table's slots: an emptied slot below them is no
    // sequence, without the reader's range error.
    return g_SequenceManager.GetSequence(Arg_GetRef(args, n, REFTYPE_SEQUENCE, g_SequenceManager.m_sequenceCapacity, nullptr, false, false));
}

// Compares addresses only and never reads through p, so a pointer to an already freed sequence can
// be tested. Null matches an empty slot, which is why DestroySequence rules it out first.
bool CSequenceManager::ContainsSequence(const void* p) const
{
    for (int32_t i = 0; i < m_sequenceCapacity; ++i)
        if (m_sequences[i] == p) return true;
    return false;
}


// Releases the objects directly, without the steps of DestroyInstance: no events run, and driven
// instances and particle systems are not destroyed here.
void CSequenceManager::Clear()
{
    ReleaseAll(m_instances, m_instanceCount, m_instanceCapacity);
    ReleaseAll(m_sequences, m_sequenceCount, m_sequenceCapacity);
}

const char* Sequence_GetName(int32_t index)
{
    const CSequence* sequence = g_SequenceManager.GetSequence(index);
    return sequence != nullptr ? sequence->m_name : nullptr;
}

void Sequence_Shutdown()
{
    g_SequenceManager.Clear();
    g_AnimCurveManager.Clear();
}

// ---- rooms --------------------------------------------------------------------------

void AddRoomSequences(CRoom* room, const int32_t* indices, uint32_t count)
{
    // Returning before Layer_Create keeps a room without sequences from getting an empty extra
    // layer.
    if (count == 0) return;
    CLayer* layer = Layer_Create(room, 0, "Sequence", LAYER_KIND_ROOM);
    // The layer takes an id of the loaded range: later dynamic layers must
    // not take it again.
    Layer_SetMaxLoadedId(std::max(Layer_GetMaxLoadedId(), layer->m_id));
    for (uint32_t i = 0; i < count; ++i) {
        if (g_SequenceManager.GetSequence(indices[i]) == nullptr) continue;
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->m_seqId = indices[i];
        // Marks the element as not started; Sequence_StartElement fills in the real index.
        element->m_instanceId = -1;
        Layer_AddElement(room, layer, element, false);
    }
}

bool Sequence_StartElement(CRoom* room, CLayerSequenceElement* element)
{
    CSequenceInstance* instance = g_SequenceManager.CreateInstance();
    if (instance == nullptr) {
        RaiseScriptWarning("Couldn't create new sequence instance for layer element\n");
        return false;
    }
    // The starting state comes from the element, so a head position set there before the start is
    // kept. The speed is taken over only when the sequence exists.
    instance->m_sequenceIndex = element->m_seqId;
    instance->m_headPosition = element->m_headPosition;
    instance->m_elementID = element->m_id;
    if (CSequence* sequence = g_SequenceManager.GetSequence(element->m_seqId)) {
        GC_WriteBarrier(instance, sequence);
        instance->m_speedScale = element->m_imageSpeed;
    }
    room->AddSequenceElementId(element->m_id);
    element->m_instanceId = instance->m_index;
    // Runs last, when the element is registered with the room and knows its instance, so the
    // method called can reach both. The instance is not touched afterwards, since that method may
    // have stopped the element.
    g_SequenceManager.PerformInstanceEvent(instance, 0, 0);
    return true;
}

void Sequence_StopElement(CRoom* room, CLayerSequenceElement* element)
{
    // Rooms still running when a fatal error ends the process are released by
    // their static table after the instances' stores are gone: no events then.
    if (g_ProcessExiting) return;
    // Leaving the room's list first means a room event or update pass begun by the closing event
    // no longer reaches this element.
    if (room != nullptr) room->RemoveSequenceElementId(element->m_id);
    CSequenceInstance* instance = g_SequenceManager.GetInstance(element->m_instanceId);
    if (instance == nullptr) return;
    // The instance must still be in its table here, as its method runs with it as self. Only then
    // is it destroyed and the element's index reset.
    g_SequenceManager.PerformInstanceEvent(instance, 12, 0);
    g_SequenceManager.DestroyInstance(instance);
    element->m_instanceId = -1;
}

// ---- the step's pass ----------------------------------------------------------------

void UpdateRoomSequences(CRoom* room)
{
    if (room == nullptr) return;
    // Both lists are emptied before the pass, so they hold keyframes of this step only.
    Sequence_ClearPending();
    // By index: an update may start or stop elements of the room.
    for (size_t i = 0; i < room->m_sequenceElementIds.size(); ++i) {
        CLayerElement* element = Layer_FindElement(room, room->m_sequenceElementIds[i], nullptr);
        if (element != nullptr && element->m_type == ELEMENT_SEQUENCE) UpdateInstance(static_cast<CLayerSequenceElement*>(element), false);
    }
    // Delivery waits until the loop is over, so the handlers run against heads that have already
    // moved, not midway through the pass. Messages go out before moments.
    Sequence_DispatchMessages();
    Sequence_PerformMoments();
}

void UpdateInstance(CLayerSequenceElement* element, bool drawingPass)
{
    CSequenceInstance* instance = g_SequenceManager.GetInstance(element->m_instanceId);
    if (instance == nullptr) return;
    const bool playing = !instance->m_finished && !instance->m_paused;
    // A changed element is evaluated in any pass. An unchanged one is skipped in the drawing pass,
    // when finished, or when paused with its tree built; an instance paused before its first
    // update still gets through once to build its tracks.
    if (element->m_changed == 0 && (drawingPass || instance->m_finished || (instance->m_paused && instance->m_treeBuilt))) return;
    const double fps = Timing_GetFPS(&g_GameTiming);
    instance->m_wrapped = false;
    const int32_t layerId = element->m_layer != nullptr ? element->m_layer->m_id : -1;
    if (!instance->m_treeBuilt) {
        if (CSequence* sequence = g_SequenceManager.GetSequence(instance->m_sequenceIndex)) {
            const CSequenceEvalScope scope(sequence);
            Sequence_BuildInstanceTracks(instance, sequence->m_firstTrack, -1, -1, layerId);
            Sequence_BuildAudioEmitters(instance, sequence->m_firstTrack);
        }
        // Set even when no sequence was found, so the build is attempted just once per instance.
        instance->m_treeBuilt = true;
    }
    CSequence* sequence = g_SequenceManager.GetSequence(instance->m_sequenceIndex);
    if (sequence == nullptr) return;
    const CSequenceEvalScope scope(sequence);
    // Must be saved before the head moves: the stretch from here to the new position decides which
    // keyframes were crossed. If the head stays put, both are equal before wrapping.
    instance->m_lastHeadPosition = instance->m_headPosition;
    if (!drawingPass && playing) {
        float rate = sequence->m_playbackSpeed;
        if (sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) rate = float(double(rate) / fps);
        // At a playback speed of 30 per second and 60 fps the rate is 0.5. With speed scale 2 and
        // direction -1 the head moves by -1, from 10 to 9. Other speed types use the playback
        // speed as the amount per step.
        instance->m_headPosition += instance->m_speedScale * instance->m_headDirection * rate;
    }
    bool finishedNow = false, wrappedNow = false;
    // May rewrite both position and direction, so evaluation and keyframe collection below must
    // come after it. They also need the wrapped flag to know that the head did not run straight
    // from the last position to the new one.
    sequence->WrapHeadPosition(&instance->m_headPosition, &instance->m_headDirection, &finishedNow, &wrappedNow);
    instance->m_wrapped = wrappedNow;
    const GRMatrix matrix = ElementMatrix(sequence, element);
    Sequence_EvaluateNode(&g_SequenceManager, element, sequence, instance, &instance->m_evalRoot, instance, matrix.m, nullptr,
                          sequence->m_firstTrack, instance->m_headPosition, instance->m_lastHeadPosition, instance->m_headDirection, false);
    // A drawing pass or a paused instance can be re-evaluated after a change, but its head did not
    // advance, so no keyframes are queued for it.
    if (!drawingPass && playing) {
        Sequence_CollectMessages(instance, sequence, element->m_id, fps);
        Sequence_CollectMoments(instance, sequence, element->m_id, fps);
    }
    if (finishedNow) {
        instance->SetTrackInstancesInSequence(false);
        StopVoices(instance);
    }
    // Assigned on each full update, not only raised: if a changed element's head is back inside
    // the sequence, a finished instance counts as unfinished again and plays on in the next step.
    instance->m_finished = finishedNow;
    element->m_changed = 0;
}
