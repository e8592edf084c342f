/*
 * Checks the text the state comparison prints for two saved states. Most tests build a room, save
 * it, change something and save again; FullState puts the frame and room header in front of each
 * save, and Report runs the comparison and returns the debug output. The last test skips saving
 * and compares two variable maps directly. Expected lines are matched with their full wording, so
 * a change to the report format has to be made here too.
 */
#include <gtest/gtest.h>

#include "code/Code_Variable.h"
#include "code/Code_VariableSlots.h"
#include "common/ConsoleCapture.h"
#include "multiplayer/Rollback_Diff.h"
#include "multiplayer/RollbackWorld.h"
#include "platform/HashMap.h"

namespace {

using RollbackDiffReport = RollbackWorld;

// The whole state as the listener saves it: frame, room, then instances.
std::vector<uint8_t> FullState(const SavedState& instances, uint64_t frame)
{
    // The header is 12 bytes: the frame number in the first 8, then 4 bytes for the room, left
    // zero in every state so that the room never differs.
    std::vector<uint8_t> bytes(12, 0);
    std::memcpy(bytes.data(), &frame, 8);
    bytes.insert(bytes.end(), instances.bytes.begin(), instances.bytes.end());
    return bytes;
}

// The capture has to exist before the comparison prints. Each call uses a new RollbackDiff, so
// nothing noted in one comparison can affect the next.
std::string Report(const std::vector<uint8_t>& base, const std::vector<uint8_t>& rollback)
{
    ConsoleCapture console;
    RollbackDiff context;
    RollbackState_Diff(&context, base.data(), int32_t(base.size()), rollback.data(), int32_t(rollback.size()));
    return console.Debug();
}

constexpr const char* kBegin = "============= Diff =============\n";
constexpr const char* kEnd = "=========== End Diff ===========\n";

TEST_F(RollbackDiffReport, IdenticalStatesPrintOnlyTheBanners)
{
    CInstance* hero = Make(0, 3);
    hero->SetMemberReal("rb_hp", 4, VALUE_FLAGS_ALL);
    const std::vector<uint8_t> state = FullState(Save(), 7);
    // With no differing byte, the position printed is the length of the state.
    EXPECT_EQ(Report(state, state), std::string(kBegin) + "Diff at byte position " + std::to_string(state.size()) + "\n" + kEnd);
}

TEST_F(RollbackDiffReport, DifferentInstanceCountsStopAtTheCount)
{
    Make(0, 1);
    const std::vector<uint8_t> one = FullState(Save(), 3);
    Make(1, 2);
    const std::vector<uint8_t> two = FullState(Save(), 3);
    const std::string report = Report(one, two);
    EXPECT_NE(report.find("Diff in number of instances: 1 != 2\n"), std::string::npos) << report;
    // Capital "Instance " starts a line about one instance, and does not match the lowercase
    // "instances" in the count line. Once the counts differ, no instance is compared.
    EXPECT_EQ(report.find("Instance "), std::string::npos) << report;
    EXPECT_EQ(report.find("Diff in current frame"), std::string::npos);
}

TEST_F(RollbackDiffReport, FieldsAndVariablesNameWhereTheyDiffer)
{
    CInstance* hero = Make(0, 1);
    // One struct is held by two members, so its change can be reached by two paths. It must be
    // reported under rb_first only.
    ZBObjectBase* shared = NewStruct();
    shared->SetMemberReal("hp", 1, VALUE_FLAGS_ALL);
    SetObject(hero, "rb_first", shared);
    SetObject(hero, "rb_second", shared);
    hero->SetMemberString("rb_name", "wren", VALUE_FLAGS_ALL);
    const std::vector<uint8_t> base = FullState(Save(), 5);
    hero->i_x = 2;
    shared->SetMemberReal("hp", 2, VALUE_FLAGS_ALL);
    hero->SetMemberString("rb_name", "kite", VALUE_FLAGS_ALL);
    const std::vector<uint8_t> rollback = FullState(Save(), 6);
    const std::string report = Report(base, rollback);
    EXPECT_NE(report.find("Diff in current frame: base: 5 rollback: 6\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Instance 0 (obj_hero) diff in i_x: 1.000000 2.000000\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Instance 0 (obj_hero) diff in varMap.rb_name: wren kite\n"), std::string::npos) << report;
    const std::string shared_line = "Instance 0 (obj_hero) diff in varMap.rb_first.varMap.hp: 1.000000 2.000000\n";
    const size_t at = report.find(shared_line);
    EXPECT_NE(at, std::string::npos) << report;
    EXPECT_EQ(report.find(" diff in varMap.rb_second", 0), std::string::npos) << "the shared struct is compared once";
    // Searching from one past the first match shows that the line is printed only once.
    EXPECT_EQ(report.find(shared_line, at + 1), std::string::npos);
}

TEST_F(RollbackDiffReport, RealsEqualInSinglePrecisionAreNotReported)
{
    CInstance* hero = Make(0);
    hero->SetMemberReal("rb_fine", 1.0, VALUE_FLAGS_ALL);
    const std::vector<uint8_t> base = FullState(Save(), 1);
    // As doubles the two values differ, so the saved bytes differ as well. Rounded to single
    // precision, whose step near 1 is about 1e-7, both are exactly 1, and no instance line may
    // appear.
    hero->SetMemberReal("rb_fine", 1.0 + 1e-12, VALUE_FLAGS_ALL);
    const std::vector<uint8_t> rollback = FullState(Save(), 1);
    const std::string report = Report(base, rollback);
    EXPECT_NE(report.find("Diff at byte position"), std::string::npos);
    EXPECT_EQ(report.find("Instance "), std::string::npos) << report;
}

TEST_F(RollbackDiffReport, EqualMapsInAnotherStorageOrderReportVariableIds)
{
    ZBObjectBase* probe = NewStruct();
    probe->SetMemberReal("rb_probe", 0, VALUE_FLAGS_ALL);
    // The capacity is read from a real map, so the test does not depend on a fixed table size.
    const int32_t capacity = probe->m_members->Capacity();
    // Two names whose slots share a home entry of maps of that capacity.
    const int32_t low = Variable_FindOrAddSlot("rb_order_low");
    std::string highName;
    // Names are added until one gets the slot exactly one capacity above the low one. With a
    // capacity of 8, slots 100 and 108 would both leave remainder 4. This relies on new names
    // taking consecutive slots.
    for (int i = 0; Variable_FindSlot(highName.c_str()) != low + capacity; ++i) {
        highName = "rb_order_high" + std::to_string(i);
        Variable_FindOrAddSlot(highName.c_str());
    }
    ZBObjectBase* a = NewStruct();
    ZBObjectBase* b = NewStruct();
    // Both maps get the same two entries in opposite order. The names compete for one home entry,
    // so the order of insertion decides which is stored first.
    a->SetMemberReal("rb_order_low", 1, VALUE_FLAGS_ALL);
    a->SetMemberReal(highName.c_str(), 2, VALUE_FLAGS_ALL);
    b->SetMemberReal(highName.c_str(), 2, VALUE_FLAGS_ALL);
    b->SetMemberReal("rb_order_low", 1, VALUE_FLAGS_ALL);
    // Had the map grown, the two slots would no longer share a home entry and the order would
    // prove nothing.
    ASSERT_EQ(a->m_members->Capacity(), capacity);
    ConsoleCapture console;
    RollbackDiff context;
    RollbackDiff_CompareVarMaps(&context, 0, "obj_hero", "varMap", a->m_members, b->m_members);
    EXPECT_NE(console.Debug().find("Instance 0 (obj_hero) diff in variable ids varMap.rb_order_low: " + std::to_string(low) +
                                   " " + std::to_string(low + capacity) + "\n"),
              std::string::npos)
        << console.Debug();
}

} // namespace
