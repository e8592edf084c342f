/*
 * Saves the managed instances of a small room to bytes, loads them back, and checks both the exact
 * layout and the room that results. The writer tests step through the bytes with a StateCursor,
 * whose reads must follow the order and widths of the format. The reader tests change the room
 * between Save and Load, or feed in hand-made or shortened streams. Objects in a stream are named
 * by RefID, id or ordinal instead of address, and much of what is checked here is how those names
 * are turned back into the right objects.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "code/Code_Array.h"
#include "code/Code_Variable.h"
#include "multiplayer/RollbackErrors.h"
#include "multiplayer/RollbackWorld.h"
#include "object/Object_Class.h"

namespace {

using RollbackWriter = RollbackWorld;
class RollbackReader : public RollbackWorld {
protected:
    // A hero whose saved state names a coin that is gone from the room.
    struct HeroNamingAGoneCoin {
        CInstance* hero;
        int32_t coinId;
        SavedState state;
    };

    // The state is taken while both instances live and the coin goes afterwards. The coin is
    // therefore handed back as an id, while the hero's pointer stays usable.
    HeroNamingAGoneCoin SaveHeroNamingACoinThenRemoveIt()
    {
        CInstance* hero = Make(0);
        CInstance* coin = Make(1);
        SetObject(hero, "rb_target", coin);
        HeroNamingAGoneCoin saved{hero, coin->i_id, Save()};
        Remove(coin);
        return saved;
    }
};

// The members of the first instance record: name and kind word of each.
std::vector<std::pair<std::string, uint32_t>> MemberKinds(const SavedState& state, StateCursor* cursor)
{
    // A member is its name, a kind word and a payload. Real payloads are 8 bytes and are stepped
    // over; at another kind the loop stops with the cursor on that payload, so the list may be
    // shorter than the count.
    const int32_t count = cursor->Take<int32_t>();
    std::vector<std::pair<std::string, uint32_t>> members;
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = cursor->Text();
        members.emplace_back(name, cursor->Take<uint32_t>());
        if (members.back().second != VALUE_REAL) break; // the caller reads the payload
        cursor->Skip(8);
    }
    (void)state;
    return members;
}

TEST_F(RollbackWriter, ARoomWithoutManagedInstancesWritesNone)
{
    Make(2); // not managed
    const SavedState state = Save();
    // The four zero bytes are an instance count of 0. The id list also begins with its count, so
    // it holds a single 0 instead of being empty.
    EXPECT_EQ(state.bytes, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(state.ids, std::vector<int32_t>{0});
}

TEST_F(RollbackWriter, OnlyLiveManagedInstancesAreSavedInTheOrderTheyWereAdded)
{
    CInstance* first = Make(0);
    CInstance* gone = Make(1);
    Make(2);
    CInstance* queued = Make(1);
    CInstance* last = Make(1);
    gone->m_Instflags |= INSTANCE_DESTROYED;
    queued->m_Instflags |= INSTANCE_DESTROY_QUEUED;
    // Two instances pass: the destroyed, the queued and the unmanaged one are left out. The
    // leading 2 is the count, and the ids follow in creation order.
    EXPECT_EQ(Save().ids, (std::vector<int32_t>{2, first->i_id, last->i_id}));
}

TEST_F(RollbackWriter, ASharedStructIsWrittenOnceThenReferredTo)
{
    CInstance* hero = Make(0);
    ZBObjectBase* shared = NewStruct();
    shared->SetMemberReal("hp", 3, VALUE_FLAGS_ALL);
    // The struct holds itself, so a writer that did not note it before writing its members would
    // never finish.
    SetObject(shared, "itself", shared);
    SetObject(hero, "rb_first", shared);
    SetObject(hero, "rb_second", shared);
    const SavedState state = Save();
    StateCursor cursor(state.bytes, kFirstMemberCountAt);
    ASSERT_EQ(cursor.Take<int32_t>(), 2);
    // The first member: a new struct with RefID 0 and its two members.
    EXPECT_EQ(cursor.Text(), "rb_first");
    EXPECT_EQ(cursor.Take<uint32_t>(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(cursor.Take<int32_t>(), 0); // not null
    EXPECT_EQ(cursor.Take<int32_t>(), OBJECT_KIND_STRUCT);
    // The byte says what follows: REFERENCE_NEW is followed by a RefID and the members,
    // REFERENCE_BACK by the RefID alone.
    EXPECT_EQ(cursor.Take<uint8_t>(), REFERENCE_NEW);
    EXPECT_EQ(cursor.Take<int32_t>(), 0);
    ASSERT_EQ(cursor.Take<int32_t>(), 2);
    // Its members in slot order: "hp" was named before "itself".
    EXPECT_EQ(cursor.Text(), "hp");
    EXPECT_EQ(cursor.Take<uint32_t>(), uint32_t(VALUE_REAL));
    EXPECT_EQ(cursor.Take<double>(), 3.0);
    EXPECT_EQ(cursor.Text(), "itself");
    EXPECT_EQ(cursor.Take<uint32_t>(), uint32_t(VALUE_OBJECT));
    // Steps over the not-null word and the object kind, 4 bytes each.
    cursor.Skip(8);
    EXPECT_EQ(cursor.Take<uint8_t>(), REFERENCE_BACK) << "a struct holding itself";
    EXPECT_EQ(cursor.Take<int32_t>(), 0);
    // The second member: only the back-reference.
    EXPECT_EQ(cursor.Text(), "rb_second");
    // The kind word, then the same 8 bytes as above.
    cursor.Skip(4 + 8);
    EXPECT_EQ(cursor.Take<uint8_t>(), REFERENCE_BACK);
    EXPECT_EQ(cursor.Take<int32_t>(), 0);
}

TEST_F(RollbackWriter, InstancesInValuesAreReferencesNeverCopies)
{
    CInstance* hero = Make(0);
    CInstance* coin = Make(1);
    SetObject(hero, "rb_target", coin);
    SetObject(hero, "rb_me", hero);
    const SavedState state = Save();
    StateCursor cursor(state.bytes, kFirstMemberCountAt);
    ASSERT_EQ(cursor.Take<int32_t>(), 2);
    EXPECT_EQ(cursor.Text(), "rb_target");
    // Steps over the value's kind word and the not-null word to reach the object kind.
    cursor.Skip(4 + 4);
    EXPECT_EQ(cursor.Take<int32_t>(), OBJECT_KIND_INSTANCE);
    EXPECT_EQ(cursor.Take<int32_t>(), coin->i_id);
    EXPECT_EQ(cursor.Take<int32_t>(), 1);
    EXPECT_EQ(cursor.Text(), "rb_me");
    cursor.Skip(4 + 4 + 4);
    // -1 stands where another instance would have its id, so the reference does not depend on the
    // hero's own id.
    EXPECT_EQ(cursor.Take<int32_t>(), -1) << "the instance being written";

    RollbackSerializer context;
    IBuffer buffer(16, BUFFER_GROW, 1);
    EXPECT_TRUE(RollbackState_WriteObjectRef(&context, &buffer, hero, hero));
    // An object that refers to itself takes this one byte, with no RefID behind it, as the
    // position of 1 shows.
    EXPECT_EQ(buffer.m_pAlignedData[0], REFERENCE_SELF);
    EXPECT_EQ(buffer.m_Position, 1u);
}

TEST_F(RollbackWriter, ReferencesBecomeOrdinalsOrUndefined)
{
    // Takes ordinal 0, so the hero gets 1 and a correct ordinal cannot be mistaken for a default
    // of 0.
    Make(1);
    CInstance* hero = Make(0);
    CInstance* scenery = Make(2);
    hero->SetMemberRef("rb_ref_hero", (int64_t(REFTYPE_INSTANCE) << 32) | uint32_t(hero->i_id), VALUE_FLAGS_ALL);
    hero->SetMemberRef("rb_ref_scenery", (int64_t(REFTYPE_INSTANCE) << 32) | uint32_t(scenery->i_id), VALUE_FLAGS_ALL);
    hero->SetMemberRef("rb_ref_sprite", (int64_t(REFTYPE_SPRITE) << 32) | 4u, VALUE_FLAGS_ALL);
    const SavedState state = Save();
    // The coin's record has no members: skip it to the hero's.
    StateCursor cursor(state.bytes, kFirstMemberCountAt + 4 + 190);
    ASSERT_EQ(cursor.Take<int32_t>(), 3);
    EXPECT_EQ(cursor.Text(), "rb_ref_hero");
    EXPECT_EQ(cursor.Take<uint32_t>(), uint32_t(VALUE_REF));
    EXPECT_EQ(cursor.Take<int32_t>(), 1) << "the hero's ordinal";
    EXPECT_EQ(cursor.Text(), "rb_ref_scenery");
    // An undefined value has no payload, so the next member's name follows its kind word directly.
    EXPECT_EQ(cursor.Take<uint32_t>(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(cursor.Text(), "rb_ref_sprite");
    EXPECT_EQ(cursor.Take<uint32_t>(), uint32_t(VALUE_UNDEFINED));

    // Preferences have no instance table: the index stays.
    RollbackSerializer prefs;
    IBuffer buffer(16, BUFFER_GROW, 1);
    RValue sprite;
    Value_InitUndefined(&sprite);
    Value_AssignRef(&sprite, REFTYPE_SPRITE, 4);
    RollbackState_WriteValue(&prefs, &buffer, nullptr, &sprite);
    std::vector<uint8_t> bytes(buffer.m_pAlignedData, buffer.m_pAlignedData + buffer.m_Position);
    StateCursor value(bytes, 0);
    EXPECT_EQ(value.Take<uint32_t>(), uint32_t(VALUE_REF));
    EXPECT_EQ(value.Take<int32_t>(), 4);
}

TEST_F(RollbackWriter, MembersComeInSlotOrderWithoutUnsetOnes)
{
    CInstance* hero = Make(0);
    // The names are not in alphabetical order, so sorting by name would not pass for slot order.
    const char* names[] = {"rb_order_c", "rb_order_a", "rb_order_gone", "rb_order_b"};
    for (const char* name : names) hero->SetMemberReal(name, 1, VALUE_FLAGS_ALL);
    // The variable keeps its slot, but an unset value must be left out of both the members and
    // their count, giving 3 instead of 4.
    hero->FindMember("rb_order_gone")->kind = VALUE_UNSET;
    const SavedState state = Save();
    StateCursor cursor(state.bytes, kFirstMemberCountAt);
    const auto members = MemberKinds(state, &cursor);
    ASSERT_EQ(members.size(), 3u);
    std::vector<int32_t> slots;
    for (const auto& [name, kind] : members) slots.push_back(Variable_FindSlot(name.c_str()));
    EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end()));
    EXPECT_EQ(std::count_if(members.begin(), members.end(), [](const auto& m) { return m.first == "rb_order_gone"; }), 0);
}

TEST_F(RollbackWriter, BoolsAreRealsWithTheirKindAndVectorsAreRefused)
{
    CInstance* hero = Make(0);
    hero->SetMemberBool("rb_flag", true, VALUE_FLAGS_ALL);
    const SavedState state = Save();
    // The 4 bytes are the member count, which is not checked here.
    StateCursor cursor(state.bytes, kFirstMemberCountAt + 4);
    EXPECT_EQ(cursor.Text(), "rb_flag");
    EXPECT_EQ(cursor.Take<uint32_t>(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(cursor.Take<double>(), 1.0);

    RValue vector = {};
    // The kind alone decides the refusal, so the vector's contents can stay zero.
    vector.kind = VALUE_VEC3;
    hero->SetMemberValue("rb_vector", &vector, VALUE_FLAGS_ALL);
    EXPECT_EQ(Rollback_ErrorText([] { Save(); }), "Can't serialize RValue with kind=4 (vec3).");
}

TEST_F(RollbackReader, SaveLoadAndSaveAgainGiveTheSameBytes)
{
    CInstance* hero = Make(0, 12.5f);
    CInstance* coin = Make(1, -3);
    coin->timer[4] = 9;
    hero->SetMemberString("rb_name", "wren", VALUE_FLAGS_ALL);
    const double reals[] = {1, 2, 3};
    RValue array;
    Value_InitUndefined(&array);
    Array_CreateFromReals(&array, reals, 3);
    hero->SetMemberValue("rb_list", &array, VALUE_FLAGS_ALL);
    coin->SetMemberValue("rb_list", &array, VALUE_FLAGS_ALL);
    // Lets go of the local hold. Both members must have taken their own for the shared array to
    // live on until Save.
    Value_Free(&array);
    ZBObjectBase* bag = NewStruct();
    // Needs more than 32 bits, so a value cut to an int would come back as 0.
    bag->SetMemberInt64("rb_gold", int64_t(1) << 40, VALUE_FLAGS_ALL);
    SetObject(hero, "rb_bag", bag);
    // The hero and the coin point at each other, one through an object value and the other through
    // a reference, so both forms have to find an instance from another record.
    SetObject(coin, "rb_owner", hero);
    hero->SetMemberRef("rb_coin", (int64_t(REFTYPE_INSTANCE) << 32) | uint32_t(coin->i_id), VALUE_FLAGS_ALL);
    const SavedState before = Save();

    hero->i_x = 99;
    hero->SetMemberString("rb_name", "changed", VALUE_FLAGS_ALL);
    coin->timer[4] = 0;
    ASSERT_TRUE(Load(before));
    EXPECT_EQ(hero->i_x, 12.5f);
    EXPECT_STREQ(Value_GetStringText(hero->FindMember("rb_name")), "wren");
    EXPECT_EQ(hero->FindMember("rb_list")->arr, coin->FindMember("rb_list")->arr) << "the array is shared again";
    // The state holds an ordinal; the load turns it back into the full reference, with the type in
    // the upper half and the id in the lower.
    EXPECT_EQ(hero->FindMember("rb_coin")->payload, (uint64_t(REFTYPE_INSTANCE) << 32) | uint32_t(coin->i_id));
    EXPECT_EQ(coin->FindMember("rb_owner")->obj, hero);
    // The load makes new structs and arrays, but the stream numbers them by order of appearance,
    // so the bytes still match.
    EXPECT_EQ(Save().bytes, before.bytes);
}

TEST_F(RollbackReader, InstancesTheStateDoesNotNameAreDestroyedUnlessQueuedEarlier)
{
    CInstance* hero = Make(0);
    const SavedState state = Save();
    CInstance* late = Make(1);
    CInstance* queued = Make(1);
    queued->m_Instflags |= INSTANCE_DESTROY_QUEUED;
    queued->m_destroyFrame = 4;
    CInstance* queuedLater = Make(1);
    queuedLater->m_Instflags |= INSTANCE_DESTROY_QUEUED;
    queuedLater->m_destroyFrame = 6;
    CInstance* unmanaged = Make(2);
    // The load happens at frame 5. The instance queued at 4 was already on its way out and is left
    // alone, while the one queued at 6 belongs to a later frame and is destroyed like the one made
    // after the save.
    Run_SetRollbackFrame(5);
    ASSERT_TRUE(Load(state));
    EXPECT_EQ(late->m_Instflags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_RUN), INSTANCE_DESTROYED) << "no destroy event";
    EXPECT_EQ(queued->m_Instflags & INSTANCE_DESTROYED, 0u);
    EXPECT_NE(queuedLater->m_Instflags & INSTANCE_DESTROYED, 0u);
    EXPECT_EQ(unmanaged->m_Instflags & INSTANCE_DESTROYED, 0u);
    EXPECT_EQ(hero->m_Instflags & INSTANCE_DESTROYED, 0u);
}

TEST_F(RollbackReader, AMissingInstanceComesBackAndAReusedOneKeepsItsObject)
{
    CInstance* hero = Make(0, 7);
    CInstance* coin = Make(1, 8);
    coin->SetMemberReal("rb_value", 5, VALUE_FLAGS_ALL);
    const int32_t coinId = coin->i_id;
    const SavedState state = Save();
    Remove(coin);
    // The hero was saved with object 0 and has object 1 at the load. Its id is still found, so the
    // instance is reused and the saved object is not put back.
    hero->SetObjectIndex(1, true);
    hero->SetMemberReal("rb_added", 2, VALUE_FLAGS_ALL);
    ASSERT_TRUE(Load(state));
    EXPECT_EQ(hero->i_objectindex, 1) << "a reused instance keeps its object";
    ASSERT_NE(hero->FindMember("rb_added"), nullptr) << "a variable added after the save survives";
    EXPECT_EQ(hero->FindMember("rb_added")->real, 2);
    // The new instance gets a new id, so the saved one cannot find it; it is looked up as the last
    // in the active list instead.
    CInstance* again = room.m_Active.m_last;
    ASSERT_NE(again, hero);
    EXPECT_NE(again->i_id, coinId);
    EXPECT_EQ(again->i_objectindex, 1);
    EXPECT_EQ(again->i_x, 8);
    EXPECT_EQ(again->FindMember("rb_value")->real, 5);
}

TEST_F(RollbackReader, StructsComeBackSharedAndSelfHolding)
{
    CInstance* hero = Make(0);
    ZBObjectBase* shared = NewStruct();
    SetObject(shared, "itself", shared);
    SetObject(hero, "rb_first", shared);
    SetObject(hero, "rb_second", shared);
    // An array value without an array behind it. It comes back as an empty array of length 0, so
    // code that reads the length after a load finds an array there.
    RValue absent = {};
    absent.kind = VALUE_ARRAY;
    hero->SetMemberValue("rb_absent", &absent, VALUE_FLAGS_ALL);
    const SavedState state = Save();
    // Two separate structs replace the shared one, so the sharing seen after the load can only
    // come from the state.
    SetObject(hero, "rb_first", NewStruct());
    SetObject(hero, "rb_second", NewStruct());
    ASSERT_TRUE(Load(state));
    ZBObjectBase* first = hero->FindMember("rb_first")->obj;
    EXPECT_NE(first, shared) << "a new struct";
    EXPECT_EQ(hero->FindMember("rb_second")->obj, first);
    EXPECT_EQ(first->FindMember("itself")->obj, first);
    const RValue* restored = hero->FindMember("rb_absent");
    ASSERT_EQ(Value_Kind(restored), uint32_t(VALUE_ARRAY));
    ASSERT_NE(restored->arr, nullptr);
    EXPECT_EQ(restored->arr->length, 0);
}

TEST_F(RollbackReader, ReferencesComeBackAsInstanceReferences)
{
    RollbackSerializer writer;
    IBuffer buffer(16, BUFFER_GROW, 1);
    RValue sprite;
    Value_InitUndefined(&sprite);
    // A sprite reference is used because the stream keeps the index but not the type: written as
    // sprite 3, it is read back as instance 3.
    Value_AssignRef(&sprite, REFTYPE_SPRITE, 3);
    RollbackState_WriteValue(&writer, &buffer, nullptr, &sprite);
    // The same buffer is written and then read, so it has to be rewound first.
    buffer.m_Position = 0;
    RollbackDeserializer reader;
    RValue out;
    Value_InitUndefined(&out);
    ASSERT_TRUE(RollbackState_ReadValue(&reader, &buffer, nullptr, nullptr, &out));
    EXPECT_EQ(Value_RefType(&out), REFTYPE_INSTANCE);
    EXPECT_EQ(Value_RefIndex(&out), 3);
}

// Value streams that no writer makes.
struct StreamBuilder {
    // Appends the raw bytes of the value, so the template argument sets the field's width. Callers
    // name it where a literal's own type would give the wrong size.
    template <typename T> StreamBuilder& Put(T value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
        return *this;
    }
    // The start shared by struct values: the kind word, the not-null word and the object kind. A
    // reference byte has to come next.
    StreamBuilder& Struct() { return Put<uint32_t>(VALUE_OBJECT).Put<int32_t>(0).Put<int32_t>(OBJECT_KIND_STRUCT); }
    std::vector<uint8_t> bytes;
};

TEST_F(RollbackReader, MalformedValuesAreReported)
{
    // Each stream breaks one rule: a RefID not seen before, an unknown reference byte, counts too
    // large or negative, a string without its end, a real with 4 of its 8 bytes, and kinds the
    // reader cannot make. The counts are measured against the bytes left, so a million items is
    // refused on a stream this short.
    const struct {
        StreamBuilder stream;
        std::string message;
    } cases[] = {
        {StreamBuilder().Struct().Put<uint8_t>(REFERENCE_BACK).Put<int32_t>(9), "RefID 9 has no object (malformed input?)."},
        {StreamBuilder().Struct().Put<uint8_t>(7), "Invalid ReferenceKind 7 (malformed input?)."},
        {StreamBuilder().Put<uint32_t>(VALUE_ARRAY).Put<uint8_t>(REFERENCE_NEW).Put<int32_t>(0).Put<int32_t>(1000000),
         "Count 1000000 does not fit in the rollback data left (malformed input?)."},
        {StreamBuilder().Put<uint32_t>(VALUE_ARRAY).Put<uint8_t>(REFERENCE_FRESH).Put<int32_t>(-2),
         "Count -2 does not fit in the rollback data left (malformed input?)."},
        {StreamBuilder().Put<uint32_t>(VALUE_STRING).Put<char>('a'),
         "Rollback data ends before its contents (malformed input?)."},
        {StreamBuilder().Put<uint32_t>(VALUE_REAL).Put<int32_t>(0), "Rollback data ends before its contents (malformed input?)."},
        {StreamBuilder().Put<uint32_t>(VALUE_VEC4), "Invalid RValue in deserialisation."},
        {StreamBuilder()
             .Put<uint32_t>(VALUE_OBJECT)
             .Put<int32_t>(0)
             .Put<int32_t>(OBJECT_KIND_WEAKREF)
             .Put<uint8_t>(REFERENCE_NEW)
             .Put<int32_t>(0),
         "No idea how to create OBJECT_KIND=6."},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = c.stream.bytes;
        // The buffer gets exactly the stream's length, so the reader cannot find stray bytes
        // behind it.
        IBuffer buffer(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        RollbackDeserializer reader;
        RValue out;
        Value_InitUndefined(&out);
        EXPECT_EQ(Rollback_ErrorText([&] { RollbackState_ReadValue(&reader, &buffer, nullptr, nullptr, &out); }), c.message);
        // The failed read may have left a partly built value in out, and this releases it.
        Value_Free(&out);
    }
}

TEST_F(RollbackReader, AnInstanceMadeLaterInTheSameLoadIsFilledIn)
{
    const HeroNamingAGoneCoin saved = SaveHeroNamingACoinThenRemoveIt();
    // The coin is made again after the hero's record named it; the next
    // free id is the one it had.
    g_LastInstanceId = saved.coinId - 1;
    ASSERT_TRUE(Load(saved.state));
    CInstance* again = CInstance::FindById(saved.coinId);
    ASSERT_NE(again, nullptr);
    // The hero's record is read before the coin exists, so the load has to remember the open
    // reference and fill it in once all instances are made.
    EXPECT_EQ(saved.hero->FindMember("rb_target")->obj, again);
}

TEST_F(RollbackReader, AnInstanceThatNeverComesRaisesItsError)
{
    const HeroNamingAGoneCoin saved = SaveHeroNamingACoinThenRemoveIt();
    const int32_t coinId = saved.coinId;
    const SavedState& state = saved.state;
    // The coin is made again under a higher id, coinId + 11 if ids go up by one, so the saved id
    // stays without an instance and the open reference ends in the error.
    g_LastInstanceId = coinId + 10;
    EXPECT_EQ(Rollback_ErrorText([&] { Load(state); }),
              "Couldn't find instance " + std::to_string(coinId) + " of object 1 (obj_coin) referenced in rollback data.");
}

TEST_F(RollbackReader, EveryCutOfAStateEndsInAReportedErrorOrALoad)
{
    // The state holds a string, a new struct, a back-reference and an array, so the cuts fall into
    // names, counts, payloads and reference bytes alike.
    CInstance* hero = Make(0);
    ZBObjectBase* bag = NewStruct();
    bag->SetMemberString("rb_label", "bag", VALUE_FLAGS_ALL);
    SetObject(hero, "rb_bag", bag);
    SetObject(hero, "rb_again", bag);
    const double reals[] = {4, 5};
    RValue array;
    Value_InitUndefined(&array);
    Array_CreateFromReals(&array, reals, 2);
    hero->SetMemberValue("rb_list", &array, VALUE_FLAGS_ALL);
    Value_Free(&array);
    const SavedState whole = Save();
    // Each cut is copied into a block of exactly its size, so a read past
    // the end would leave it (the sanitized build reports that).
    for (size_t cut = 0; cut < whole.bytes.size(); ++cut) {
        // The id list stays complete, so only the bytes are short and the error must come from
        // reading them.
        SavedState part = whole;
        part.bytes.resize(cut);
        // Starts as true, so a cut passes only if Load itself returns false.
        bool loaded = true;
        const std::string error = Rollback_ErrorText([&] { loaded = Load(part); });
        EXPECT_TRUE(!loaded && error.find("(malformed input?)") != std::string::npos) << "cut at " << cut << ": " << error;
    }
    // After all the refused loads the room must still accept the whole state.
    EXPECT_TRUE(Load(whole));
}

} // namespace
