// Sequence instances, the tables that own sequences and instances, and the
// step's sequence pass that advances every instance's play head.
//
// Invariants:
//   - a table slot is null or holds the object whose index it is; a table
//     grows by doubling only when full; loaded sequences keep the slots of
//     their asset indices;
//   - an instance's evaluation tree is built only while its sequence is on
//     the evaluation path (pushed by the update).
#pragma once

#include <cstdint>

#include "platform/HashMap.h"
#include "sequence/Sequence_Main.h"
#include "sequence/Sequence_Tracks.h"

class CRoom;
struct CLayerSequenceElement;

struct SequenceAudioVoice {
    int32_t voice = -1; // -1: not playing
    int32_t startDirection = 0;
    int32_t emitter = -1;
};
struct SequenceTrackInstance {
    CInstanceTrackKey* key = nullptr;
    int32_t objectIndex = -1;
    int32_t instanceId = -1;
    bool owned = false; // created by the sequence
};
struct SequenceParticleSystem {
    CParticleTrackKey* key = nullptr;
    int32_t systemId = -1;
};

template <typename V> using SequencePathMap = CHashMap<SequencePathKey, V, SequencePathKeyTraits>;

class CSequenceInstance final : public CSequenceBaseClass {
public:
    CSequenceInstance();
    ~CSequenceInstance() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void ReleaseWeakRefs() override;

    void Pause();
    void Resume();
    // Marks or unmarks the instances the instance tracks drive as driven by
    // this sequence instance.
    void SetTrackInstancesInSequence(bool inSequence);
    // Stops every voice and frees every emitter the audio tracks made.
    void ReleaseAudio();
    // The instance or particle system made for the path as it stands; -1
    // for none.
    int32_t FindTrackInstance(const SequencePathKey& path);
    int32_t FindParticleSystem(const SequencePathKey& path);

    int32_t m_index = -1;
    TrackEvalNode* m_evalRoot = nullptr;
    int32_t m_sequenceIndex = -1;
    float m_headPosition = 0;
    float m_lastHeadPosition = 0;
    float m_headDirection = 1;
    float m_speedScale = 1;
    float m_volume = 1;
    bool m_paused = false;
    bool m_finished = false;
    bool m_treeBuilt = false;
    bool m_wrapped = false;
    int32_t m_elementID = -1;
    SequencePathMap<SequenceAudioVoice> m_audioVoices{8};
    SequencePathMap<SequenceTrackInstance> m_trackInstances{8};
    SequencePathMap<SequenceParticleSystem> m_particleSystems{8};
};

class CSequenceManager {
public:
    ~CSequenceManager();
    CSequence* GetSequence(int32_t index) const
    {
        return index >= 0 && index < m_sequenceCapacity ? m_sequences[index] : nullptr;
    }
    CSequenceInstance* GetInstance(int32_t index) const
    {
        return index >= 0 && index < m_instanceCapacity ? m_instances[index] : nullptr;
    }
    CSequence* CreateSequence();
    CSequenceInstance* CreateInstance();
    void DestroySequence(CSequence* sequence);
    void DestroyInstance(CSequenceInstance* instance);
    CSequence* FindSequenceByName(const char* name) const;
    bool ContainsSequence(const void* p) const;
    // Sets the sequence table to n empty slots (the sequence chunk).
    void ResetSequences(int32_t n);
    // Puts a sequence into a slot of the table (the reader's asset slots).
    void PlaceSequence(int32_t index, CSequence* sequence);
    // Runs the sequence's event member of (type, number) with the instance
    // as self: create 0/0, destroy 1/0, clean-up 12/0, step 3/0 to 3/2,
    // asynchronous 7/75, broadcast message 7/76.
    void PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t number);
    // Releases every sequence and instance and frees both tables.
    void Clear();

    CSequence** m_sequences = nullptr;
    CSequenceInstance** m_instances = nullptr;
    int32_t m_sequenceCount = 0, m_sequenceCapacity = 0;
    int32_t m_instanceCount = 0, m_instanceCapacity = 0;
};

extern CSequenceManager g_SequenceManager;

inline constexpr int32_t REFTYPE_SEQUENCE = 0x1000009;
// The sequence argument n names: a sequence object, a name (first in table
// order), or a sequence reference or index checked against the table;
// null for none.
CSequence* Sequence_FromArg(const RValue* args, int32_t n);

const char* Sequence_GetName(int32_t index);
// Appends every index that holds a sequence, in index order.
template <typename List> void Sequence_GetIds(List& list)
{
    for (int32_t i = 0; i < g_SequenceManager.m_sequenceCapacity; ++i)
        if (g_SequenceManager.m_sequences[i] != nullptr) list.push_back(i);
}
// Shutdown: both tables, then every curve.
void Sequence_Shutdown();

// The layer "Sequence" at depth 0 of a room that lists sequences, with an
// element for each listed index that names a sequence; the room start makes
// their instances.
void AddRoomSequences(CRoom* room, const int32_t* indices, uint32_t count);

// The step's sequence pass over the room's sequence elements.
void UpdateRoomSequences(CRoom* room);
// Advances (outside the drawing pass) and evaluates one element's instance.
void UpdateInstance(CLayerSequenceElement* element, bool drawingPass);

// Element start and stop (room start and end, layer built-ins): the
// element's instance is made, and destroyed.
bool Sequence_StartElement(CRoom* room, CLayerSequenceElement* element);
void Sequence_StopElement(CRoom* room, CLayerSequenceElement* element);

// The one-time builds of what an instance drives. Instance tracks: every
// key's instance is made (on the layer, or at depth 0 for -1), unless
// overrideObject is -3 (every object) or the key's object: then the key
// drives overrideValue instead, an instance id above 9999 or else an object
// whose instance is made at the next build, and an instance the sequence
// made for the key is destroyed. Audio tracks: an emitter for every key
// that names a sound.
void Sequence_BuildInstanceTracks(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack, int32_t overrideObject, int32_t overrideValue,
                                  int32_t layerId);
void Sequence_BuildAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack);

// ---- messages and moments -----------------------------------------------------------

// The message and moment keyframes the instance's head passed in its update,
// in play order, pending until the pass delivers them.
void Sequence_CollectMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
void Sequence_CollectMoments(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
// Empties both pending lists (the start of each sequence pass).
void Sequence_ClearPending();
// Every text of every pending message as a broadcast message: the
// sequences' event_broadcast_message methods, then the Other 76 event of
// the instances that exist now, with event_data a map {"event_type":
// "sequence event", "element_id", "message"} destroyed after.
void Sequence_DispatchMessages();
// Calls each pending moment's method with its sequence instance as self.
void Sequence_PerformMoments();
// The message keyframes a sprite's embedded sequence passed from `from` to
// `to`, pending for the step's sprite delivery ("sprite event").
void Sprite_CollectMessageEvents(const CSequence* spriteSequence, int64_t id, double fps, float speedScale, float direction, float from, float to);
void Sprite_DispatchMessages();
void Sprite_ClearMessages();
// The sequences' event member of (type, number) for every element of the
// room whose instance plays (neither paused nor finished), in list order.
void PerformRoomEvent(CRoom* room, int32_t type, int32_t number);
