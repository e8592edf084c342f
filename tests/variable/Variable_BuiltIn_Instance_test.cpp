/*
 * Drives the built-in variables of an instance by name and compares each result with the raw
 * fields, flag bits and layer state of the same CInstance. The tests start from one instance of
 * object 0, held in `self`, and many poke its fields directly so that a getter or setter is tested
 * on a known state. Effects that wait, such as a depth change or a box recompute, are checked
 * twice: first as pending, then after the call that completes them, so the statement order within
 * a test matters. The last test walks the g_BuiltinVariables table instead and ties its float
 * fields to the getters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "BuiltinWorld.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectKinds.h"
#include "collision/Collision_Main.h"
#include "room/Room_Main.h"
#include "variable/Variable_BuiltIn_Accessors.h"

namespace {

using testing::HasSubstr;

class InstanceVariables : public BuiltinWorld {
protected:
    void SetUp() override
    {
        // The base world has to stand before the object name is loaded and the instance is made in
        // it.
        BuiltinWorld::SetUp();
        ObjectTable_LoadNames({"obj_a"});
        self = Make(0, 100, 50);
    }
    void TearDown() override
    {
        // A depth write puts the instance in this global list until a flush, so a test that stops
        // halfway would hand its entry on to the next one. It is emptied before the base class
        // tears down the world.
        InstanceArray_Clear(g_PendingDepthChanges);
        BuiltinWorld::TearDown();
    }
    CInstance* self = nullptr;
};

// Only indices 0 to 11 pick a slot of their own. Index 12, -1 and ARRAY_INDEX_NONE all fall back
// to slot 0, and no error is raised for them.
TEST_F(InstanceVariables, AlarmIndicesAboveElevenAndWithoutBracketsMeanAlarmZero)
{
    // Stored values are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. 1e10 does not fit in an
    // int32_t and ends up as INT32_MIN, not as the largest positive value.
    const struct {
        int32_t writeIndex;
        double value;
        int32_t alarm;
        int32_t stored;
    } rows[] = {
        {11, 5, 11, 5}, {12, 7, 0, 7}, {ARRAY_INDEX_NONE, 9, 0, 9}, {-1, 4, 0, 4}, {0, 2.9, 0, 2}, {0, -2.9, 0, -2}, {3, 1e10, 3, INT32_MIN},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(SetReal(self, "alarm", row.value, row.writeIndex));
        EXPECT_EQ(self->timer[row.alarm], row.stored) << row.writeIndex << " = " << row.value;
    }
    // Slots 0 and 11 hold different values so that the read at index 12 shows where it went: 6
    // comes from slot 0, while a clamp to the last slot would give 8.
    self->timer[0] = 6;
    self->timer[11] = 8;
    EXPECT_EQ(Real(self, "alarm"), 6) << "without brackets";
    EXPECT_EQ(Real(self, "alarm", 11), 8);
    EXPECT_EQ(Real(self, "alarm", 12), 6);
}

// Two conversions are in use. The nonzero test rounds first, so 0.5 becomes 0 and clears the flag
// while -1 sets it; the at-least-one test rejects negatives, so -3 clears timeline_loop although
// it is not zero.
TEST_F(InstanceVariables, FlagVariablesConvertWithTheirOwnTruthTest)
{
    const struct {
        const char* name;
        double value;
        uint32_t flag;
        bool set;
    } rows[] = {
        // nonzero: float-rounded, halves to even
        {"solid", 0.5, INSTANCE_SOLID, false},
        {"solid", -1, INSTANCE_SOLID, true},
        {"solid", 1.5, INSTANCE_SOLID, true},
        {"visible", 0.6, INSTANCE_VISIBLE, true},
        {"visible", 0.4, INSTANCE_VISIBLE, false},
        {"persistent", -0.6, INSTANCE_PERSISTENT, true},
        {"persistent", 0, INSTANCE_PERSISTENT, false},
        // at-least-one: rounded >= 1
        {"timeline_running", 0.7, INSTANCE_TIMELINE_RUNNING, true},
        {"timeline_running", 0.5, INSTANCE_TIMELINE_RUNNING, false},
        {"timeline_loop", 1.5, INSTANCE_TIMELINE_LOOP, true},
        {"timeline_loop", -3, INSTANCE_TIMELINE_LOOP, false},
    };
    // Rows run on the same instance without a reset. For visible, persistent and the two timeline
    // flags the clearing row follows a setting row, so it shows that the write really takes the
    // bit away.
    for (const auto& row : rows) {
        EXPECT_TRUE(SetReal(self, row.name, row.value));
        EXPECT_EQ((self->m_Instflags & row.flag) != 0, row.set) << row.name << " = " << row.value;
        // The read gives 1 or 0 from the bit and not the number written: persistent = -0.6 reads
        // back as 1.
        EXPECT_EQ(Real(self, row.name), row.set ? 1 : 0) << row.name;
    }
    EXPECT_TRUE(Set(self, "solid", kit::Str("1")));
    EXPECT_NE(self->m_Instflags & INSTANCE_SOLID, 0u) << "a string converts to a real";
    // New instances have this flag set, so the false written here has something to clear.
    EXPECT_TRUE(Set(self, "drawn_by_sequence", kit::Bool(false)));
    EXPECT_EQ(self->m_Instflags & INSTANCE_DRAWN_BY_SEQUENCE, 0u);
}

TEST_F(InstanceVariables, SolidMarksTheBoxAndUnsolidLeavesTheTreesUnlessTracked)
{
    // Cleared by hand so that the dirty bit found after the write can only come from the write.
    self->m_Instflags &= ~INSTANCE_BBOX_DIRTY;
    EXPECT_TRUE(SetReal(self, "solid", 1));
    EXPECT_NE(self->m_Instflags & INSTANCE_BBOX_DIRTY, 0u);

    // With this global set, an instance stays in the trees whether it is solid or not. The tree
    // bit is also set by hand, as the test is about when the write drops it.
    g_CollisionAllQueried = true;
    self->m_Instflags |= INSTANCE_IN_COLLISION_TREE;
    EXPECT_TRUE(SetReal(self, "solid", 0));
    EXPECT_NE(self->m_Instflags & INSTANCE_IN_COLLISION_TREE, 0u) << "every object is tracked";

    // The instance is already unsolid here, so the second write of 0 changes no solid bit. It
    // still has to take the instance out of the trees.
    g_CollisionAllQueried = false;
    EXPECT_TRUE(SetReal(self, "solid", 0));
    EXPECT_EQ(self->m_Instflags & INSTANCE_IN_COLLISION_TREE, 0u) << "untracked and not solid: out of the trees";
}

// collision_space is derived from two bits: 0 without INSTANCE_SECOND_TREE, 1 with it, and 2 when
// INSTANCE_UI_LAYER is set as well. INSTANCE_IN_COLLISION_TREE has no part in it, as the second
// row shows.
TEST_F(InstanceVariables, ReadOnlyFlagsAndTheCollisionSpace)
{
    const struct {
        uint32_t flags;
        double managed, inTree, space, inSequence;
    } rows[] = {
        {0, 0, 0, 0, 0},
        {INSTANCE_MANAGED | INSTANCE_IN_COLLISION_TREE, 1, 1, 0, 0},
        {INSTANCE_SECOND_TREE, 0, 0, 1, 0},
        {INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER | INSTANCE_SEQUENCE_DRIVEN, 0, 0, 2, 1},
    };
    for (const auto& row : rows) {
        // The whole flag word is replaced, not or-ed, so that bits from creation or from the row
        // before cannot leak into this row.
        self->m_Instflags = row.flags;
        EXPECT_EQ(Real(self, "managed"), row.managed) << row.flags;
        EXPECT_EQ(Real(self, "in_collision_tree"), row.inTree) << row.flags;
        EXPECT_EQ(Real(self, "collision_space"), row.space) << row.flags;
        EXPECT_EQ(Real(self, "in_sequence"), row.inSequence) << row.flags;
    }
    EXPECT_THAT(SetError(self, "managed", kit::Real(1)), HasSubstr("unable to set built in variable managed\n"));
}

TEST_F(InstanceVariables, IdentityReadsAsReferences)
{
    RValue id = Get(self, "id");
    EXPECT_EQ(id.kind, VALUE_REF);
    // The payload packs the reference type together with the number, so comparing it checks both
    // at once.
    EXPECT_EQ(id.payload, RefBits(REFTYPE_INSTANCE, self->i_id));
    RValue object = Get(self, "object_index");
    EXPECT_EQ(object.payload, RefBits(REFTYPE_OBJECT, 0));
    EXPECT_THAT(SetError(self, "object_index", kit::Real(1)), HasSubstr("unable to set built in variable object_index\n"));

    // A script struct can arrive where an instance is expected. The accessors must notice this and
    // answer without touching CInstance fields, since the object behind the cast pointer is no
    // instance.
    RValue plain;
    Value_NewStruct(&plain);
    Struct_MakePlain(&plain);
    // A fatal check, because the reads below mean nothing if the struct is not of the plain class.
    ASSERT_STREQ(plain.obj->m_class, "Object");
    RValue none = Get(reinterpret_cast<CInstance*>(plain.obj), "id");
    EXPECT_EQ(none.kind, VALUE_REAL) << "a plain struct has no id";
    EXPECT_EQ(none.real, -1);
    EXPECT_EQ(Get(reinterpret_cast<CInstance*>(plain.obj), "x").kind, VALUE_UNDEFINED) << "nor any instance field";
    // The write returns true although the same name reads as undefined, so a set on a plain struct
    // is not reported as an error.
    EXPECT_TRUE(Set(reinterpret_cast<CInstance*>(plain.obj), "x", kit::Real(3)));
}

// The path and time line state sits in a separate record that pPath points to, and the first write
// to one of these variables creates it. Until then the getters must answer from fixed defaults and
// not follow the null pointer.
TEST_F(InstanceVariables, PathAndTimeLineFieldsReadDefaultsUntilTheRecordIsMade)
{
    ASSERT_EQ(self->pPath, nullptr);
    const struct {
        const char* name;
        double withoutRecord;
    } defaults[] = {{"path_position", 0}, {"path_positionprevious", 0}, {"path_speed", 0}, {"path_scale", 1}, {"path_orientation", 0},
                    {"path_endaction", 0}, {"timeline_position", -1}, {"timeline_speed", -1}};
    for (const auto& row : defaults) EXPECT_EQ(Real(self, row.name), row.withoutRecord) << row.name;
    EXPECT_EQ(Get(self, "path_index").payload, RefBits(REFTYPE_PATH, -1));
    EXPECT_EQ(Get(self, "timeline_index").payload, RefBits(REFTYPE_TIMELINE, -1));

    // One write to path_speed creates the record for all of these variables, and some reads change
    // with it: path_scale goes from the default 1 to 0, and timeline_speed from -1 to 1.
    EXPECT_TRUE(SetReal(self, "path_speed", 2));
    ASSERT_NE(self->pPath, nullptr);
    EXPECT_EQ(Real(self, "path_scale"), 0) << "the new record's scale";
    EXPECT_EQ(Real(self, "timeline_speed"), 1);

    // Positions on the path are clamped to 0..1, so 1.5 reads 1 and -0.5 reads 0. The end action
    // is rounded with halves to even: 2.5 gives 2 and 3.5 gives 4. The time line position is kept
    // as written.
    const struct {
        const char* name;
        double value;
        double readBack;
    } writes[] = {{"path_position", 1.5, 1},   {"path_position", -0.5, 0}, {"path_positionprevious", 2, 1}, {"path_endaction", 2.5, 2},
                  {"path_endaction", 3.5, 4}, {"path_orientation", 45, 45}, {"timeline_position", 0.25, 0.25}};
    for (const auto& row : writes) {
        EXPECT_TRUE(SetReal(self, row.name, row.value));
        EXPECT_EQ(Real(self, row.name), row.readBack) << row.name << " = " << row.value;
    }
    // The running flag is set and the position is still 0.25 from the last row above, so the
    // checks after the index write show that choosing another time line resets neither. The index
    // itself rounds, 3.5 to 4.
    self->m_Instflags |= INSTANCE_TIMELINE_RUNNING;
    EXPECT_TRUE(SetReal(self, "timeline_index", 3.5));
    EXPECT_EQ(Get(self, "timeline_index").payload, RefBits(REFTYPE_TIMELINE, 4));
    EXPECT_EQ(Real(self, "timeline_position"), 0.25) << "a new time line keeps the position";
    EXPECT_EQ(Real(self, "timeline_running"), 1);
}

// image_single is a view of the frame and the animation speed together. Writing a negative value
// sets the speed to 1 and leaves the frame; writing 3 sets frame 3 and speed 0. It reads -1 while
// the image animates and the frame number while it stands still.
TEST_F(InstanceVariables, ImageSingleHoldsAFrameAndANegativeOneLetsItRun)
{
    SetSprites({5});
    self->SetSprite(0);
    self->i_imageindex = 2;
    EXPECT_EQ(Real(self, "image_single"), -1) << "animating";
    EXPECT_TRUE(SetReal(self, "image_single", -1));
    EXPECT_EQ(self->i_imagespeed, 1);
    EXPECT_EQ(self->i_imageindex, 2) << "the frame is kept";
    // A nonzero carry is planted so that the 0 found below proves the write clears it. A leftover
    // fraction would belong to a frame that is no longer shown.
    self->i_imageWrapCarry = 0.5f;
    EXPECT_TRUE(SetReal(self, "image_single", 3));
    EXPECT_EQ(self->i_imageindex, 3);
    EXPECT_EQ(self->i_imagespeed, 0);
    EXPECT_EQ(self->i_imageWrapCarry, 0);
    EXPECT_EQ(Real(self, "image_single"), 3);
}

// The sprite has 2 frames, yet 7.5 is stored and read back unchanged. The setter does drop the
// wrap carry, since that goes with the old index.
TEST_F(InstanceVariables, ImageIndexIsNotWrappedByTheWrite)
{
    SetSprites({2});
    self->SetSprite(0);
    self->i_imageWrapCarry = 0.25f;
    EXPECT_TRUE(SetReal(self, "image_index", 7.5));
    EXPECT_EQ(Real(self, "image_index"), 7.5);
    EXPECT_EQ(self->i_imageWrapCarry, 0);
    EXPECT_EQ(Real(self, "image_number"), 2);
}

TEST_F(InstanceVariables, DrawingFieldsAndTheirErrors)
{
    // All 32 bits are set here; read through a signed integer the same bits would come back as -1.
    EXPECT_TRUE(SetReal(self, "image_blend", 4294967295.0));
    EXPECT_EQ(Real(self, "image_blend"), 4294967295.0) << "read unsigned";
    EXPECT_EQ(self->m_Instflags & INSTANCE_SIMPLE_DRAW, 0u);
    // The simple-draw flag needs a blend of 0xFFFFFF and an alpha of 1 together. The blend alone
    // does not bring it back while alpha is 0.5, and the later alpha write does.
    EXPECT_TRUE(SetReal(self, "image_blend", 0xFFFFFF));
    EXPECT_TRUE(SetReal(self, "image_alpha", 0.5));
    EXPECT_EQ(self->m_Instflags & INSTANCE_SIMPLE_DRAW, 0u);
    EXPECT_TRUE(SetReal(self, "image_alpha", 1));
    EXPECT_NE(self->m_Instflags & INSTANCE_SIMPLE_DRAW, 0u) << "the simple-draw flag follows alpha";

    EXPECT_TRUE(SetReal(self, "image_xscale", -2));
    EXPECT_EQ(Real(self, "image_xscale"), -2);
    // Starts as true so that the check for false passes only if the setter itself returned false,
    // besides raising the error. The angle must also keep its old value.
    bool done = true;
    const std::string error = Raised([&] { done = SetReal(self, "image_angle", std::nan("")); });
    EXPECT_THAT(error, HasSubstr("Attempting to set image angle to NaN"));
    EXPECT_FALSE(done);
    EXPECT_EQ(Real(self, "image_angle"), 0);
}

// Sizes and origins are multiplied by the scale of their axis and keep its sign: 32 * 1.5 = 48
// across and 16 * -2 = -32 down, with offsets 8 * 1.5 = 12 and 4 * -2 = -8.
TEST_F(InstanceVariables, SpriteMeasuresAreScaledAndZeroWithoutASprite)
{
    self->SetSprite(-1);
    for (const char* name : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset"}) EXPECT_EQ(Real(self, name), 0) << name;
    SetSprites({1});
    sprites[0].m_width = 32;
    sprites[0].m_height = 16;
    sprites[0].m_xorigin = 8;
    sprites[0].m_yorigin = 4;
    self->SetSprite(0);
    self->i_imagescalex = 1.5f;
    self->i_imagescaley = -2;
    EXPECT_EQ(Real(self, "sprite_width"), 48);
    EXPECT_EQ(Real(self, "sprite_height"), -32);
    EXPECT_EQ(Real(self, "sprite_xoffset"), 12);
    EXPECT_EQ(Real(self, "sprite_yoffset"), -8);
}

TEST_F(InstanceVariables, SpriteAndMaskTakeSpriteReferencesAndNoneMeansNoSprite)
{
    // Two sprites with 3 and 4 frames, so 0 and 1 are valid indices and 2 is the first one
    // refused.
    SetSprites({3, 4});
    EXPECT_TRUE(Set(self, "sprite_index", kit::Ref(REFTYPE_SPRITE, 1)));
    EXPECT_EQ(self->i_spriteindex, 1);
    EXPECT_EQ(Get(self, "sprite_index").payload, RefBits(REFTYPE_SPRITE, 1));
    EXPECT_TRUE(SetReal(self, "mask_index", 0));
    EXPECT_EQ(Get(self, "mask_index").payload, RefBits(REFTYPE_SPRITE, 0));

    // An empty string from SetError means that no error was raised. -1 is accepted as no sprite,
    // both as a plain real and inside a sprite reference.
    EXPECT_EQ(SetError(self, "mask_index", kit::Real(-1)), "") << "what mask_index reads when unset can be written back";
    EXPECT_EQ(self->i_maskindex, -1);
    EXPECT_EQ(SetError(self, "sprite_index", kit::Ref(REFTYPE_SPRITE, -1)), "");
    EXPECT_EQ(self->i_spriteindex, -1);

    EXPECT_THAT(SetError(self, "sprite_index", kit::Real(2)), HasSubstr("invalid reference to (sprite) - requested 2 max is 2"));
    // Number 0 would be a valid sprite, so this error comes from the reference type alone.
    EXPECT_THAT(SetError(self, "sprite_index", kit::Ref(REFTYPE_ROOM, 0)), HasSubstr("incorrect type"));
}

// A depth write does not move the instance at once. It queues the instance, and UpdateActiveLists
// later moves it to a layer at the last depth written: 100 is overtaken by 150.5, and the layer is
// made at 150.
TEST_F(InstanceVariables, DepthWritesQueueOnceAndTheFlushMovesToADynamicLayer)
{
    CLayer* layer = Layer_Create(&room, 0, nullptr, LAYER_KIND_ROOM);
    Layer_AddInstanceToLayer(&room, layer, self, 0);
    EXPECT_TRUE(SetReal(self, "depth", 0));
    EXPECT_EQ(g_PendingDepthChanges.count, 0) << "the same depth queues nothing";
    EXPECT_TRUE(SetReal(self, "depth", 100));
    EXPECT_TRUE(SetReal(self, "depth", 150.5));
    EXPECT_EQ(g_PendingDepthChanges.count, 1) << "once however often it changes";
    EXPECT_EQ(self->m_layerId, layer->m_id) << "the move waits for the flush";

    UpdateActiveLists();
    EXPECT_EQ(g_PendingDepthChanges.count, 0);
    // The layer is looked up by the id now stored in the instance, since the flush chose it. The
    // fatal check guards the reads through the pointer.
    const CLayer* moved = Layer_Find(&room, self->m_layerId);
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->m_dynamic);
    EXPECT_EQ(moved->m_depth, 150);
    EXPECT_EQ(Get(self, "layer").payload, RefBits(REFTYPE_LAYER, -1)) << "a dynamic layer is not named";
}

// The pending list refers to instances, so one that is released with a change still queued must be
// taken out, or the next flush would work on an instance that is gone.
TEST_F(InstanceVariables, ReleasedInstancesLeaveTheDepthList)
{
    EXPECT_TRUE(SetReal(self, "depth", 10));
    ASSERT_EQ(g_PendingDepthChanges.count, 1);
    Run_ForgetInstance(self);
    EXPECT_EQ(g_PendingDepthChanges.count, 0);
}

// The refusal has to come before anything is queued: the depth still reads as the layer's -50 and
// the pending list stays empty.
TEST_F(InstanceVariables, DepthOnAUiLayerIsRefused)
{
    CLayer* ui = Layer_Create(&room, -50, nullptr, LAYER_KIND_UI);
    Layer_AddInstanceToLayer(&room, ui, self, 0);
    bool done = true;
    EXPECT_THAT(Raised([&] { done = SetReal(self, "depth", 5); }), HasSubstr("Can't set depth on instance on ui layers"));
    EXPECT_FALSE(done);
    EXPECT_EQ(Real(self, "depth"), -50);
    EXPECT_EQ(g_PendingDepthChanges.count, 0);
}

// Unlike depth, a layer write moves the instance immediately, and the element counts show it
// leaving the old layer each time. Being on a UI layer also switches its collision space to 2.
TEST_F(InstanceVariables, LayerWritesMoveTheInstanceAndUnknownIdsLeaveItOnNone)
{
    CLayer* ground = Layer_Create(&room, 200, nullptr, LAYER_KIND_ROOM);
    CLayer* ui = Layer_Create(&room, -10, nullptr, LAYER_KIND_UI_SCREEN);
    EXPECT_EQ(Get(self, "layer").payload, RefBits(REFTYPE_LAYER, -1));

    EXPECT_TRUE(Set(self, "layer", kit::Ref(REFTYPE_LAYER, ground->m_id)));
    EXPECT_EQ(Get(self, "layer").payload, RefBits(REFTYPE_LAYER, ground->m_id));
    EXPECT_EQ(Real(self, "depth"), 200) << "the layer's depth";
    EXPECT_EQ(Real(self, "on_ui_layer"), 0);

    EXPECT_TRUE(Set(self, "layer", kit::Ref(REFTYPE_LAYER, ui->m_id)));
    EXPECT_EQ(ground->m_elementCount, 0);
    EXPECT_EQ(Real(self, "on_ui_layer"), 1);
    EXPECT_EQ(Real(self, "collision_space"), 2);

    // A plain real is taken as a layer id too. No layer has id 99, so the instance leaves its old
    // layer and loses all three layer bits; m_layerId keeps the 99, but the variable reads as -1.
    EXPECT_TRUE(SetReal(self, "layer", 99));
    EXPECT_EQ(self->m_Instflags & (INSTANCE_ON_LAYER | INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER), 0u);
    EXPECT_EQ(self->m_layerId, 99);
    EXPECT_EQ(ui->m_elementCount, 0);
    EXPECT_EQ(Get(self, "layer").payload, RefBits(REFTYPE_LAYER, -1));
}

TEST_F(InstanceVariables, SequenceInstanceIsTheOwnerObjectOrUndefined)
{
    EXPECT_EQ(Get(self, "sequence_instance").kind, VALUE_UNDEFINED);
    RValue owner;
    Value_NewStruct(&owner);
    self->m_sequenceOwner = owner.obj;
    const RValue read = Get(self, "sequence_instance");
    EXPECT_EQ(read.kind, VALUE_OBJECT);
    EXPECT_EQ(read.obj, owner.obj);
    // The instance lives until TearDown, longer than the local owner value, so the borrowed
    // pointer is taken back first.
    self->m_sequenceOwner = nullptr;
    EXPECT_EQ(Real(self, "drawn_by_sequence"), 1) << "new instances are drawn by their sequence";
}

// Speed and direction are one pair and hspeed and vspeed the other, and a write to either side
// recomputes the other. With y growing downward, (3, -4) has length 5 and points up to the right
// at about 53.13 degrees; speed 10 along that direction gives hspeed 6.
TEST_F(InstanceVariables, MotionWritesKeepSpeedAndDirectionInStep)
{
    EXPECT_TRUE(SetReal(self, "direction", -90));
    EXPECT_EQ(Real(self, "direction"), 270);
    EXPECT_TRUE(SetReal(self, "hspeed", 3));
    EXPECT_TRUE(SetReal(self, "vspeed", -4));
    EXPECT_EQ(Real(self, "speed"), 5);
    EXPECT_NEAR(Real(self, "direction"), 53.1301, 1e-4);
    EXPECT_TRUE(SetReal(self, "speed", 10));
    EXPECT_NEAR(Real(self, "hspeed"), 6, 1e-5);

    // 0.1 has no exact binary form, so its float and double versions differ. That makes it a good
    // probe: the read must equal the widened float, not the double that was written.
    const struct {
        const char* name;
        float CInstance::*field;
    } plain[] = {{"xprevious", &CInstance::i_xprevious}, {"yprevious", &CInstance::i_yprevious}, {"xstart", &CInstance::i_xstart},
                 {"ystart", &CInstance::i_ystart},       {"friction", &CInstance::i_friction},   {"gravity", &CInstance::i_gravity},
                 {"gravity_direction", &CInstance::i_gravitydir}, {"image_speed", &CInstance::i_imagespeed}};
    for (const auto& row : plain) {
        EXPECT_TRUE(SetReal(self, row.name, 0.1));
        EXPECT_EQ(self->*row.field, 0.1f) << row.name << " stores a float";
        EXPECT_EQ(Real(self, row.name), double(0.1f)) << row.name;
    }
}

TEST_F(InstanceVariables, PositionWritesMarkTheBoxAndBoxReadsRecomputeIt)
{
    SetSprites({1});
    sprites[0].m_bbox = {0, 0, 15, 15};
    sprites[0].m_xorigin = sprites[0].m_yorigin = 8;
    sprites[0].m_width = sprites[0].m_height = 16;
    self->SetSprite(0);
    // Computes the box at the old position and marks it clean, so that a stale box would be
    // noticed if the writes below did not mark it dirty.
    Compute_BoundingBox(self, false);
    self->m_Instflags &= ~INSTANCE_BBOX_DIRTY;

    EXPECT_TRUE(SetReal(self, "x", 200));
    EXPECT_TRUE(SetReal(self, "y", 60));
    EXPECT_EQ(Real(self, "x"), 200);
    EXPECT_NE(self->m_Instflags & INSTANCE_BBOX_DIRTY, 0u);
    // The first box read does the recompute, and the reads after it use the result. Left is 200 -
    // 8 = 192; right is 200 - 8 + 15 + 1 = 208, one past the last pixel of the mask. Top and
    // bottom follow in the same way from y = 60.
    EXPECT_EQ(Real(self, "bbox_left"), 192);
    EXPECT_EQ(self->m_Instflags & INSTANCE_BBOX_DIRTY, 0u) << "recomputed by the read";
    EXPECT_EQ(Real(self, "bbox_top"), 52);
    EXPECT_EQ(Real(self, "bbox_right"), 208);
    EXPECT_EQ(Real(self, "bbox_bottom"), 68);
}

// The interpreter reads a built-in with a float field straight from it:
// each such getter must read exactly its field, and a getter bound later
// takes the field away (or brings its own).
TEST_F(InstanceVariables, AFloatFieldIsWhatItsGetterReads)
{
    int32_t withField = 0;
    for (int32_t id = 0; id < g_FirstGlobalBuiltin; ++id) {
        float CInstance::*field = g_BuiltinVariables[id].floatField;
        if (field == nullptr) continue;
        ++withField;
        // Each id gets its own value, 0.1 plus the id, so a getter that reads some other field
        // than the one in its table entry gives a wrong number.
        self->*field = 0.1f + float(id);
        RValue out;
        Value_InitUnset(&out);
        EXPECT_TRUE(g_BuiltinVariables[id].getter(self, ARRAY_INDEX_NONE, &out)) << g_BuiltinVariables[id].name;
        EXPECT_EQ(Value_Kind(&out), uint32_t(VALUE_REAL)) << g_BuiltinVariables[id].name;
        EXPECT_EQ(out.real, double(0.1f + float(id))) << g_BuiltinVariables[id].name;
    }
    // Pins the number of entries with a float field, so the loop cannot pass by finding none.
    // Giving a field to one more variable means changing this count.
    EXPECT_EQ(withField, 19);
    const int32_t x = Variable_BuiltIn_Find("x");
    EXPECT_EQ(g_BuiltinVariables[Variable_BuiltIn_Find("bbox_left")].floatField, nullptr);
    // After a new getter is bound the field must be null, or a direct read would return i_x and
    // bypass the 7 given here.
    Variable_BuiltIn_Bind("x", [](CInstance*, int32_t, RValue* out) { return Variable_ResultReal(out, 7); });
    EXPECT_EQ(g_BuiltinVariables[x].floatField, nullptr);
    // The table is global, so the real getter is bound again for the tests that follow, and it
    // brings its field back.
    Variable_BuiltIn_Bind("x", GV_X);
    EXPECT_EQ(g_BuiltinVariables[x].floatField, &CInstance::i_x);
}

} // namespace
