/*
 * Exercises the object model below the collector: field layout, member maps, the slot registry,
 * object pools, native prototypes, weak references, the callable test and the calls through which
 * running code informs the collector. The tests run no collection; they free objects directly with
 * GC_FreeObject or take them out of the registry by hand. Registry, pools, collector counters and
 * error flags are process-wide, so tests compare against values read beforehand or put back what
 * they change. The thread tests check both the report printed off the main thread and that the
 * work is still done.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Prototypes.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "function/Function_Method.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "platform/HashMap.h"
#include "platform/Main_Thread.h"
#include "run/Run_Main.h"
#include "script/Script_Main.h"
#include "common/BuiltinCall.h"

namespace {

using testing::HasSubstr;

// Pins the numbers at compile time: a kind inserted in the middle shifts those after it and stops
// the build here. The kinds between 7 and 28 are not named, so swapping two of them would pass.
static_assert(OBJECT_KIND_STRUCT == 0 && OBJECT_KIND_INSTANCE == 1 && OBJECT_KIND_ACCESSOR == 2 &&
              OBJECT_KIND_SCRIPTREF == 3 && OBJECT_KIND_PROPERTY == 4 && OBJECT_KIND_ARRAY == 5 &&
              OBJECT_KIND_WEAKREF == 6 && OBJECT_KIND_CONTAINER == 7 && OBJECT_KIND_ZIP_FILE == 28 &&
              OBJECT_KIND_PROTOTYPE == 29 && OBJECT_KIND_COUNT == 30);
// The flags are combined and tested with bit operations, so each has to keep a bit of its own;
// REMEMBERED and REMEMBERED_CONTAINER together give 0x60.
static_assert(OBJECT_FLAG_EXTENSIBLE == 0x1 && OBJECT_FLAG_DISPOSED == 0x2 && OBJECT_FLAG_CLASS_NAME_SET == 0x8 &&
              OBJECT_FLAG_GREY == 0x10 && OBJECT_FLAG_REMEMBERED == 0x20 && OBJECT_FLAG_REMEMBERED_CONTAINER == 0x40);
static_assert(sizeof(SlotMap::Element) == 16, "a member map entry is {cell, slot, hash}");

// Compared as a whole with the captured output, so the wording, the single backslash that the
// escape yields and the final line break all count.
constexpr const char* kThreadReport =
    "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n"
    "You are allocating a struct/array on a thread - this can also be caused by putting an object\\array into a "
    "data structure (i.e. a ds_map) on a thread\n";

// Nothing roots the struct. That is enough here because no test runs a collection; a test that did
// would have to hold it first.
ZBObjectBase* NewStructObject()
{
    RValue v;
    Value_NewStruct(&v);
    return v.obj;
}

// Sets the fields directly, so no reference is counted and no barrier runs. For kinds that do not
// carry an object, callers pass null and fill in the payload afterwards.
RValue ObjectValue(ZBObjectBase* object, uint32_t kind = VALUE_OBJECT)
{
    RValue v;
    v.obj = object;
    v.flags = 0;
    v.kind = kind;
    return v;
}

// Counts occurrences that do not overlap, since each search resumes after the previous match. The
// piece must not be empty, or the search would never advance.
int CountOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// Errors raised here take the logging path: no dialog, no quit latch.
class ObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive a test, so both SetUp and TearDown write them: a test neither
        // inherits an error state nor leaves one behind.
        g_NoErrors = true;
        g_Headless = true;
        g_ErrorQuitting = false;
        g_ErrorReportActive = false;
        g_NewRoom = kNewRoomNone;
    }
    void TearDown() override
    {
        g_NoErrors = false;
        g_Headless = false;
        g_ErrorQuitting = false;
        g_NewRoom = kNewRoomNone;
        g_GCEnabled = true;
        // More than a test pushes. Popping beyond the bottom just leaves the stack empty, as the
        // root stack test shows with 5 pops for one entry, so a test that ended early leaves no
        // root to the next.
        GC_PopRoots(1 << 20);
    }
};

// ---- layout -------------------------------------------------------------------

TEST(ObjectLayout, FieldsLieInTheirFixedOrder)
{
    // Made on the stack and never registered. Only the order of the addresses is checked, not the
    // offsets, so padding may differ; a new field in the middle passes, a moved one fails.
    ZBObjectBase o(0, int32_t(VALUE_UNSET));
    const char* order[] = {
        reinterpret_cast<const char*>(&o.m_members),         reinterpret_cast<const char*>(&o.m_poolNext),
        reinterpret_cast<const char*>(&o.m_poolPrev),        reinterpret_cast<const char*>(&o.m_prototype),
        reinterpret_cast<const char*>(&o.m_class),           reinterpret_cast<const char*>(&o.m_getOwnProperty),
        reinterpret_cast<const char*>(&o.m_deleteProperty),  reinterpret_cast<const char*>(&o.m_defineOwnProperty),
        reinterpret_cast<const char*>(&o.m_weakRefs),        reinterpret_cast<const char*>(&o.m_weakRefCount),
        reinterpret_cast<const char*>(&o.m_numMembers),      reinterpret_cast<const char*>(&o.m_flags),
        reinterpret_cast<const char*>(&o.m_capacity),        reinterpret_cast<const char*>(&o.m_markStamp),
        reinterpret_cast<const char*>(&o.m_generation),      reinterpret_cast<const char*>(&o.m_creationStamp),
        reinterpret_cast<const char*>(&o.m_slot),            reinterpret_cast<const char*>(&o.m_kind),
        reinterpret_cast<const char*>(&o.m_defaultMemberKind),
    };
    for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(order[i - 1], order[i]) << "field " << i;
}

TEST(ObjectLayout, ConstructorDefaults)
{
    const uint32_t counter = g_GCCollectionCounter;
    // The count of 7 sets both the member count and the capacity but makes no map. The slot stays
    // -1 because this constructor does not register the object; that is left to the caller or to
    // ObjectBase_Allocate.
    ZBObjectBase o(7, int32_t(VALUE_UNDEFINED));
    EXPECT_EQ(o.m_members, nullptr);
    EXPECT_EQ(o.m_numMembers, 7);
    EXPECT_EQ(o.m_capacity, 7);
    EXPECT_EQ(o.m_flags, OBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(o.m_slot, -1);
    EXPECT_EQ(o.m_kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(o.m_generation, 0);
    EXPECT_EQ(o.m_creationStamp, counter);
    EXPECT_EQ(o.m_defaultMemberKind, int32_t(VALUE_UNDEFINED));
}

// ---- kind names and overwrite notes --------------------------------------------

TEST_F(ObjectTest, TypeofOfObjectsIsMethodOnlyForMethodValues)
{
    RValue s = ObjectValue(NewStructObject());
    EXPECT_STREQ(Value_KindName(&s), "struct");
    // All three values have the kind VALUE_OBJECT, so the name has to come from the object's own
    // kind. A weak reference has a kind of its own as well and still reads as a struct.
    RValue m = ObjectValue(new CScriptRef(0, int32_t(VALUE_UNSET)));
    EXPECT_STREQ(Value_KindName(&m), "method");
    RValue w = ObjectValue(new CWeakRef);
    EXPECT_STREQ(Value_KindName(&w), "struct");
}

TEST_F(ObjectTest, UndefinedOverACollectedReferenceNotesItsGeneration)
{
    GCArrayThing* holder = new GCArrayThing;
    // An array value points at its record, which carries no generation. The note takes the
    // generation from the record's holder, so the two have to be linked.
    holder->m_array->holder = holder;
    ZBObjectBase* target = NewStructObject();
    const struct {
        const char* what;
        RValue old;
        int32_t generation;
    } rows[] = {
        {"array", ObjectValue(nullptr, VALUE_ARRAY), 1},
        {"struct", ObjectValue(target, VALUE_OBJECT), 2},
        {"accessor", ObjectValue(target, VALUE_ACCESSOR), 3},
    };
    // Each row is taken by copy, because the array's payload is filled in here and the generation
    // is written to the object the row refers to.
    for (auto row : rows) {
        if (row.old.kind == VALUE_ARRAY) {
            row.old.arr = holder->m_array;
            holder->m_generation = row.generation;
        } else {
            target->m_generation = row.generation;
        }
        RValue real;
        Value_InitReal(&real, 1.0);
        real.flags = 0;
        RValue undefined = ObjectValue(nullptr, VALUE_UNDEFINED);

        g_GCOldestOverwrite = -1;
        RValue slot = row.old;
        Value_Assign(&slot, &real);
        EXPECT_EQ(g_GCOldestOverwrite, -1) << row.what << ": a real notes nothing";

        // The slot is loaded again because the real replaced its reference above. Only undefined
        // written over a reference raises the age; the same store with a real leaves it at -1.
        slot = row.old;
        Value_Assign(&slot, &undefined);
        EXPECT_EQ(g_GCOldestOverwrite, row.generation) << row.what;
        EXPECT_EQ(slot.kind, VALUE_UNDEFINED);
    }
    g_GCOldestOverwrite = -1;
}

// ---- member maps -----------------------------------------------------------------

TEST_F(ObjectTest, FiveMembersFitCapacityEightAndTheSixthDoublesIt)
{
    ZBObjectBase* o = NewStructObject();
    for (int32_t slot = 100; slot < 105; ++slot) o->SetSlotInt(slot, slot, VALUE_FLAGS_ALL);
    ASSERT_NE(o->m_members, nullptr);
    EXPECT_EQ(o->m_members->Capacity(), 8);
    o->SetSlotInt(105, 105, VALUE_FLAGS_ALL);
    EXPECT_EQ(o->m_members->Capacity(), 16);
    // Doubling moves the entries to new places in the map, so all six are looked up again. They
    // are read as reals because SetSlotInt stores its number as one.
    for (int32_t slot = 100; slot < 106; ++slot) ASSERT_EQ(o->FindSlot(slot)->real, double(slot));
}

TEST_F(ObjectTest, GetVarRefOfAPrototypeOnlySlotIsThePrototypesCell)
{
    ZBObjectBase* prototype = NewStructObject();
    RValue* shared = prototype->SetSlotReal(200, 1.5, VALUE_FLAGS_ALL);
    ZBObjectBase* a = NewStructObject();
    ZBObjectBase* b = NewStructObject();
    a->m_prototype = b->m_prototype = prototype;

    // With no own member, the lookup goes on to the prototype and returns its cell, not a copy.
    // Writing through the pointer therefore changes the value for every object that shares the
    // prototype; the setters are the way to give one object its own member.
    RValue* cell = a->GetVarRef(200);
    EXPECT_EQ(cell, shared);
    cell->real = 4.0;
    EXPECT_EQ(b->GetVarRef(200)->real, 4.0);
    EXPECT_EQ(a->FindSlot(200), nullptr) << "no own member was made";
}

TEST_F(ObjectTest, ReadingAnAbsentMemberAddsItUnset)
{
    ZBObjectBase* o = NewStructObject();
    const int32_t slot = Variable_FindOrAddSlot("never_written");
    EXPECT_FALSE(o->HasMember("never_written"));
    // When neither the object nor a prototype has the slot, GetVarRef adds a cell of the default
    // kind, here unset. FindSlot sees that cell, but HasMember treats unset as absent until a
    // value is stored, which then goes into the same cell.
    RValue* cell = o->GetVarRef(slot);
    EXPECT_EQ(cell->kind, VALUE_UNSET);
    EXPECT_EQ(o->FindSlot(slot), cell);
    EXPECT_FALSE(o->HasMember("never_written"));
    o->SetMemberReal("never_written", 2.0, VALUE_FLAGS_ALL);
    EXPECT_TRUE(o->HasMember("never_written"));
    EXPECT_EQ(o->GetVarRef(slot), cell) << "member cells never move";
}

TEST_F(ObjectTest, LookupsWithoutAMapAnswerNothing)
{
    ZBObjectBase* o = NewStructObject();
    EXPECT_EQ(o->FindSlot(5), nullptr);
    EXPECT_EQ(o->FindMember("anything"), nullptr);
    EXPECT_FALSE(o->HasMember("anything"));
    // Looking up by slot or by name must not create the map, so asking an empty struct costs no
    // allocation. GetVarRef differs, since it adds what it does not find.
    EXPECT_EQ(o->m_members, nullptr);
}

TEST_F(ObjectTest, TypedSettersStoreTheirKinds)
{
    ZBObjectBase* o = NewStructObject();
    // An int becomes a real, while an int64 keeps its kind and all its bits. A bool keeps its kind
    // too, but its value sits in the real field as 1.0.
    RValue* i = o->SetSlotInt(300, 3, 0);
    EXPECT_EQ(i->kind, VALUE_REAL);
    EXPECT_EQ(i->real, 3.0);
    EXPECT_EQ(i->flags, 0u);
    RValue* b = o->SetMemberBool("flag", true, 5);
    EXPECT_EQ(b->kind, VALUE_BOOL);
    EXPECT_EQ(b->real, 1.0);
    EXPECT_EQ(b->flags, 5u);
    RValue* l = o->SetSlotInt64(301, -7, 0);
    EXPECT_EQ(l->kind, VALUE_INT64);
    EXPECT_EQ(l->i64, -7);
    // A reference packs its type into the upper 32 bits and the index into the lower ones, so the
    // type name can be read back from the payload alone.
    RValue* r = o->SetSlotRef(302, (int64_t(REFTYPE_INSTANCE) << 32) | 100001, 0);
    EXPECT_EQ(r->kind, VALUE_REF);
    EXPECT_STREQ(RefType_GetName(Value_RefType(r)), "instance");
    RValue* s = o->SetMemberString("name", "abc", VALUE_FLAGS_ALL);
    EXPECT_STREQ(Value_GetStringText(s), "abc");
    RValue* s2 = o->SetMemberString("name", "xyz", VALUE_FLAGS_ALL);
    EXPECT_EQ(s2, s);
    EXPECT_STREQ(Value_GetStringText(s), "xyz");
    int target = 0;
    EXPECT_EQ(o->SetMemberPtr("p", &target, 0)->ptr, &target);
}

TEST_F(ObjectTest, SetSlotValueSharesAndReleases)
{
    ZBObjectBase* o = NewStructObject();
    RValue text;
    Value_InitStringCopy(&text, "shared");
    // The member shares the string rather than copying it: one count for text and one for the cell
    // make 2. Overwriting the cell with a real gives its share back, leaving 1.
    RValue* cell = o->SetSlotValue(310, &text, VALUE_FLAGS_ALL);
    EXPECT_EQ(cell->str, text.str);
    EXPECT_EQ(text.str->refCount, 2);
    EXPECT_EQ(cell->flags, VALUE_FLAGS_ALL);
    o->SetSlotReal(310, 1.0, 0);
    EXPECT_EQ(text.str->refCount, 1);
    // Storing a member into itself keeps it.
    o->SetSlotValue(311, &text, 0);
    RValue* self = o->FindSlot(311);
    // Source and destination are the same cell. The count has to end where it began, at 2 for text
    // and the cell, while the flags still take the new value 3.
    o->SetSlotValue(311, self, 3);
    EXPECT_EQ(text.str->refCount, 2);
    EXPECT_EQ(self->flags, 3u);
    Value_Free(&text);
}

TEST_F(ObjectTest, UndefinedOverAMemberStructNotesTheOverwrite)
{
    ZBObjectBase* o = NewStructObject();
    ZBObjectBase* inner = NewStructObject();
    inner->m_generation = 2;
    o->SetSlotObject(320, inner, VALUE_FLAGS_ALL);
    g_GCOldestOverwrite = -1;
    RValue number;
    Value_InitReal(&number, 5.0);
    number.flags = 0;
    o->SetSlotValue(320, &number, VALUE_FLAGS_ALL);
    EXPECT_EQ(g_GCOldestOverwrite, -1);
    // The real replaced the struct, so it goes back in before the undefined store. Otherwise there
    // would be no reference left to overwrite and nothing to note.
    o->SetSlotObject(320, inner, VALUE_FLAGS_ALL);
    RValue undefined = ObjectValue(nullptr, VALUE_UNDEFINED);
    o->SetSlotValue(320, &undefined, VALUE_FLAGS_ALL);
    EXPECT_EQ(g_GCOldestOverwrite, 2);
    g_GCOldestOverwrite = -1;
}

TEST_F(ObjectTest, NonExtensibleObjectsRefuseEverySetter)
{
    ZBObjectBase* o = NewStructObject();
    // Every setter tried here answers null instead of a cell, so callers that use the returned
    // pointer have to allow for it. The refusal also comes before a map is made, as the last check
    // shows.
    o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    RValue v;
    Value_InitReal(&v, 1.0);
    v.flags = 0;
    EXPECT_EQ(o->SetSlotValue(1, &v, 0), nullptr);
    EXPECT_EQ(o->SetMemberValue("a", &v, 0), nullptr);
    EXPECT_EQ(o->SetSlotInt(1, 1, 0), nullptr);
    EXPECT_EQ(o->SetMemberReal("a", 1.0, 0), nullptr);
    EXPECT_EQ(o->SetSlotString(1, "x", 0), nullptr);
    EXPECT_EQ(o->SetMemberObject("a", o, 0), nullptr);
    EXPECT_EQ(o->SetMemberPtr("a", nullptr, 0), nullptr);
    EXPECT_EQ(o->SetSlotRef(1, 0, 0), nullptr);
    EXPECT_EQ(o->m_members, nullptr);
}

// ---- registry and pools -----------------------------------------------------------

TEST(ObjectRegistryTest, CapacityGrowsByHalfPlusOne)
{
    // A fresh process, so the registry starts empty.
    EXPECT_EXIT(
        {
            std::vector<int32_t> capacities;
            while (capacities.size() < 5) {
                // Each growth gives (capacity + 1) * 3 / 2, rounded down: 0 gives 1, 1 gives 3, 3
                // gives 6, 6 gives 10 and 10 gives 16. The result goes to stderr because that is
                // the stream the exit test matches.
                const int32_t before = g_ObjectRegistry.capacity;
                ObjectRegistry_Add(new ZBObjectBase(0, int32_t(VALUE_UNSET)));
                if (g_ObjectRegistry.capacity != before) capacities.push_back(g_ObjectRegistry.capacity);
            }
            std::fprintf(stderr, "%d %d %d %d %d", capacities[0], capacities[1], capacities[2], capacities[3],
                         capacities[4]);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^1 3 6 10 16$");
}

TEST(ObjectRegistryTest, AReleasedSlotIsHandedOutFirst)
{
    ZBObjectBase* objects[4];
    for (ZBObjectBase*& o : objects) {
        o = new ZBObjectBase(0, int32_t(VALUE_UNSET));
        // ObjectRegistry_Add returns the slot without storing it in the object. The caller has to
        // store it, because ObjectRegistry_Remove finds the entry through m_slot and then sets it
        // to -1.
        o->m_slot = ObjectRegistry_Add(o);
    }
    const int32_t released = objects[1]->m_slot;
    const int32_t live = g_ObjectRegistry.liveCount;
    ObjectRegistry_Remove(objects[1]);
    EXPECT_EQ(objects[1]->m_slot, -1);
    EXPECT_EQ(g_ObjectRegistry.slots[released], nullptr);
    EXPECT_EQ(g_ObjectRegistry.liveCount, live - 1);
    // The hint must not lie above the freed slot, or a search starting from it would pass the slot
    // by.
    EXPECT_LE(g_ObjectRegistry.hint, released);

    ZBObjectBase* again = new ZBObjectBase(0, int32_t(VALUE_UNSET));
    again->m_slot = ObjectRegistry_Add(again);
    EXPECT_EQ(again->m_slot, released);
    EXPECT_EQ(g_ObjectRegistry.slots[released], again);
    // One bit per slot, 32 to a word: slot 37 is bit 5 of word 1.
    EXPECT_NE(g_ObjectRegistry.usedBits[released >> 5] & (1u << (released & 31)), 0u);
    for (ZBObjectBase* o : {objects[0], objects[2], objects[3], again}) {
        ObjectRegistry_Remove(o);
        delete o;
    }
    // Already out of the registry, so it is only deleted; removing it again would use slot -1.
    delete objects[1];
}

// A compaction leaves one range from its last destination to the end, over
// slots still taken; their releases then push a range each. With every slot
// taken, the releases must stay inside the stack, and every slot must come
// back when asked for.
TEST(ObjectRegistryTest, ReleasesBeyondTheStacksRoomLoseNoSlot)
{
    std::vector<ZBObjectBase*> objects;
    auto add = [&objects] {
        objects.push_back(new ZBObjectBase(0, int32_t(VALUE_UNSET)));
        objects.back()->m_slot = ObjectRegistry_Add(objects.back());
    };
    // Adds at least one object and stops when no slot is free. The final live count of 0 requires
    // that nothing else was registered when the test began.
    do add(); while (g_ObjectRegistry.liveCount < g_ObjectRegistry.capacity);
    ObjectRegistry& r = g_ObjectRegistry;
    const int32_t capacity = r.capacity;
    // Free ranges are stored as pairs of first and last slot, and the length counts numbers, not
    // pairs. With a capacity of 16 the bound is 32; this range and one more for each of the 16
    // releases would need 34.
    r.freeRanges[0] = 0;
    r.freeRanges[1] = capacity - 1;
    r.freeRangeLength = 2;
    for (ZBObjectBase* o : objects) ObjectRegistry_Remove(o);
    EXPECT_LE(r.freeRangeLength, 2 * capacity);
    EXPECT_EQ(r.liveCount, 0);
    for (ZBObjectBase* o : objects) delete o;
    objects.clear();

    // Exactly as many objects as slots: a lost slot would force the registry to grow, and a slot
    // handed out twice would show as equal neighbours after sorting.
    for (int32_t i = 0; i < capacity; ++i) add();
    EXPECT_EQ(r.capacity, capacity);
    std::vector<int32_t> slots;
    for (ZBObjectBase* o : objects) slots.push_back(o->m_slot);
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
    for (ZBObjectBase* o : objects) {
        ObjectRegistry_Remove(o);
        delete o;
    }
}

TEST_F(ObjectTest, AllocateReusesAPooledPlainObject)
{
    ZBObjectBase* o = ObjectBase_Allocate(4, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    o->SetMemberReal("x", 1.0, VALUE_FLAGS_ALL);
    o->m_class = "struct";
    o->m_prototype = Struct_CreatePrototype();
    o->m_generation = 2;
    // The object goes to the pool rather than being deleted, so its fields may still be read
    // below. Passing false gives its map up as well, and m_members becomes null.
    GC_FreeObject(o, false);
    EXPECT_EQ(o->m_slot, -1);
    EXPECT_EQ(o->m_members, nullptr);

    // Moves the counter on, so that a stamp left over from the first life cannot pass for a new
    // one.
    g_GCCollectionCounter += 3;
    ZBObjectBase* reused = ObjectBase_Allocate(2, int32_t(VALUE_UNDEFINED), OBJECT_KIND_STRUCT);
    EXPECT_EQ(reused, o);
    EXPECT_GE(reused->m_slot, 0);
    EXPECT_EQ(g_ObjectRegistry.slots[reused->m_slot], reused);
    EXPECT_EQ(reused->m_generation, 0);
    EXPECT_EQ(reused->m_creationStamp, g_GCCollectionCounter);
    EXPECT_EQ(reused->m_members, nullptr);
    EXPECT_EQ(reused->m_class, nullptr);
    EXPECT_EQ(reused->m_prototype, nullptr);
    // Made for 4 members and reused for 2, it reports 2 members but keeps room for 4. Everything
    // else from its first life, such as class, prototype and generation, has to be gone.
    EXPECT_EQ(reused->m_capacity, 4) << "a pooled object keeps its largest capacity";
    EXPECT_EQ(reused->m_numMembers, 2);
    EXPECT_EQ(reused->m_defaultMemberKind, int32_t(VALUE_UNDEFINED));
    EXPECT_EQ(reused->m_flags, OBJECT_FLAG_EXTENSIBLE);
}

TEST_F(ObjectTest, KeepingTheMapReturnsItEmpty)
{
    ZBObjectBase* o = ObjectBase_Allocate(2, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    o->SetSlotReal(1, 1.0, 0);
    o->SetSlotReal(2, 2.0, 0);
    // Passing true keeps the map with the object: its capacity of 8 stays, but the entries go. The
    // reused object must not find slot 1, which belonged to its earlier life.
    GC_FreeObject(o, true);
    ASSERT_NE(o->m_members, nullptr);
    EXPECT_EQ(o->m_members->Capacity(), 8);
    EXPECT_EQ(o->m_members->Used(), 0);
    ZBObjectBase* reused = ObjectBase_Allocate(2, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    EXPECT_EQ(reused, o);
    EXPECT_EQ(reused->FindSlot(1), nullptr);
}

TEST_F(ObjectTest, MethodValuesAreDeletedNotPooled)
{
    CScriptRef* method = new CScriptRef(0, int32_t(VALUE_UNSET));
    EXPECT_EQ(method->m_prototype, Method_GetPrototype());
    EXPECT_EQ(method->m_extensionIndex, -1);
    EXPECT_EQ(method->m_scope.kind, VALUE_UNSET);
    EXPECT_EQ(method->m_boundSelf.kind, VALUE_UNSET);
    // Read before the free, because the method is deleted and its memory must not be touched
    // afterwards. Its constructor has already registered it, unlike that of the plain base object.
    const int32_t slot = method->m_slot;
    GC_FreeObject(method, false);
    EXPECT_EQ(g_ObjectRegistry.slots[slot], nullptr);
    ZBObjectBase* next = ObjectBase_Allocate(0, int32_t(VALUE_UNSET), OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(next->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(next->m_poolNext, nullptr);
}

// ---- native classes ------------------------------------------------------------------

void ScaleGetter(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    ASSERT_EQ(argc, 1);
    // A plain read still passes one argument, the index ARRAY_INDEX_NONE. A getter can thus tell
    // it from an indexed read by the value, not by the argument count.
    EXPECT_EQ(int32_t(args[0].i64), ARRAY_INDEX_NONE);
    Value_AssignReal(&result, reinterpret_cast<ZBObjectBase*>(self)->m_numMembers * 10.0);
}

TEST_F(ObjectTest, BindNativeMethodsBuildsOnePrototypeOfPropertyObjects)
{
    static const NativePropertyEntry properties[] = {{"scale", ScaleGetter, nullptr}, {"rotation", ScaleGetter, nullptr}};
    ZBObjectBase* cache = nullptr;
    ZBObjectBase* first = ObjectBase_Allocate(3, int32_t(VALUE_UNSET), OBJECT_KIND_NINESLICE);
    // The first bind finds the cache null, builds the prototype and stores it there. Later binds
    // with the same cache only attach the object to it, so the cache pointer has to outlive the
    // individual objects.
    first->BindNativeMethods(&cache, "NineSlice", "NineSlicePrototype", properties, 2);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(first->m_prototype, cache);
    EXPECT_STREQ(first->m_class, "NineSlice");
    EXPECT_NE(first->m_getOwnProperty, nullptr);
    EXPECT_EQ(cache->m_kind, OBJECT_KIND_PROTOTYPE);
    EXPECT_STREQ(cache->m_class, "NineSlicePrototype");
    EXPECT_EQ(cache->m_prototype, Struct_CreatePrototype());
    for (const char* name : {"scale", "rotation"}) {
        const RValue* cell = cache->FindMember(name);
        ASSERT_NE(cell, nullptr) << name;
        EXPECT_EQ(cell->kind, VALUE_OBJECT);
        EXPECT_EQ(cell->flags, 0u);
        EXPECT_EQ(cell->obj->m_kind, OBJECT_KIND_PROPERTY);
        EXPECT_STREQ(cell->obj->m_class, "Property");
    }

    ZBObjectBase* second = ObjectBase_Allocate(5, int32_t(VALUE_UNSET), OBJECT_KIND_NINESLICE);
    ZBObjectBase* built = cache;
    second->BindNativeMethods(&cache, "NineSlice", "NineSlicePrototype", properties, 2);
    EXPECT_EQ(cache, built);
    EXPECT_EQ(second->m_prototype, built);

    // A property reads as its getter's result, for the object that reads it.
    const RValue* scale = second->GetVarRef(Variable_FindOrAddSlot("scale"));
    // The property lives on the shared prototype, but the getter gets the reading object as self:
    // second has 5 members and reads 50, where first would read 30.
    EXPECT_EQ(scale->kind, VALUE_REAL);
    EXPECT_EQ(scale->real, 50.0);
}

TEST_F(ObjectTest, BindWithoutACacheOnlySetsTheClass)
{
    ZBObjectBase* o = NewStructObject();
    // Cleared first, to show that binding makes the object extensible again. Without a cache there
    // is nowhere to keep a prototype, so none is made and m_prototype stays null.
    o->m_flags = 0;
    o->BindNativeMethods(nullptr, "ZipFile", nullptr, nullptr, 0);
    EXPECT_TRUE(o->IsExtensible());
    EXPECT_STREQ(o->m_class, "ZipFile");
    EXPECT_EQ(o->m_prototype, nullptr);
}

// ---- plain structs and weak references ---------------------------------------------------

TEST_F(ObjectTest, PlainStructsShareThePlainPrototype)
{
    RValue a = ObjectValue(NewStructObject());
    RValue b = ObjectValue(NewStructObject());
    Struct_MakePlain(&a);
    Struct_MakePlain(&b);
    EXPECT_STREQ(a.obj->m_class, "Object");
    ASSERT_NE(a.obj->m_prototype, nullptr);
    EXPECT_EQ(a.obj->m_prototype, b.obj->m_prototype);
    ZBObjectBase* prototype = a.obj->m_prototype;
    EXPECT_STREQ(prototype->m_class, "___struct___");
    EXPECT_EQ(prototype->m_kind, OBJECT_KIND_PROTOTYPE);
    // The plain prototype ends the chain. A null here is what stops a lookup that finds nothing on
    // the way up.
    EXPECT_EQ(prototype->m_prototype, nullptr);
    const RValue* toString = prototype->FindMember("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->kind, VALUE_OBJECT);
    EXPECT_EQ(toString->flags, 6u);
    EXPECT_EQ(toString->obj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_STREQ(toString->obj->m_class, "Function");
    EXPECT_TRUE(Value_IsFunction(toString));
}

// Goes through the builtin with the arguments a script call would pass. The result starts as
// undefined, so a call that raised an error would be seen by its kind.
RValue MakeWeakRef(ZBObjectBase* target)
{
    RValue arg = ObjectValue(target);
    RValue result = ObjectValue(nullptr, VALUE_UNDEFINED);
    F_WeakRefCreate(result, nullptr, nullptr, 1, &arg);
    return result;
}

// GetVarRef runs the property's getter and so yields the target. FindMember would return the
// stored property object instead, which the next test uses to check its kind.
const RValue* ReadRef(ZBObjectBase* weakRef) { return weakRef->GetVarRef(Variable_FindOrAddSlot("ref")); }

TEST_F(ObjectTest, WeakRefReadsItsTargetUntilTheTargetGoes)
{
    ZBObjectBase* target = NewStructObject();
    RValue w = MakeWeakRef(target);
    ASSERT_EQ(w.kind, VALUE_OBJECT);
    ZBObjectBase* weakRef = w.obj;
    EXPECT_EQ(weakRef->m_kind, OBJECT_KIND_WEAKREF);
    EXPECT_STREQ(weakRef->m_class, "WeakRef");
    EXPECT_TRUE(weakRef->HasMember("ref"));
    EXPECT_EQ(weakRef->FindMember("ref")->obj->m_kind, OBJECT_KIND_PROPERTY);
    ASSERT_EQ(target->m_weakRefCount, 1u);
    EXPECT_EQ(target->m_weakRefs[0], weakRef);

    const RValue* ref = ReadRef(weakRef);
    EXPECT_EQ(ref->kind, VALUE_OBJECT);
    EXPECT_EQ(ref->obj, target);
    EXPECT_EQ(ref->flags, 0u);

    // Called on the target, this cuts every weak reference to it, as when the target dies. The
    // weak reference object itself lives on and reads undefined from then on.
    target->ReleaseWeakRefs();
    EXPECT_EQ(static_cast<CWeakRef*>(weakRef)->m_target, nullptr);
    EXPECT_EQ(ReadRef(weakRef)->kind, VALUE_UNDEFINED);
}

TEST_F(ObjectTest, ADyingWeakRefLeavesItsTargetsArray)
{
    ZBObjectBase* target = NewStructObject();
    CWeakRef* a = static_cast<CWeakRef*>(MakeWeakRef(target).obj);
    CWeakRef* b = static_cast<CWeakRef*>(MakeWeakRef(target).obj);
    CWeakRef* c = static_cast<CWeakRef*>(MakeWeakRef(target).obj);
    ASSERT_EQ(target->m_weakRefCount, 3u);
    // Called on a weak reference, it takes that reference out of its target's array. Removing a
    // from [a, b, c] moves the last entry into the gap and gives [c, b], so positions in the array
    // are not stable.
    a->ReleaseWeakRefs();
    ASSERT_EQ(target->m_weakRefCount, 2u);
    EXPECT_EQ(target->m_weakRefs[0], c) << "the last entry moves into the gap";
    EXPECT_EQ(target->m_weakRefs[1], b);
    EXPECT_EQ(ReadRef(b)->obj, target);
    // Taking a new target also leaves the old one's array, here [c, b], which becomes [c]. A stale
    // entry would let the old target cut a reference that now points elsewhere.
    b->SetTarget(NewStructObject());
    EXPECT_EQ(target->m_weakRefCount, 1u);
    EXPECT_EQ(target->m_weakRefs[0], c);
}

TEST_F(ObjectTest, WeakRefErrors)
{
    const struct {
        int32_t argc;
        RValue arg;
        const char* message;
    } rows[] = {
        {0, ObjectValue(nullptr, VALUE_UNDEFINED), "incorrect number of arguments to weak_ref_create"},
        {1, ObjectValue(nullptr, VALUE_REAL), "invalid argument passed to weak_ref_create"},
        // Other values name an instance; a string is not read as a number.
        {1, ObjectValue(nullptr, VALUE_STRING), "argument 1 incorrect type (string) expecting a Number"},
    };
    // The rows carry null payloads, so the argument count and the kind alone have to decide the
    // error. The string row in particular must be refused before its text is read.
    for (auto row : rows) {
        RValue result = ObjectValue(nullptr, VALUE_UNDEFINED);
        g_ErrorQuitting = false;
        const std::string error =
            ScriptError_Capture([&] { F_WeakRefCreate(result, nullptr, nullptr, row.argc, &row.arg); });
        EXPECT_THAT(error, HasSubstr(row.message));
        EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    }
}

TEST_F(ObjectTest, IndexingTheRefPropertyIsAnError)
{
    CWeakRef* weakRef = static_cast<CWeakRef*>(MakeWeakRef(NewStructObject()).obj);
    RValue index;
    // A real index, unlike the ARRAY_INDEX_NONE of a plain read, so the getter has to refuse it
    // rather than return the target.
    index.i64 = 2;
    index.flags = 0;
    index.kind = VALUE_INT64;
    RValue result = ObjectValue(nullptr, VALUE_UNDEFINED);
    const std::string error = ScriptError_Capture(
        [&] { WeakRef_RefGetter(result, reinterpret_cast<CInstance*>(weakRef), nullptr, 1, &index); });
    EXPECT_THAT(error, HasSubstr("trying to index a property which is not an array"));
}

// ---- callable test -----------------------------------------------------------------------


TEST_F(ObjectTest, ValueIsFunction)
{
    Function_Add("values_test_builtin", F_Nothing, 0, false);
    const int32_t builtin = Function_Find("values_test_builtin");
    // The last check that can end the test early. It comes before the script table is replaced,
    // and those after the swap only record failures, so the restore at the end is always reached.
    ASSERT_GE(builtin, 0);

    CScript script{};
    CScript* table[] = {&script};
    CScript** savedTable = g_ScriptTable;
    const int32_t savedCount = g_ScriptCount;
    // A table with one script: 100000 is then accepted as a function and 100001 is not, whatever
    // scripts the process had loaded.
    g_ScriptTable = table;
    g_ScriptCount = 1;

    RValue method = ObjectValue(new CScriptRef(0, int32_t(VALUE_UNSET)));
    RValue builtinNumber;
    Value_InitRealFromInt(&builtinNumber, builtin);
    RValue builtinInt32 = ObjectValue(nullptr, VALUE_INT32);
    builtinInt32.i32 = builtin;
    RValue scriptRef = ObjectValue(nullptr, VALUE_REF);
    scriptRef.payload = (uint64_t(REFTYPE_SCRIPT) << 32) | 100000;
    RValue spriteRef = ObjectValue(nullptr, VALUE_REF);
    // Has the same lower half as the script reference above, so only the type in the upper 32 bits
    // can tell them apart.
    spriteRef.payload = (uint64_t(0x1000001) << 32) | 100000;
    RValue missingScript;
    Value_InitReal(&missingScript, 100001.0);
    RValue extension;
    Value_InitReal(&extension, 500001.0);
    RValue negative;
    Value_InitReal(&negative, -1.0);
    RValue text;
    // A string of digits is not converted to a function number, so it is refused like other text.
    Value_InitStringCopy(&text, "0");
    GCArrayThing* holder = new GCArrayThing;
    RValue array = ObjectValue(nullptr, VALUE_ARRAY);
    array.arr = holder->m_array;
    RValue structValue = ObjectValue(NewStructObject());
    // An object value with a null pointer: the test has to look at the pointer before it reads the
    // object's kind.
    RValue nullObject = ObjectValue(nullptr);

    EXPECT_TRUE(Value_IsFunction(&method));
    EXPECT_TRUE(Value_IsFunction(&builtinNumber));
    EXPECT_TRUE(Value_IsFunction(&builtinInt32));
    EXPECT_TRUE(Value_IsFunction(&scriptRef));
    EXPECT_FALSE(Value_IsFunction(&spriteRef));
    EXPECT_FALSE(Value_IsFunction(&missingScript));
    EXPECT_FALSE(Value_IsFunction(&extension));
    EXPECT_FALSE(Value_IsFunction(&negative));
    EXPECT_FALSE(Value_IsFunction(&text));
    EXPECT_FALSE(Value_IsFunction(&array));
    EXPECT_FALSE(Value_IsFunction(&structValue));
    EXPECT_FALSE(Value_IsFunction(&nullObject));

    // The replacement table is a local array, so the global must not keep pointing at it once the
    // test returns.
    g_ScriptTable = savedTable;
    g_ScriptCount = savedCount;
    Value_Free(&text);
}

// ---- threads -------------------------------------------------------------------------------

TEST_F(ObjectTest, RegistrationOffTheMainThreadIsReported)
{
    ConsoleCapture capture;
    // The same call on the main thread comes first, to show that it prints nothing. Whatever is
    // captured afterwards is then the worker's.
    NewStructObject();
    EXPECT_EQ(capture.Debug(), "");
    ZBObjectBase* made = nullptr;
    std::thread worker([&made] { made = NewStructObject(); });
    worker.join();
    EXPECT_EQ(capture.Debug(), kThreadReport);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_ObjectRegistry.slots[made->m_slot], made) << "the registration still happens";
}

TEST_F(ObjectTest, ConcurrentRegistrationsKeepTheRegistryWhole)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 400;
    ConsoleCapture capture;
    const int32_t liveBefore = g_ObjectRegistry.liveCount;
    // One list for each worker and a last one for the main thread, all made beforehand. No list is
    // written by two threads, so the registry is the only thing they share.
    std::vector<std::vector<ZBObjectBase*>> made(kThreads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i) {
                ZBObjectBase* o = new ZBObjectBase(0, int32_t(VALUE_UNSET));
                o->m_slot = ObjectRegistry_Add(o);
                made[t].push_back(o);
            }
        });
    }
    // The main thread registers while the workers run, so its silent path has to take part in the
    // same locking as theirs.
    for (int i = 0; i < kPerThread; ++i) {
        ZBObjectBase* o = new ZBObjectBase(0, int32_t(VALUE_UNSET));
        o->m_slot = ObjectRegistry_Add(o);
        made[kThreads].push_back(o);
    }
    for (std::thread& w : workers) w.join();

    // Five threads with 400 objects each add 2,000. A lost update would lower this count, and a
    // slot given out twice would make the set below smaller than 2,000.
    EXPECT_EQ(g_ObjectRegistry.liveCount, liveBefore + (kThreads + 1) * kPerThread);
    std::set<int32_t> slots;
    for (const auto& list : made) {
        for (ZBObjectBase* o : list) {
            ASSERT_GE(o->m_slot, 0);
            EXPECT_EQ(g_ObjectRegistry.slots[o->m_slot], o);
            slots.insert(o->m_slot);
        }
    }
    EXPECT_EQ(slots.size(), size_t((kThreads + 1) * kPerThread));
    // Only the four workers are reported, 4 * 400 = 1,600 times; the main thread's 400
    // registrations add nothing.
    EXPECT_EQ(CountOf(capture.Debug(), "THREAD SAFETY ERROR"), kThreads * kPerThread);
    for (const auto& list : made) {
        for (ZBObjectBase* o : list) {
            ObjectRegistry_Remove(o);
            delete o;
        }
    }
    EXPECT_EQ(g_ObjectRegistry.liveCount, liveBefore);
}

// ---- collector mutator API -------------------------------------------------------------------

TEST_F(ObjectTest, RootStackDoesNothingWhileTheCollectorIsOff)
{
    g_GCEnabled = false;
    ZBObjectBase* o = NewStructObject();
    // With the collector off, the push is dropped rather than stored for later, so a pop that
    // follows once it is on has no entry of its own to remove.
    GC_PushRoot(o);
    EXPECT_EQ(GC_TopRoot(), nullptr);
    g_GCEnabled = true;
    ZBObjectBase* p = NewStructObject();
    GC_PushRoot(o);
    GC_PushRoot(p);
    EXPECT_EQ(GC_TopRoot(), p);
    GC_PopRoot();
    EXPECT_EQ(GC_TopRoot(), o);
    GC_PopRoots(5);
    EXPECT_EQ(GC_TopRoot(), nullptr);
}

TEST_F(ObjectTest, WriteBarrierOffTheMainThreadIsReportedOnlyWithTheCollectorOn)
{
    ZBObjectBase* a = NewStructObject();
    ZBObjectBase* b = NewStructObject();
    // The collector is off for the first two barriers, which must stay silent even on another
    // thread. Each thread is joined at once, so the output is complete when it is read.
    g_GCEnabled = false;
    ConsoleCapture capture;
    std::thread([&] { GC_WriteBarrier(a, b); }).join();
    std::thread([&] { GC_WriteBarrierFromTopRoot(b); }).join();
    EXPECT_EQ(capture.Debug(), "");
    g_GCEnabled = true;
    const std::string report = "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n"
                               "You are copying a struct/array to another struct/array or a data structure on a thread\n";
    std::thread([&] { GC_WriteBarrier(a, b); }).join();
    EXPECT_EQ(capture.Debug(), report);
    // A value copy's barrier reports it too, with nothing on the root stack.
    std::thread([&] { GC_WriteBarrierFromTopRoot(b); }).join();
    // The capture keeps adding up, so the second barrier shows as the same report once more.
    EXPECT_EQ(capture.Debug(), report + report);
}

// A value copy off the main thread is reported even where, on the main
// thread, it would have nothing to remember: no container on the root stack,
// or an old object copied into a young container. On the main thread the
// same copies say nothing.
TEST_F(ObjectTest, AValueCopyOffTheMainThreadIsReported)
{
    const std::string report = "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n"
                               "You are copying a struct/array to another struct/array or a data structure on a thread\n";
    using Copy = void (*)(RValue*, const RValue*);
    const Copy copies[] = {Value_CopyObject, [](RValue* to, const RValue* from) { Value_CopyConstruct(to, from); }};
    ZBObjectBase* young = NewStructObject();
    ZBObjectBase* old = NewStructObject();
    old->m_generation = 2;
    // Both containers are cases in which the main thread has nothing to remember: no root at all,
    // and a young one receiving an object of generation 2. An early exit for either must still
    // come after the thread check.
    for (ZBObjectBase* container : {static_cast<ZBObjectBase*>(nullptr), young}) {
        for (const Copy copy : copies) {
            for (const bool onMainThread : {true, false}) {
                RValue from = ObjectValue(old);
                RValue to;
                if (container != nullptr) GC_PushRoot(container);
                // A new capture for each copy, so that the exact comparison sees this copy's
                // output alone.
                ConsoleCapture capture;
                if (onMainThread) copy(&to, &from);
                else std::thread([&] { copy(&to, &from); }).join();
                if (container != nullptr) GC_PopRoot();
                EXPECT_EQ(capture.Debug(), onMainThread ? "" : report) << (container != nullptr) << onMainThread;
            }
        }
    }
}

TEST_F(ObjectTest, RootContainerHoldsObjectsAndShrinksWhenSparse)
{
    GCObjectContainer* const globalContainer = g_RootContainer;
    // The process's own container is set aside, so that the test can check the null case and count
    // entries in one of its own.
    g_RootContainer = nullptr;
    ZBObjectBase* loose = NewStructObject();
    GC_AddToRootContainer(loose); // no container yet: nothing to do
    GCObjectContainer* container = new GCObjectContainer;
    EXPECT_EQ(container->m_kind, OBJECT_KIND_CONTAINER);
    EXPECT_EQ(container->m_objects->Capacity(), 8);
    g_RootContainer = container;
    std::vector<ZBObjectBase*> held;
    for (int i = 0; i < 12; ++i) {
        held.push_back(NewStructObject());
        GC_AddToRootContainer(held.back());
    }
    EXPECT_EQ(container->m_objects->Used(), 12);
    EXPECT_EQ(container->m_objects->Capacity(), 32);
    // Releasing takes an object out of the container. With one entry left of twelve, the set
    // shrinks from 32 places back to 8, and the remaining entry has to be found again after the
    // move.
    for (int i = 0; i < 11; ++i) GC_ReleaseObject(held[i]);
    EXPECT_EQ(container->m_objects->Used(), 1);
    EXPECT_EQ(container->m_objects->Capacity(), 8);
    EXPECT_NE(container->m_objects->Find(held[11]), nullptr);
    // Put back before the delete, so the global never points at a dead container. The container
    // registered itself when it was made, so it has to leave the registry before its memory goes.
    g_RootContainer = globalContainer;
    ObjectRegistry_Remove(container);
    delete container;
}

} // namespace
