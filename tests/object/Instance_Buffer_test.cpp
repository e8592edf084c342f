/*
 * Writes instances with WriteToBuffer and checks both the raw bytes at fixed offsets and the
 * instance that ReadFromBuffer rebuilds from them. The record has a fixed part, a flag at 176 for
 * an optional path block, then the layer id and the member count, so those two move when a path is
 * present. The reading tests go through ReadBack, which does the whole round trip, except the one
 * that damages the member count first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../code/TestModule.h"
#include "MotionWorld.h"
#include "buffer/IBuffer.h"
#include "code/Code_Value.h"
#include "common/ScriptErrorCapture.h"

namespace {

class InstanceBufferRecord : public MotionWorld {
protected:
    template <typename T> static T At(const IBuffer& buffer, uint32_t offset)
    {
        // Copying the bytes avoids reading a T through a pointer that may not be aligned for it.
        // The offset isn't checked, so it must lie within the bytes written.
        T value;
        std::memcpy(&value, buffer.m_pAlignedData + offset, sizeof(T));
        return value;
    }
    // A fresh instance as the room's reader makes one.
    CInstance* Blank()
    {
        // The new instance is entered in the fixture's made list; callers get a plain pointer and
        // don't delete it.
        CInstance* instance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
        made.push_back(instance);
        return instance;
    }
    // The instance's record written and read back into a fresh instance.
    CInstance* ReadBack(CInstance* source, bool relink, uint32_t blankFlags = 0)
    {
        IBuffer buffer(0, BUFFER_GROW, 1);
        source->WriteToBuffer(&buffer);
        // Writing leaves the position at the end of the record, so it goes back to the start
        // before reading.
        buffer.Seek(0, 0);
        CInstance* back = Blank();
        // The flags are set before the read, so a test can see which bits of the target survive
        // it.
        back->m_Instflags |= blankFlags;
        back->ReadFromBuffer(&buffer, relink);
        // The reader must use up exactly what the writer produced. A field handled on one side
        // only shows up here even when the values compared later happen to match.
        EXPECT_EQ(buffer.m_Position, buffer.m_UsedSize);
        return back;
    }
};

TEST_F(InstanceBufferRecord, FieldsAtTheirOffsetsWithoutAPathBlock)
{
    CInstance* i = Make(0, 100, 50);
    // Alarm 11 ends up in the four bytes at 172, directly before the path flag at 176, so it pins
    // down the end of the alarms.
    i->SetAlarm(11, 9);
    i->m_layerId = 77;
    IBuffer buffer(0, BUFFER_GROW, 1);
    i->WriteToBuffer(&buffer);
    // Without a path the layer id is at 180 and the member count at 184; that count is 0, so
    // nothing follows it and the record ends at 184 + 4 = 188.
    EXPECT_EQ(buffer.m_UsedSize, 188u);
    EXPECT_EQ(At<int32_t>(buffer, 0), 100000);
    EXPECT_EQ(At<uint32_t>(buffer, 4), i->m_Instflags);
    EXPECT_EQ(At<int32_t>(buffer, 8), 0);
    EXPECT_EQ(At<float>(buffer, 52), 100);
    EXPECT_EQ(At<float>(buffer, 104), 92);  // left
    EXPECT_EQ(At<float>(buffer, 108), 108); // right
    EXPECT_EQ(At<float>(buffer, 112), 42);  // top
    EXPECT_EQ(At<float>(buffer, 116), 58);  // bottom
    EXPECT_EQ(At<int32_t>(buffer, 124), 1); // visible
    EXPECT_EQ(At<int32_t>(buffer, 172), 9);
    EXPECT_EQ(At<int32_t>(buffer, 176), 0);
    EXPECT_EQ(At<int32_t>(buffer, 180), 77);
    EXPECT_EQ(At<int32_t>(buffer, 184), 0);
}

TEST_F(InstanceBufferRecord, PathBlockMovesTheLayerIdTo232)
{
    CInstance* i = Make(0, 100, 50);
    i->SetPathIndex(4);
    i->SetTimelineSpeed(0.5f);
    i->m_layerId = 77;
    IBuffer buffer(0, BUFFER_GROW, 1);
    i->WriteToBuffer(&buffer);
    EXPECT_EQ(At<int32_t>(buffer, 176), 1);
    EXPECT_EQ(At<int32_t>(buffer, 180), 4);
    // The last four bytes of the block. It runs from 180 to 231, 52 bytes in all, which pushes the
    // layer id from 180 to 180 + 52 = 232.
    EXPECT_EQ(At<float>(buffer, 228), 0.5f);
    EXPECT_EQ(At<int32_t>(buffer, 232), 77);
}

TEST_F(InstanceBufferRecord, AStaleBoxIsRecomputedBeforeWriting)
{
    CInstance* i = Boxed(100, 50);
    // The move leaves the box of (100, 50) in place, from 92 to 108 and 42 to 58. The record must
    // hold the new one instead: left 10 - 8 = 2 and bottom 10 + 8 = 18.
    i->SetPosition(10, 10);
    IBuffer buffer(0, BUFFER_GROW, 1);
    i->WriteToBuffer(&buffer);
    EXPECT_EQ(At<float>(buffer, 104), 2);
    EXPECT_EQ(At<float>(buffer, 116), 18);
}

TEST_F(InstanceBufferRecord, RoundTripWithMembersAndPath)
{
    CInstance* i = Make(0, 100, 50);
    i->SetSpeed(3);
    i->SetImageXScale(2);
    i->SetAlarm(3, 40);
    i->SetPathIndex(2);
    i->SetPathPosition(0.75f);
    i->m_layerId = 5;
    // One number and one string member, so that both kinds of value pass through the member part
    // of the record.
    const RValue real = {{.real = 2.5}, 0, VALUE_REAL};
    i->SetSlotValue(100003, &real, VALUE_FLAGS_ALL);
    i->SetSlotString(100004, "name", VALUE_FLAGS_ALL);
    CInstance* back = ReadBack(i, true);
    EXPECT_EQ(back->i_id, i->i_id);
    EXPECT_EQ(back->m_object, i->m_object);
    EXPECT_EQ(back->i_speed, 3);
    EXPECT_EQ(back->i_hspeed, 3);
    EXPECT_EQ(back->i_imagescalex, 2);
    EXPECT_EQ(back->GetAlarm(3), 40);
    ASSERT_NE(back->pPath, nullptr);
    EXPECT_EQ(back->pPath->i_pathindex, 2);
    EXPECT_EQ(back->pPath->i_pathposition, 0.75f);
    EXPECT_EQ(back->m_layerId, 5);
    EXPECT_EQ(back->i_lastImageNumber, -1);
    // Writing recomputes a stale source box, so the box compared here already fits the x scale of
    // 2.
    for (int e = 0; e < 4; ++e) EXPECT_EQ(back->i_bbox[e], i->i_bbox[e]) << e;
    EXPECT_EQ(back->FindSlot(100003)->real, 2.5);
    EXPECT_STREQ(Value_GetStringText(back->FindSlot(100004)), "name");
    // With relink true the read instance joins the instance list of its object, next to the
    // source.
    const auto listed = ListOf(i->m_object->m_instances);
    EXPECT_NE(std::find(listed.begin(), listed.end(), back), listed.end());
}

TEST_F(InstanceBufferRecord, ReadingKeepsTheLayerBitOfTheInstanceReadInto)
{
    CInstance* i = Make(0, 1, 2);
    i->m_Instflags |= INSTANCE_ON_LAYER;
    // The bit is set in the record but not in the target, and stays clear; below it is the other
    // way round, and stays set. The record's own bit has no say in either case.
    EXPECT_EQ(ReadBack(i, false)->m_Instflags & INSTANCE_ON_LAYER, 0u);
    i->m_Instflags &= ~INSTANCE_ON_LAYER;
    EXPECT_NE(ReadBack(i, false, INSTANCE_ON_LAYER)->m_Instflags & INSTANCE_ON_LAYER, 0u);
}

TEST_F(InstanceBufferRecord, ADeactivatedRecordStaysOutOfTheObjectLists)
{
    CInstance* i = Make(0, 1, 2);
    i->m_Instflags |= INSTANCE_DEACTIVATED;
    // Relinking is asked for here too, but the deactivated flag that comes with the record keeps
    // the instance off the list.
    CInstance* back = ReadBack(i, true);
    EXPECT_NE(back->m_Instflags & INSTANCE_DEACTIVATED, 0u);
    const auto listed = ListOf(i->m_object->m_instances);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), back), listed.end());
}

TEST_F(InstanceBufferRecord, AMemberCountBeyondTheBytesLeftIsRefused)
{
    TestRun_Reset(true);
    Variable_InitNames(0, 0);
    CInstance* i = Make(0, 1, 2);
    IBuffer buffer(0, BUFFER_GROW, 1);
    i->WriteToBuffer(&buffer);
    // 184 is the member count of a record without a path. The huge count replaces the 0 there
    // while no member bytes follow it.
    buffer.Seek(0, 184);
    Buffer_WriteS32(&buffer, 0x7FFFFFFF);
    buffer.Seek(0, 0);
    CInstance* back = Blank();
    EXPECT_EQ(ScriptError_Capture([&] { back->ReadFromBuffer(&buffer, false); }), "Save game format has changed");
    // The error must come before a member is stored. A member table that was not even created
    // counts as empty.
    EXPECT_EQ(back->m_members != nullptr ? back->m_members->Used() : 0, 0);
    TestRun_Reset(false);
}

} // namespace
