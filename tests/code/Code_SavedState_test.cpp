/*
 * Checks the byte format in which script values and the global variables are saved, and what a
 * load does with sound and unsound bytes. Expected streams are put together from little-endian
 * words, then compared with what the writer produced or fed to the reader through a Stream. A
 * value is a kind word followed by its payload, if it has one. The full state is a version, the
 * flags with their count, then a member count and pairs of slot and value. The state fixture sets
 * up a version, three flags and two globals first, because a load compares the stream with what is
 * already there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Array.h"
#include "code/Code_SavedState.h"
#include "code/Code_Prototypes.h"
#include "code/Code_VariableAccess.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "common/ScriptErrorCapture.h"
#include "ValueTestKit.h"
#include "VariableWorld.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies up to the used size, not the allocated size, so spare room in a growing buffer does not
// enter the comparison.
Bytes Contents(const IBuffer& buffer) { return Bytes(buffer.m_pAlignedData, buffer.m_pAlignedData + buffer.m_UsedSize); }

// Lowest byte first: U32(7) is 7, 0, 0, 0.
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes U64(uint64_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24), uint8_t(v >> 32), uint8_t(v >> 40), uint8_t(v >> 48), uint8_t(v >> 56)}; }
Bytes F64(double d)
{
    uint64_t bits;
    // Copies the bits unchanged; a cast to uint64_t would convert the number instead, turning 1.5
    // into 1.
    std::memcpy(&bits, &d, 8);
    return U64(bits);
}
// Joins the pieces in order. Raw byte lists can stand among the words, which is how the tests
// write string text with its closing zero.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A packed buffer holding the bytes, position 0.
struct Stream {
    explicit Stream(const Bytes& bytes) : buffer(0, BUFFER_GROW, 1)
    {
        buffer.Resize(int32_t(bytes.size()));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(buffer.m_pAlignedData, bytes.data(), bytes.size());
        // The bytes were copied straight into memory, bypassing the buffer's own writes, so the
        // used size has to be set by hand.
        buffer.m_UsedSize = uint32_t(bytes.size());
    }
    IBuffer buffer;
};

// An array value of the elements, stored in the global object to keep it.
RValue ArrayOf(std::initializer_list<RValue> elements)
{
    RValue v;
    Value_InitUnset(&v);
    RefArray* record = Array_MakeEmptyValue(&v, g_GlobalObject);
    // Storing at the current length appends. The length is read again for every element, so the
    // first goes to index 0 and the next to 1.
    for (const RValue& e : elements) Array_StoreElement(&v, &e, nullptr, record->length);
    return v;
}

// Adds nothing of its own; the base supplies the world with the global object that ArrayOf passes
// on.
class ValueStream : public VariableWorld {};

// Undefined, unset and null are a kind word alone. A bool is stored as a double, and a string as
// its characters and a closing zero with no length in front. The ref row shows the packing:
// 0x1000004 fills the upper half of the payload and 3 the lower. In the int32 row the first 7 is
// the kind and the second the value.
TEST_F(ValueStream, EachKindIsItsWordAndItsPayload)
{
    const struct Row {
        const char* what;
        RValue value;
        Bytes bytes;
        // Frees the row's value when the table goes out of scope. A destructor does not stop Row
        // from being an aggregate, so the rows can still be written in braces.
        ~Row() { Value_Free(&value); }
    } rows[] = {
        {"undefined", kit::Undefined(), U32(5)},
        {"int32", kit::Int32(7), Cat({U32(7), U32(7)})},
        {"string", kit::Str("ab"), Cat({U32(1), {'a', 'b', 0}})},
        {"real", kit::Real(1.5), Cat({U32(0), F64(1.5)})},
        {"bool", kit::Bool(true), Cat({U32(13), F64(1)})},
        {"int64", kit::Int64(-2), Cat({U32(10), U64(uint64_t(-2))})},
        {"ref", kit::Ref(0x1000004, 3), Cat({U32(15), U64(0x100000400000003ull)})},
        {"pointer", kit::Make(VALUE_PTR, 0x1234), Cat({U32(3), U64(0x1234)})},
        {"unset", kit::Unset(), U32(0xFFFFFF)},
        {"null", kit::Make(VALUE_NULL), U32(12)},
        {"array without a record", kit::Make(VALUE_ARRAY, 0), Cat({U32(2), U32(0)})},
    };
    for (const auto& row : rows) {
        IBuffer buffer(0, BUFFER_GROW, 1);
        Value_WriteToBuffer(&row.value, &buffer);
        EXPECT_EQ(Contents(buffer), row.bytes) << row.what;
    }
}

TEST_F(ValueStream, NestedArraysAreWrittenInIndexOrder)
{
    RValue inner = ArrayOf({kit::Real(2), kit::Str("x")});
    RValue outer = ArrayOf({kit::Real(1), inner});
    IBuffer buffer(0, BUFFER_GROW, 1);
    Value_WriteToBuffer(&outer, &buffer);
    // An array is kind 2, its count, then its elements in full. The outer one holds the real 1 and
    // then a complete second array with the real 2 and the text x.
    EXPECT_EQ(Contents(buffer), Cat({U32(2), U32(2), U32(0), F64(1), U32(2), U32(2), U32(0), F64(2), U32(1), {'x', 0}}));
    Value_Free(&inner);
    Value_Free(&outer);
}

// All values are written one after another and read back after a single rewind, so a value that
// consumed too few or too many bytes would also spoil those behind it.
TEST_F(ValueStream, ValuesComeBackEqual)
{
    RValue inner = ArrayOf({kit::Real(2), kit::Str("x")});
    RValue values[] = {kit::Real(-0.25), kit::Str("text"), kit::Int64(1ll << 40), kit::Int32(-9), kit::Bool(true),
                       kit::Ref(0x1000004, 2), ArrayOf({kit::Real(1), inner}), kit::Unset()};
    IBuffer buffer(0, BUFFER_GROW, 1);
    for (const RValue& v : values) Value_WriteToBuffer(&v, &buffer);
    buffer.Seek(0, 0);
    for (const RValue& v : values) {
        RValue back;
        back.flags = 0xFFFFFFFF; // raw storage: whatever was there goes
        ASSERT_TRUE(Value_ReadFromBuffer(&back, &buffer));
        EXPECT_EQ(back.kind, v.kind);
        EXPECT_EQ(back.flags, 0u);
        // Strings and arrays are compared by content, since the value read back has storage of its
        // own. The default case compares the whole 64-bit payload, not just the part the kind
        // uses. Unset has no payload to compare.
        switch (Value_Kind(&v)) {
        case VALUE_STRING: EXPECT_STREQ(Value_GetStringText(&back), Value_GetStringText(&v)); break;
        case VALUE_ARRAY: EXPECT_EQ(RefArray_Compare(back.arr, v.arr), 0); break;
        case VALUE_REAL:
        case VALUE_BOOL: EXPECT_EQ(back.real, v.real); break;
        case VALUE_UNSET: break;
        default: EXPECT_EQ(back.payload, v.payload); break;
        }
        Value_Free(&back);
    }
    for (RValue& v : values) Value_Free(&v);
    Value_Free(&inner);
}

// Only the kind word 6 is written, so none of the struct's members are saved, and the value read
// back has the object kind with a null pointer.
TEST_F(ValueStream, StructsComeBackAsObjectValuesWithoutAnObject)
{
    RValue structValue = kit::Object(g_GlobalObject);
    IBuffer buffer(0, BUFFER_GROW, 1);
    Value_WriteToBuffer(&structValue, &buffer);
    EXPECT_EQ(Contents(buffer), U32(6));
    buffer.Seek(0, 0);
    RValue back;
    ASSERT_TRUE(Value_ReadFromBuffer(&back, &buffer));
    EXPECT_EQ(back.kind, VALUE_OBJECT);
    EXPECT_EQ(back.obj, nullptr);
}

// A saved file is outside input: nothing in it may become an address.
TEST_F(ValueStream, PointersReadBackAsUndefined)
{
    Stream stream(Cat({U32(3), U64(0xDEADBEEF), U32(7), U32(1)}));
    RValue back;
    // Set beforehand so that the check on flags below proves the read clears it.
    back.flags = VALUE_FLAG_OWNED_POINTER;
    ASSERT_TRUE(Value_ReadFromBuffer(&back, &stream.buffer));
    EXPECT_EQ(back.kind, VALUE_UNDEFINED);
    EXPECT_EQ(back.payload, 0u);
    EXPECT_EQ(back.flags, 0u);
    // The pointer's bytes were consumed: the next value reads whole.
    ASSERT_TRUE(Value_ReadFromBuffer(&back, &stream.buffer));
    EXPECT_EQ(back.kind, VALUE_INT32);
    EXPECT_EQ(back.i32, 1);
}

TEST_F(ValueStream, KindWordsPastTheKnownKindsReadAsUnset)
{
    // 16 is the first number after ref, the highest payload kind used here. 33 and 0x80000001 both
    // end in the bits of kind 1, so they would pass for strings if the upper bits were ignored.
    for (uint32_t word : {16u, 33u, 0xFFFFFFu, 0x80000001u}) {
        Stream stream(U32(word));
        RValue back;
        ASSERT_TRUE(Value_ReadFromBuffer(&back, &stream.buffer));
        EXPECT_EQ(back.kind, VALUE_UNSET) << word;
    }
}

// An element takes at least its four-byte kind word, which limits the count that can be true. A
// count of 3 needs 12 bytes but 8 are left, so it fails; a count of 2 fits exactly. 0xFFFFFFFF is
// -1 as a signed count and gives an empty array. After a failed read the value is undefined.
TEST_F(ValueStream, ArrayCountsLargerThanTheBytesLeftFailTheRead)
{
    const struct {
        const char* what;
        Bytes bytes;
        bool sound;
    } rows[] = {
        {"a count of 2^31 - 1", Cat({U32(2), U32(0x7FFFFFFF), U32(5)}), false},
        {"one element short", Cat({U32(2), U32(3), U32(5), U32(5)}), false},
        {"exactly enough", Cat({U32(2), U32(2), U32(5), U32(5)}), true},
        {"a negative count is empty", Cat({U32(2), U32(0xFFFFFFFF)}), true},
    };
    for (const auto& row : rows) {
        Stream stream(row.bytes);
        RValue back;
        EXPECT_EQ(Value_ReadFromBuffer(&back, &stream.buffer), row.sound) << row.what;
        EXPECT_EQ(back.kind, row.sound ? VALUE_ARRAY : VALUE_UNDEFINED) << row.what;
        Value_Free(&back);
    }
}

// Each level is kind 2 with a count of 1, and the innermost element is undefined, so depth 2 is
// the words 2, 1, 2, 1, 5. The limit itself must still load and one level more must fail, although
// the bytes are well formed in both cases.
TEST_F(ValueStream, ArrayNestingIsBounded)
{
    for (int32_t depth : {VALUE_STREAM_MAX_DEPTH, VALUE_STREAM_MAX_DEPTH + 1, 100000}) {
        Bytes bytes;
        for (int32_t i = 0; i < depth; ++i) {
            for (const Bytes& word : {U32(2), U32(1)}) bytes.insert(bytes.end(), word.begin(), word.end());
        }
        for (uint8_t b : U32(5)) bytes.push_back(b);
        Stream stream(bytes);
        RValue back;
        EXPECT_EQ(Value_ReadFromBuffer(&back, &stream.buffer), depth <= VALUE_STREAM_MAX_DEPTH) << depth;
        Value_Free(&back);
    }
}

// ---- the variable state -------------------------------------------------------------------------

class VariableState : public VariableWorld {
protected:
    // The base comes first because SetGlobal needs the global object. The tests rely on these
    // exact numbers: version 3, flags 0, 1, 0, and two members in slots 100000 and 100001.
    void SetUp() override
    {
        VariableWorld::SetUp();
        g_SaveStateVersion = 3;
        const uint8_t flags[] = {0, 1, 0};
        Variable_SetGlobalFlags(flags, 3);
        SetGlobal(100000, kit::Real(4));
        SetGlobal(100001, kit::Owned(kit::Str("kept")).v);
    }
    void TearDown() override
    {
        Variable_FreeGlobalFlags();
        g_SaveStateVersion = 0;
        VariableWorld::TearDown();
    }
    static void SetGlobal(int32_t slot, const RValue& value) { g_GlobalObject->SetSlotValue(slot, &value, VALUE_FLAGS_ALL); }
    // Points at the member itself, not at a copy, so a test can change its kind or flags in place.
    static RValue* Global(int32_t slot) { return g_GlobalObject->FindSlot(slot); }
    static Bytes Flags()
    {
        int32_t count = 0;
        const uint8_t* flags = Variable_GetGlobalFlags(&count);
        return Bytes(flags, flags + count);
    }
    static Bytes Saved()
    {
        IBuffer buffer(0, BUFFER_GROW, 1);
        Variable_SaveState(&buffer);
        return Contents(buffer);
    }
    // Returns the text of the script error, empty if there was none. The result goes through a
    // pointer and keeps the caller's initial value when an error cuts the load short.
    static std::string Load(const Bytes& bytes, bool all, bool* result)
    {
        Stream stream(bytes);
        return ScriptError_Capture([&] { *result = Variable_LoadState(&stream.buffer, all); });
    }
};

TEST_F(VariableState, TheStreamIsVersionFlagsAndMembersInEntryOrder)
{
    // Six words: the version, the flag count, the flags 0, 1, 0 at a full word each, and the
    // member count of 2.
    const Bytes header = Cat({U32(3), U32(3), U32(0), U32(1), U32(0), U32(2)});
    const Bytes saved = Saved();
    ASSERT_GE(saved.size(), header.size());
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + long(header.size())), header);
    // The two members follow in the map's entry order (slot + 1 hashes in order here).
    EXPECT_EQ(Bytes(saved.begin() + long(header.size()), saved.end()),
              Cat({U32(100000), U32(0), F64(4), U32(100001), U32(1), {'k', 'e', 'p', 't', 0}}));
    // Saving again gives the same bytes, so writing the state does not alter it.
    EXPECT_EQ(Saved(), saved);
    EXPECT_STREQ(Value_GetStringText(Global(100001)), "kept");
}

TEST_F(VariableState, LoadingRestoresGlobalsAndFlags)
{
    const Bytes saved = Saved();
    // Both globals and the flags are changed first, with another kind in one slot and another flag
    // count, so the load has to replace them and not merely leave them alone.
    SetGlobal(100000, kit::Real(-1));
    SetGlobal(100001, kit::Int32(2));
    const uint8_t other[] = {1};
    Variable_SetGlobalFlags(other, 1);
    bool result = false;
    EXPECT_EQ(Load(saved, true, &result), "");
    EXPECT_TRUE(result);
    EXPECT_EQ(Global(100000)->real, 4);
    EXPECT_STREQ(Value_GetStringText(Global(100001)), "kept");
    EXPECT_EQ(Flags(), (Bytes{0, 1, 0}));
}

// The stored words 5, 0 and 0xFFFFFFFF load as 1, 0 and 0: the last is -1 when signed and so not
// above one half. Both members are listed because a differing member count would reject the whole
// state.
TEST_F(VariableState, FlagNumbersAboveOneHalfReadAsOne)
{
    bool result = false;
    Load(Cat({U32(3), U32(3), U32(5), U32(0), U32(0xFFFFFFFF), U32(2), U32(100000), U32(0), F64(1), U32(100001), U32(0), F64(2)}),
         true, &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(Flags(), (Bytes{1, 0, 0}));
}

TEST_F(VariableState, AGlobalUnsetBeforeTheLoadGetsAllFlags)
{
    const Bytes saved = Saved();
    RValue* member = Global(100001);
    // Unsets the member by hand. The string is freed first, as its payload is overwritten next.
    // The other member stays set with flags 1, and the load replaces its value but keeps those
    // flags.
    Value_Free(member);
    member->payload = 0;
    member->kind = VALUE_UNSET;
    member->flags = 0;
    Global(100000)->flags = 1;
    bool result = false;
    Load(saved, true, &result);
    EXPECT_EQ(Global(100001)->flags, VALUE_FLAGS_ALL);
    EXPECT_EQ(Global(100000)->flags, 1u);
}

TEST_F(VariableState, ObjectValuesAreSkippedUnlessAllIsAsked)
{
    bool result = false;
    // The object is a bare word 6, so the next slot number follows at once. Without all, slot
    // 100000 keeps its 4 while 100001 still takes 8, which shows that skipping a value does not
    // lose the place in the stream.
    const Bytes withStruct = Cat({U32(3), U32(0), U32(2), U32(100000), U32(6), U32(100001), U32(0), F64(8)});
    Load(withStruct, false, &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(Global(100000)->real, 4);
    EXPECT_EQ(Global(100001)->real, 8);
    Load(withStruct, true, &result);
    EXPECT_EQ(Value_Kind(Global(100000)), VALUE_OBJECT);
}

// The collector's root container hangs off the global object: a load of
// everything stored the kind it was saved as (an object with no object)
// over it, and every root was collected while still in use.
TEST_F(VariableState, ALoadOfEverythingKeepsTheCollectorsRootContainer)
{
    RValue container;
    Struct_New(&container);
    g_GlobalObject->SetMemberObject(kGCRootContainerMember, container.obj, 0);
    const Bytes saved = Saved();
    bool result = false;
    EXPECT_EQ(Load(saved, true, &result), "");
    EXPECT_TRUE(result);
    const RValue* member = g_GlobalObject->FindMember(kGCRootContainerMember);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(Value_Kind(member), VALUE_OBJECT);
    // The pointer is the telling check: an object value read from the stream has the right kind
    // too, but a null object.
    EXPECT_EQ(member->obj, container.obj);
}

// Every failure is found before anything changes.
TEST_F(VariableState, AnUnfitStateChangesNothing)
{
    // Each row breaks one thing against the fixture's version 3 and two members. In the row with
    // the unsound value the first member is a sound 9 and the second an array claiming 0x10000000
    // elements with four bytes left, so finding 4 in slot 100000 afterwards proves that nothing is
    // stored before the whole stream has been checked. The slot id 0xFFFFFFFF is -1.
    const struct {
        const char* what;
        Bytes bytes;
    } rows[] = {
        {"another version", Cat({U32(4), U32(0), U32(0)})},
        {"a flag count beyond the bytes left", Cat({U32(3), U32(0x7FFFFFFF), U32(1)})},
        {"a negative flag count", Cat({U32(3), U32(0xFFFFFFFF), U32(2)})},
        {"another member count", Cat({U32(3), U32(1), U32(1), U32(1), U32(100000), U32(0), F64(9)})},
        {"a member count beyond the bytes left", Cat({U32(3), U32(1), U32(1), U32(0x7FFFFFFF)})},
        {"an unsound member value", Cat({U32(3), U32(1), U32(1), U32(2), U32(100000), U32(0), F64(9), U32(100001), U32(2),
                                         U32(0x10000000), U32(5)})},
        {"a negative slot id", Cat({U32(3), U32(1), U32(1), U32(2), U32(0xFFFFFFFF), U32(5), U32(100001), U32(5)})},
    };
    for (const auto& row : rows) {
        bool result = false; // stays false when the error unwinds the load
        EXPECT_EQ(Load(row.bytes, true, &result), "Save game format has changed") << row.what;
        EXPECT_FALSE(result) << row.what;
        EXPECT_EQ(Flags(), (Bytes{0, 1, 0})) << row.what;
        EXPECT_EQ(Global(100000)->real, 4) << row.what;
        EXPECT_STREQ(Value_GetStringText(Global(100001)), "kept") << row.what;
    }
}

} // namespace
