// Sequence messages and moments: what a head collects in a step, in play
// order, and how the pass delivers it to the sequences' event methods with
// its event map; moments and event methods run with the instance as self.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "common/SequenceFixture.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Globals.h"
#include "sequence/Sequence_Instance.h"
#include "support/Support_Data_Structures.h"

namespace sequence_events_test {

// What a called method saw.
struct Call {
    ZBObjectBase* self;
    // The value of g_EventData during the call: the id of the event map for a message, -1 for a
    // step method or a moment.
    int32_t map;
    std::string eventType, message;
    // Stays -1 when the event map has no "element_id" entry or there is no map.
    double elementId;
};
// Shared by the recorder and the tests. SetUp empties it, and the tests that run several cases
// empty it again before each one, so the counts cover only the step under test.
std::vector<Call> s_calls;

// Gives an empty text when the key is absent or its value holds no text, so a missing entry fails
// a comparison instead of passing a null pointer to std::string.
std::string MapText(CDS_Map* map, const char* key)
{
    RValue name;
    Value_InitStringCopy(&name, key);
    const CDS_MapEntry* entry = map->Find(&name);
    // The search key can go before the entry is read, since the entry lies in the map and not in
    // the key.
    Value_Free(&name);
    const char* text = entry != nullptr ? Value_GetStringText(&entry->value) : nullptr;
    return text != nullptr ? text : "";
}

// Runs in place of a script method. It copies what it needs out of the event map at once, because
// the map is destroyed after the delivery and only its id could be kept.
void Record(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    // The texts and the element id start out as "nothing seen", so a call without event data is
    // recorded as well and can be counted.
    Call call{reinterpret_cast<ZBObjectBase*>(self), g_EventData, "", "", -1};
    if (CDS_Map* map = DsMap_Get(g_EventData)) {
        call.eventType = MapText(map, "event_type");
        call.message = MapText(map, "message");
        RValue key;
        Value_InitStringCopy(&key, "element_id");
        if (const CDS_MapEntry* entry = map->Find(&key)) call.elementId = Value_GetReal(&entry->value);
        Value_Free(&key);
    }
    s_calls.push_back(call);
}

// A method value that records its calls, bound to `bound` when given.
void SetRecorder(ZBObjectBase* holder, const char* member, ZBObjectBase* bound = nullptr)
{
    CScriptRef* method = JS_CreateFunctionObject(Record, 0, false);
    // Gives the method a self of its own, which lets a test check whether the caller's self or the
    // bound one wins.
    if (bound != nullptr) Value_InitObject(&method->m_boundSelf, bound);
    RValue value;
    Value_InitObject(&value, method);
    holder->SetMemberValue(member, &value, 0);
}

// Files one key holding the given texts, in their order, under channel 0 of a new message keyframe
// with length 0. The texts are copied with Sequence_CopyText into an array from MEM_ALLOC, and
// m_eventCount must match the size of that array.
CMessageEventKey* AddMessages(CSequence* sequence, float frame, const std::vector<const char*>& texts)
{
    auto* key = new CMessageEventKey;
    key->m_channel = 0;
    key->m_eventCount = int32_t(texts.size());
    key->m_events = static_cast<char**>(MEM_ALLOC(sizeof(char*) * texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) key->m_events[i] = Sequence_CopyText(texts[i]);
    KeyframeChannelMap* channels = KeyframeChannelMap_Create();
    channels->Insert(0, key);
    sequence->m_messageEventKeyframes->AddKeyframe(frame, 0, false, false, channels);
    return key;
}

class SequenceEvents : public testing::Test {
protected:
    void SetUp() override
    {
        s_calls.clear();
        // With speed 1 per frame, set below, one update moves the head by one frame: the first
        // goes from 0 to 1 and so passes a key at 0.5, the second goes from 1 to 2 and does not.
        Timing_SetFPS(&g_GameTiming, 60);
        // Makes a table of one slot. The sequence goes into slot 0, which is the id that Start
        // gives to its element.
        g_SequenceManager.ResetSequences(1);
        m_sequence = new CSequence;
        g_SequenceManager.PlaceSequence(0, m_sequence);
        m_sequence->m_length = 10;
        m_sequence->m_playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
        m_sequence->m_playbackSpeed = 1;
        // The running room is global and m_room dies with the fixture, so the old pointer is kept
        // for TearDown to put back.
        m_saved = g_RunRoom;
        g_RunRoom = &m_room;
    }
    void TearDown() override
    {
        g_RunRoom = m_saved;
        // The layers go first, so the elements are removed while the sequence they refer to is
        // still in its slot.
        m_room.RemoveAllLayers();
        g_SequenceManager.Clear();
        Timing_SetFPS(&g_GameTiming, 0);
    }
    // Puts a sequence element for slot 0 on a new layer and returns the instance that plays it.
    // Calling it twice without removing the layers would leave two instances in the room.
    CSequenceInstance* Start()
    {
        CLayer* layer = Layer_Create(&m_room, 0, "Sequence", LAYER_KIND_ROOM);
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->m_seqId = 0;
        // The element's id and instance id are read only after this call, once the element is part
        // of the room.
        Layer_AddElement(&m_room, layer, element, true);
        m_elementId = element->m_id;
        return g_SequenceManager.GetInstance(element->m_instanceId);
    }
    // The message texts in the order of the calls, which is the order of delivery.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const Call& call : s_calls) messages.push_back(call.message);
        return messages;
    }

    CRoom m_room;
    CRoom* m_saved = nullptr;
    CSequence* m_sequence = nullptr;
    int32_t m_elementId = -1;
};

TEST_F(SequenceEvents, EachTextOfAPassedKeyIsABroadcastWithItsOwnMap)
{
    AddMessages(m_sequence, 0.5f, {"one", "two", "three"});
    SetRecorder(m_sequence, "event_broadcast_message");
    CSequenceInstance* instance = Start();
    UpdateRoomSequences(&m_room);
    ASSERT_EQ(Messages(), (std::vector<std::string>{"one", "two", "three"}));
    for (const Call& call : s_calls) {
        // The sequence holds the method, but the instance playing it is self.
        EXPECT_EQ(call.self, instance);
        EXPECT_EQ(call.eventType, "sequence event");
        EXPECT_EQ(call.elementId, m_elementId);
        // The recorder kept only the map's id. Looking it up now finds nothing, although the map
        // was readable during the call.
        EXPECT_EQ(DsMap_Get(call.map), nullptr) << "destroyed after its delivery";
    }
    // The global is back at -1 after the pass, so later code sees no stale event map.
    EXPECT_EQ(g_EventData, -1);
    UpdateRoomSequences(&m_room);
    EXPECT_EQ(s_calls.size(), 3u) << "a key is delivered once";
}

TEST_F(SequenceEvents, KeysAreCollectedInPlayOrder)
{
    const struct {
        const char* title;
        float head, direction, speed;
        // One step from each head: 0.5 to 1.5 passes b at 1. 9.5 to 10.5 passes d at 9.8, wraps to
        // 0.5 in a length of 10 and passes a at 0. 3.5 back by 3 to 0.5 passes c at 3, then b at
        // 1, and stops short of a at 0.
        std::vector<std::string> want;
    } kCases[] = {
        {"forward inside", 0.5f, 1, 1, {"b"}},
        {"a loop wrapping collects the end, then the start", 9.5f, 1, 1, {"d", "a"}},
        {"backward collects high to low", 3.5f, -1, 3, {"c", "b"}},
    };
    m_sequence->m_loopMode = SEQUENCE_PLAY_LOOP;
    AddMessages(m_sequence, 0, {"a"});
    AddMessages(m_sequence, 1, {"b"});
    AddMessages(m_sequence, 3, {"c"});
    AddMessages(m_sequence, 9.8f, {"d"});
    SetRecorder(m_sequence, "event_broadcast_message");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        m_sequence->m_playbackSpeed = c.speed;
        CSequenceInstance* instance = Start();
        // Head and direction are set after Start, on the instance itself, so the case does not
        // depend on where a new instance begins.
        instance->m_headPosition = c.head;
        instance->m_headDirection = c.direction;
        s_calls.clear();
        UpdateRoomSequences(&m_room);
        EXPECT_EQ(Messages(), c.want);
        // Removes this case's instance. Left in the room, it would move and receive messages in
        // the next case too.
        m_room.RemoveAllLayers();
    }
}

// Both the update and the step event are tried while paused. After Resume only the step event is
// performed, so the head has not moved over the message at 0.5 and the single call must come from
// event_step.
TEST_F(SequenceEvents, APausedInstanceCollectsNothingAndRunsNoStepMethod)
{
    AddMessages(m_sequence, 0.5f, {"one"});
    SetRecorder(m_sequence, "event_broadcast_message");
    SetRecorder(m_sequence, "event_step");
    CSequenceInstance* instance = Start();
    instance->Pause();
    UpdateRoomSequences(&m_room);
    PerformRoomEvent(&m_room, 3, 0);
    EXPECT_TRUE(s_calls.empty());
    instance->Resume();
    PerformRoomEvent(&m_room, 3, 0);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].self, instance);
    EXPECT_EQ(s_calls[0].map, -1) << "only messages have event data";
}

TEST_F(SequenceEvents, EventMethodsRunByTypeAndNumber)
{
    const char* members[] = {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin", "event_step_end",
                             "event_async_system", "event_broadcast_message"};
    CSequenceInstance* instance = Start();
    // Pairs of event type and number with the member they must run. The last three pairs have no
    // member: 7/74 and 3/3 lie beside numbers that do, and type 2 has none here.
    const struct {
        int32_t type, number;
        const char* member; // null: nothing runs
    } kCases[] = {{0, 0, "event_create"},     {1, 0, "event_destroy"},      {12, 0, "event_clean_up"}, {3, 0, "event_step"},
                  {3, 1, "event_step_begin"}, {3, 2, "event_step_end"},     {7, 75, "event_async_system"},
                  {7, 76, "event_broadcast_message"}, {7, 74, nullptr}, {3, 3, nullptr}, {2, 0, nullptr}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.number);
        // Sets the members back to the real -1 that stands for "no method", so a recorder left by
        // the previous case cannot answer for this one.
        for (const char* member : members) {
            RValue none;
            Value_InitReal(&none, -1);
            m_sequence->SetMemberValue(member, &none, 0);
        }
        if (c.member != nullptr) SetRecorder(m_sequence, c.member);
        s_calls.clear();
        g_SequenceManager.PerformInstanceEvent(instance, c.type, c.number);
        EXPECT_EQ(s_calls.size(), c.member != nullptr ? 1u : 0u);
    }
}

TEST_F(SequenceEvents, AMomentBoundToAnotherStructRunsWithTheSequenceInstanceAsSelf)
{
    auto* key = new CMomentEventKey;
    key->m_channel = 0;
    // Bound to the method only to be ignored: self must come out as the playing instance and not
    // as this struct.
    CSequence other;
    SetRecorder(key, "event", &other);
    KeyframeChannelMap* channels = KeyframeChannelMap_Create();
    channels->Insert(0, key);
    // Frame 0.5 lies within the first step, from 0 to 1, so a single update runs the moment.
    m_sequence->m_momentKeyframes->AddKeyframe(0.5f, 0, false, false, channels);
    CSequenceInstance* instance = Start();
    UpdateRoomSequences(&m_room);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].self, instance);
    EXPECT_EQ(s_calls[0].map, -1);
}

// The sprite's sequence is in no slot and has no instance. Its messages reach the instance of
// another sequence that has a broadcast method, with the event type "sprite event".
TEST_F(SequenceEvents, ASpriteSequenceDeliversItsMessagesUntilTheListIsEmptied)
{
    SetRecorder(m_sequence, "event_broadcast_message");
    CSequenceInstance* listener = Start();
    CSequence sprite;
    sprite.m_length = 4;
    sprite.m_playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    AddMessages(&sprite, 1, {"step"});
    // The message sits at frame 1. The range 0.5 to 1.5 passes it and the range 2.5 to 3.5 does
    // not, so just the first element, 42, is reported and 43 never shows up.
    Sprite_CollectMessageEvents(&sprite, 42, 60, 1, 1, 0.5f, 1.5f);
    Sprite_CollectMessageEvents(&sprite, 43, 60, 1, 1, 2.5f, 3.5f);
    Sprite_DispatchMessages();
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].self, listener);
    EXPECT_EQ(s_calls[0].eventType, "sprite event");
    EXPECT_EQ(s_calls[0].elementId, 42);
    EXPECT_EQ(s_calls[0].message, "step");
    // With the list emptied, the second dispatch has nothing to deliver and the count stays at
    // one.
    Sprite_ClearMessages();
    Sprite_DispatchMessages();
    EXPECT_EQ(s_calls.size(), 1u);
}

} // namespace sequence_events_test
