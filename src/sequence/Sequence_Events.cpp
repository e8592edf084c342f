// Messages and moments of sequences and of sequence-timed sprites: the keys
// a head passed in a step, collected while the instances update and
// delivered after, and the sequences' event methods.
#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "code/ObjectKinds.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "sequence/Sequence_Instance.h"
#include "support/Support_Data_Structures.h"

namespace {

// Keyframes a head passed, each with who passed it; filled in play order.
template <typename Owner> struct PendingKeyframes {
    struct Entry {
        CKeyframe* keyframe;
        Owner owner;
    };
    Entry* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Append(CKeyframe* keyframe, Owner owner)
    {
        if (count == capacity) {
            capacity = capacity == 0 ? 1 : capacity * 2;
            items = static_cast<Entry*>(MEM_REALLOC(items, sizeof(Entry) * size_t(capacity)));
        }
        items[count++] = {keyframe, owner};
    }
};

PendingKeyframes<int64_t> s_messages;
PendingKeyframes<CSequenceInstance*> s_moments;
PendingKeyframes<int64_t> s_spriteMessages;

// How a head ran through a store in one step.
struct HeadRun {
    float speedScale, direction, from, to;
    bool wrapped;
};

// Appends the keyframes of the store the head crossed, run by run in play
// order.
template <typename Owner>
void CollectCrossed(const IKeyframeStore* store, const CSequence* sequence, const HeadRun& run, double fps, PendingKeyframes<Owner>& list,
                    Owner owner)
{
    if (sequence == nullptr || store == nullptr || store->GetKeyframeCount() == 0) return;
    float rate = sequence->m_playbackSpeed;
    if (sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) rate = float(double(rate) / fps);
    if (run.speedScale != 0) rate *= run.speedScale;
    float direction = run.direction;
    if (rate < 0) {
        rate = -rate;
        direction = -direction;
    }
    int32_t first[2], last[2];
    if (!store->FindCrossedKeyframes(sequence->m_loopMode, 1 / rate, sequence->m_length, run.from, run.to, direction, first, last, true,
                                     run.wrapped))
        return;
    for (int32_t r = 0; r < 2; ++r) {
        if (first[r] == -1) continue;
        const int32_t step = last[r] < first[r] ? -1 : 1;
        for (int32_t i = first[r];; i += step) {
            list.Append(store->At(i), owner);
            if (i == last[r]) break;
        }
    }
}

HeadRun RunOf(const CSequenceInstance* instance)
{
    return {instance->m_speedScale, instance->m_headDirection, instance->m_lastHeadPosition, instance->m_headPosition, instance->m_wrapped};
}

// Calls a method value with the sequence instance as self (and other),
// whatever it was bound to; anything else is skipped.
void CallWithSelf(const RValue* value, CSequenceInstance* self)
{
    if (value == nullptr) return;
    CScriptRef* method = Method_FromValue(*value);
    if (method == nullptr) return;
    Value_InitUnset(&method->m_boundSelf);
    RValue result;
    Value_InitUnset(&result);
    Method_CallFunctionObject(AsInstance(self), AsInstance(self), result, method, 0, nullptr);
    Value_Free(&result);
}

// The event member a (type, number) runs; null for none.
const char* EventMember(int32_t type, int32_t number)
{
    static constexpr struct {
        int32_t type, number, member;
    } kEvents[] = {{0, 0, 0}, {1, 0, 1}, {12, 0, 2}, {3, 0, 3}, {3, 1, 4}, {3, 2, 5}, {7, 75, 6}, {7, 76, 7}};
    for (const auto& e : kEvents)
        if (e.type == type && e.number == number) return kSequenceEventMembers[e.member];
    return nullptr;
}

// Each text of each pending message as a broadcast message, with its event
// map current while the handlers run.
void Deliver(PendingKeyframes<int64_t>& list, const char* eventType)
{
    for (int32_t i = 0; i < list.count; ++i) {
        CKeyframe* keyframe = list.items[i].keyframe;
        const auto* key = keyframe != nullptr ? static_cast<const CMessageEventKey*>(keyframe->FirstKey()) : nullptr;
        if (key == nullptr) continue;
        for (int32_t k = 0; k < key->m_eventCount; ++k) {
            g_EventData = CreateDsMap(3, "event_type", 0.0, eventType, "element_id", double(list.items[i].owner), nullptr, "message", 0.0,
                                      key->m_events[k]);
            PerformRoomEvent(g_RunRoom, EVENT_OTHER, kOtherBroadcastMessage);
            ObjectLists_FirePass(EVENT_OTHER, kOtherBroadcastMessage);
            DsMap_DestroyAt(g_EventData);
            g_EventData = -1;
        }
    }
}

} // namespace

void Sequence_CollectMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps)
{
    if (sequence != nullptr) CollectCrossed(sequence->m_messageEventKeyframes, sequence, RunOf(instance), fps, s_messages, int64_t(elementId));
}

void Sequence_CollectMoments(CSequenceInstance* instance, CSequence* sequence, int32_t, double fps)
{
    if (sequence != nullptr) CollectCrossed(sequence->m_momentKeyframes, sequence, RunOf(instance), fps, s_moments, instance);
}

void Sequence_ClearPending()
{
    s_messages.count = 0;
    s_moments.count = 0;
}

void Sequence_DispatchMessages() { Deliver(s_messages, "sequence event"); }

void Sequence_PerformMoments()
{
    for (int32_t i = 0; i < s_moments.count; ++i) {
        CKeyframe* keyframe = s_moments.items[i].keyframe;
        CSequenceInstance* instance = s_moments.items[i].owner;
        if (keyframe == nullptr || instance == nullptr) continue;
        if (CTrackKeyBase* key = keyframe->FirstKey()) CallWithSelf(key->FindMember("event"), instance);
    }
}

void Sprite_CollectMessageEvents(const CSequence* spriteSequence, int64_t id, double fps, float speedScale, float direction, float from, float to)
{
    if (spriteSequence == nullptr) return;
    CollectCrossed(spriteSequence->m_messageEventKeyframes, spriteSequence, {speedScale, direction, from, to, false}, fps, s_spriteMessages, id);
}

void Sprite_DispatchMessages() { Deliver(s_spriteMessages, "sprite event"); }

void Sprite_ClearMessages() { s_spriteMessages.count = 0; }

void CSequenceManager::PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t number)
{
    const char* member = EventMember(type, number);
    CSequence* sequence = instance != nullptr ? GetSequence(instance->m_sequenceIndex) : nullptr;
    if (member != nullptr && sequence != nullptr) CallWithSelf(sequence->FindMember(member), instance);
}

void PerformRoomEvent(CRoom* room, int32_t type, int32_t number)
{
    if (room == nullptr || EventMember(type, number) == nullptr) return;
    // By index: a method may start or stop elements of the room.
    for (size_t i = 0; i < room->m_sequenceElementIds.size(); ++i) {
        CLayerElement* element = Layer_FindElement(room, room->m_sequenceElementIds[i], nullptr);
        if (element == nullptr || element->m_type != ELEMENT_SEQUENCE) continue;
        CSequenceInstance* instance = g_SequenceManager.GetInstance(static_cast<CLayerSequenceElement*>(element)->m_instanceId);
        if (instance != nullptr && !instance->m_paused && !instance->m_finished) g_SequenceManager.PerformInstanceEvent(instance, type, number);
    }
}
