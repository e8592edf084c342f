// The debugger's variable lists: which members go, and whether a variable
// goes by its id or by its name (the name threshold the description sets).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Variable.h"
#include "code/VariableWorld.h"
#include "debug/Debug_Data.h"
#include "debug/Debug_Link.h"
#include "debug/DebuggerClient.h"

namespace debug_variables_test {

using debugger_client::ReplyReader;

// Fills object slots, has the debugger's list writers serialise them into a growing buffer, and
// decodes the bytes again to compare them with the expected entries. The used part of the buffer
// is copied out and handed to a ReplyReader, which must consume it in the order it was written.
// The end-of-reply checks catch both extra and missing bytes, since the reader moves on even when
// it runs past the end. The name threshold and the variable format are globals shared by the
// tests, so the fixture puts them back after each one.
std::vector<uint8_t> BytesOf(const IBuffer& buffer) { return {buffer.m_pData, buffer.m_pData + buffer.m_UsedSize}; }

// {s32 id, or -1 and a name; a real value} entries, keyed "#id" or by name.
std::map<std::string, double> ReadList(ReplyReader& reply)
{
    std::map<std::string, double> entries;
    // A reply too short to hold the count reads as 0 and gives an empty map.
    const uint32_t count = reply.Word();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = reply.S32();
        // The first word alone decides the layout: -1 means a text follows, while any other value
        // is itself the id, so 5 becomes "#5" and no text is read.
        const std::string key = id == -1 ? reply.Text() : "#" + std::to_string(id);
        EXPECT_EQ(reply.Word(), uint32_t(VALUE_REAL)) << key;
        entries[key] = reply.F64();
    }
    return entries;
}

class DebugVariables : public VariableWorld {
protected:
    void SetUp() override
    {
        VariableWorld::SetUp();
        savedFormat = g_VariableNewFormat;
    }
    void TearDown() override
    {
        g_VariableNewFormat = savedFormat;
        // Goes back to zero rather than to a saved value, so a test that needs a threshold sets
        // its own.
        g_DebugNameThreshold = 0;
        Debug_ClearHandles();
        VariableWorld::TearDown();
    }
    bool savedFormat = false;
};

// The description lists the script-variable names up to the threshold; a
// global with a name at or above it goes by name, one the game made later
// without such a name by its index.
TEST_F(DebugVariables, GlobalsGoByIndexUnlessANameAtOrAboveTheThresholdExists)
{
    g_VariableNewFormat = true;
    const int32_t known = Variable_Instance_FindOrAdd("known_global");
    const int32_t named = Variable_Instance_FindOrAdd("named_global");
    // Lies above the threshold yet has no name, which the assertion below confirms, so it shows
    // that the threshold alone doesn't make an entry go by name.
    const int32_t unnamed = named + 1000;
    const int32_t method = Variable_Instance_FindOrAdd("a_method");
    const int32_t nothing = Variable_Instance_FindOrAdd("no_object");
    // Globals are expected with 100000 taken off their id, so 100005 would be listed as "#5"; a
    // smaller id would give a negative index.
    ASSERT_GE(known, 100000);
    ASSERT_GT(named, known);
    ASSERT_EQ(Variable_FindScriptName(unnamed), nullptr);
    // Set to the id of the named global itself, which tests the boundary: an id equal to the
    // threshold already goes by name.
    g_DebugNameThreshold = named;
    g_GlobalObject->SetSlotReal(known, 1.5, VALUE_FLAGS_ALL);
    g_GlobalObject->SetSlotReal(named, 2.5, VALUE_FLAGS_ALL);
    g_GlobalObject->SetSlotReal(unnamed, 3.5, VALUE_FLAGS_ALL);
    // This script reference, the null object and slot 7 below are all set but missing from the
    // expected map, so the list must leave them out.
    g_GlobalObject->SetSlotObject(method, ObjectBase_Allocate(1, int32_t(VALUE_UNSET), OBJECT_KIND_SCRIPTREF), VALUE_FLAGS_ALL);
    g_GlobalObject->SetSlotObject(nothing, nullptr, VALUE_FLAGS_ALL);
    g_GlobalObject->SetSlotReal(7, 3.0, VALUE_FLAGS_ALL); // a built-in's slot
    IBuffer out(256, BUFFER_GROW, 1);
    Debug_WriteRunState(&out, DEBUG_STATE_GLOBALS);
    ReplyReader reply(BytesOf(out), 0);
    const std::map<std::string, double> expected = {
        {"#" + std::to_string(known - 100000), 1.5}, {"named_global", 2.5}, {"#" + std::to_string(unnamed - 100000), 3.5}};
    EXPECT_EQ(ReadList(reply), expected);
    // Skipped without checking their values, only to reach the instance count that follows.
    for (int i = 0; i < 6; ++i) reply.Word(); // data-structure counts
    EXPECT_EQ(reply.Word(), 0u);             // instance list, not asked for
    EXPECT_TRUE(reply.AtEnd());

    IBuffer off(16, BUFFER_GROW, 1);
    // A list that is switched off still writes a zero count, which keeps a reader in step with
    // whatever comes next.
    Debug_WriteGlobals(&off, false);
    ReplyReader none(BytesOf(off), 0);
    EXPECT_EQ(none.Word(), 0u);
    EXPECT_TRUE(none.AtEnd());
}

TEST_F(DebugVariables, InstanceVariablesGoByIdBelowTheThresholdAndUnsetOnesNotAtAll)
{
    CInstance* instance = Created(0);
    const int32_t known = Variable_Instance_FindOrAdd("hp_known");
    const int32_t later = Variable_Instance_FindOrAdd("hp_later");
    const int32_t deleted = Variable_Instance_FindOrAdd("hp_deleted");
    ASSERT_GT(later, known);
    g_DebugNameThreshold = later;
    // Unlike a global, an instance variable is expected under its full id, with nothing
    // subtracted.
    AsObject(instance)->SetSlotReal(known, 1, VALUE_FLAGS_ALL);
    AsObject(instance)->SetSlotReal(later, 2, VALUE_FLAGS_ALL);
    // The slot exists but holds no value. Its id isn't below the threshold's by design of the
    // names alone, so the check rests on the kind: the entry must not appear under either form.
    Object_GetOrAddSlot(AsObject(instance), deleted)->kind = VALUE_UNSET;
    struct Case {
        bool enabled;
        std::map<std::string, double> expected;
    };
    const Case cases[] = {{true, {{"#" + std::to_string(known), 1}, {"hp_later", 2}}}, {false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        IBuffer out(64, BUFFER_GROW, 1);
        Debug_WriteInstanceVariables(&out, instance, c.enabled);
        ReplyReader reply(BytesOf(out), 0);
        EXPECT_EQ(ReadList(reply), c.expected);
        EXPECT_TRUE(reply.AtEnd());
    }
}

TEST_F(DebugVariables, AStructGoesWithItsPrototypesButNotTheSharedOnes)
{
    const auto member = [](ZBObjectBase* object, const char* name, double value) {
        object->SetSlotReal(Variable_Instance_FindOrAdd(name), value, VALUE_FLAGS_ALL);
    };
    ZBObjectBase* object = ObjectBase_Allocate(4, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    ZBObjectBase* parent = ObjectBase_Allocate(4, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    ZBObjectBase* method = ObjectBase_Allocate(4, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    ZBObjectBase* shared = ObjectBase_Allocate(4, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    member(object, "own", 1);
    member(parent, "inherited", 2);
    member(method, "of_the_method", 3);
    member(shared, "of_every_instance", 4);
    method->SetClassName("[[Method]]");
    shared->SetClassName("[[Instance]]");
    // Builds the chain object, parent, method, shared; only the first two may contribute members.
    object->m_prototype = parent;
    parent->m_prototype = method;
    method->m_prototype = shared;
    IBuffer out(64, BUFFER_GROW, 1);
    Debug_WriteObjectVariables(&out, object, true);
    ReplyReader reply(BytesOf(out), 0);
    std::map<std::string, double> members;
    // One count covers the struct's own and inherited members in a single flat list. Each entry
    // starts with its name, with no id word before it, so ReadList would misread this reply.
    const uint32_t count = reply.Word();
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = reply.Text();
        EXPECT_EQ(reply.Word(), uint32_t(VALUE_REAL));
        members[name] = reply.F64();
    }
    EXPECT_EQ(members, (std::map<std::string, double>{{"own", 1}, {"inherited", 2}}));
    EXPECT_TRUE(reply.AtEnd());
}

} // namespace debug_variables_test
